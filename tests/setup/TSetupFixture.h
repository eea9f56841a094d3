#pragma once
// A main window whose Setup dialog the test plays: preferences in a private folder (both
// locations), the probe installed (and a plug-in whose module is missing), and the
// virtual MIDI service with two inputs and two outputs. The scripted prompter "shows" the
// dialog: it calls `steps` with the dialog shown, then hides it again.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "MIDIDriverFactory.h"
#include "SetupDlg.h"
#include "TMIDIPortSettings.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TScriptedPrompter.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TVirtualMIDIService.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class SetupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, m_dir.filePath("user"));
            QSettings::setPath(format, QSettings::SystemScope, m_dir.filePath("system"));
        }
        ASSERT_TRUE(m_plugins.addBundle("Probe"));
        ASSERT_TRUE(m_plugins.addBundle("MissingModule"));
        probe.resetConfig();
        // The service's default ports come with its first use; then only ours.
        delete MIDIDriverInstance(TMIDIDriverKind::Virtual);
        service.reset();
        service.addSource("In A");
        service.addSource("In B");
        service.addDestination("Out X");
        service.addDestination("Out Y");
        prompter.onDialog = [this](QDialog& dialog) {
            if (&dialog != window->setupDialog())
                return other ? other(dialog) : int(QDialog::Rejected);
            ++setupRuns;
            shownCaption = dialog.windowTitle();
            shownPage = tab()->currentWidget()->objectName();
            dialog.show();
            const int result = steps ? steps() : (dlg().reject(), dialog.result());
            dialog.hide();
            return result;
        };
    }
    void TearDown() override
    {
        window.reset();
        service.reset();
        probe.resetConfig();
    }

    // The Setup dialog reads the preferences when the window is made.
    void makeWindow() { window = std::make_unique<ApplicationWindow>(); }

    SetupDlg& dlg() const { return *window->setupDialog(); }
    template <class T>
    T* child(const char* name) const
    {
        T* w = dlg().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QTabWidget* tab() const { return child<QTabWidget>("setupTab"); }
    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static void select(QListWidget* list, const QStringList& which)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (which.contains(list->item(i)->text()))
                list->item(i)->setSelected(true);
    }
    QStringList components() const
    {
        QStringList out;
        for (CKAVWrapper* w : window->wrappers())
            out << w->componentName();
        return out;
    }
    // The row of a port on the MIDI ports page, by its name.
    MidiPortsCheckListItem* port(int direction, const QString& name) const
    {
        for (int row = 0; row < dlg().portsView(direction)->topLevelItemCount(); ++row)
            if (MidiPortsCheckListItem* item = dlg().portItem(direction, row);
                item && item->text(0).startsWith(name))
                return item;
        ADD_FAILURE() << "no port " << name.toStdString();
        return nullptr;
    }
    // The system port identity the window's registry gave a port name.
    QUuid sysPort(int direction, const QString& name) const
    {
        TVirtualMIDIPortAccessor* ports = window->workspace()->virtualPorts();
        for (const QUuid& id : ports->sysPorts(direction))
            if (ports->systemRegistry()->friendlyName(id) == name)
                return id;
        ADD_FAILURE() << "no system port " << name.toStdString();
        return QUuid();
    }
    QStringList selectedPortNames(int direction) const
    {
        TVirtualMIDIPortAccessor* ports = window->workspace()->virtualPorts();
        QStringList out;
        for (int position : ports->selectedSysPorts(direction))
            out << ports->systemRegistry()->friendlyName(ports->sysPorts(direction).value(position));
        return out;
    }
    std::unique_ptr<QSettings> current() const { return NS_Utilities::setNewPath(); }
    std::unique_ptr<QSettings> older() const { return NS_Utilities::setOldPath(); }
    QStringList warnings() const
    {
        QStringList out;
        for (const TShownPrompt& p : prompter.shown)
            if (p.kind == "warning")
                out << p.text;
        return out;
    }
    QStringList questions() const
    {
        QStringList out;
        for (const TShownPrompt& p : prompter.shown)
            if (p.kind == "question")
                out << p.text;
        return out;
    }
    static QString probeClsid() { return "{c0ffee00-0000-4000-8000-000000000001}"; }

    QTemporaryDir m_dir;
    TPluginFolder m_plugins;
    TProbeAccess probe{TestBundles::modulePath("Probe")};
    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    TScriptedPrompter prompter;
    std::unique_ptr<ApplicationWindow> window;

    // What the user does in the shown Setup dialog; returns the dialog's result.
    std::function<int()> steps;
    // Other dialogs opened meanwhile (find devices, port speeds).
    std::function<int(QDialog&)> other;
    int setupRuns = 0;
    QString shownCaption;
    QString shownPage;
};

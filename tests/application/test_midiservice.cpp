// "MIDI Service and Port Speeds": the service chosen for the next start and the speed of
// each output port, kept per port identity and applied to open ports.

#include "CMIDIServiceDlg.h"
#include "MainWindowFixture.h"

#include "ClientIUnknown.h"
#include "MIDIDriverChoice.h"
#include "TMIDIPortAccessor.h"
#include "TMIDIPortSpeeds.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace {

// Points user-scope INI settings at a per-fixture path and clears the stored MIDI service, so
// stored speeds and the service choice start empty and never touch the real configuration.
class MIDIServiceDialog : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path("prefs"));
        // An empty service is what the dialog shows at index 0, the automatic choice.
        storeMIDIService(QString());
    }
};

TEST_F(MIDIServiceDialog, ShowsAndStoresSpeedsPerIdentityAndTheService)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    TMIDIPortSpeeds::store(b, TMIDIPacing::unlimited());
    CMIDIServiceDlg dialog({{a, QStringLiteral("Synth A")}, {b, QStringLiteral("USB Box")}});
    CMIDIPortSpeedEditor* speeds = dialog.speeds();
    ASSERT_EQ(speeds->table()->rowCount(), 2);
    EXPECT_EQ(speeds->table()->item(1, 0)->text(), QStringLiteral("USB Box"));
    // A port with no stored speed shows DIN, while B shows the unlimited speed stored for its
    // identity.
    EXPECT_EQ(speeds->pacing(0), TMIDIPacing::din());
    EXPECT_EQ(speeds->pacing(1), TMIDIPacing::unlimited());
    EXPECT_EQ(dialog.serviceBox()->currentIndex(), 0) << "automatic";

    // The user picks "Other rate" 31250 for A, DIN for B, and JACK.
    auto* choiceA = qobject_cast<QComboBox*>(speeds->table()->cellWidget(0, 1));
    auto* rateA = qobject_cast<QSpinBox*>(speeds->table()->cellWidget(0, 2));
    ASSERT_TRUE(choiceA && rateA);
    // The rate box is enabled only while "Other" is selected in the same row.
    EXPECT_FALSE(rateA->isEnabled());
    choiceA->setCurrentIndex(CMIDIPortSpeedEditor::Other);
    EXPECT_TRUE(rateA->isEnabled());
    rateA->setValue(31250);
    qobject_cast<QComboBox*>(speeds->table()->cellWidget(1, 1))->setCurrentIndex(CMIDIPortSpeedEditor::Din);
    dialog.serviceBox()->setCurrentIndex(2);

    bool service = false;
    bool changed = false;
    // apply stores speeds and service and reports through both flags whether the service or any
    // speed changed; a second call with nothing new clears both.
    dialog.apply(&service, &changed);
    EXPECT_TRUE(service);
    EXPECT_TRUE(changed);
    EXPECT_EQ(TMIDIPortSpeeds::load(a), TMIDIPacing::rate(31250));
    EXPECT_EQ(TMIDIPortSpeeds::load(b), TMIDIPacing::din());
    EXPECT_EQ(storedMIDIService(), QStringLiteral("jack"));
    dialog.apply(&service, &changed);
    EXPECT_FALSE(service);
    EXPECT_FALSE(changed);

    // Shown again as stored.
    CMIDIServiceDlg again({{a, QStringLiteral("Synth A")}, {b, QStringLiteral("USB Box")}});
    EXPECT_EQ(again.speeds()->pacing(0), TMIDIPacing::rate(31250));
    EXPECT_EQ(again.serviceBox()->currentIndex(), 2);
}

TEST_F(MIDIServiceDialog, FileMenuOpensItWithTheSystemOutputPorts)
{
    window->yNewSession();
    QAction* action = nullptr;
    // Searches the items of every top-level menu by text; top-level actions without a submenu add
    // nothing.
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
            if (item->text() == QStringLiteral("MIDI Service and Port Speeds..."))
                action = item;
    ASSERT_NE(action, nullptr);

    QStringList listed;
    QString inUse;
    bool seen = false;
    // The dialog runs through the prompt layer; the test plays the user there.
    prompter.onDialog = [&](QDialog& shown) {
        auto* dialog = qobject_cast<CMIDIServiceDlg*>(&shown);
        if (!dialog)
            return int(QDialog::Rejected);
        seen = true;
        for (int row = 0; row < dialog->speeds()->table()->rowCount(); ++row)
            listed << dialog->speeds()->table()->item(row, 0)->text();
        inUse = dialog->findChild<QLabel*>(QStringLiteral("inUse"))->text();
        dialog->speeds()->setPacing(0, TMIDIPacing::unlimited());
        return int(QDialog::Accepted);
    };
    action->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Virtual Loopback"), QStringLiteral("Simulated Device")}));
    EXPECT_TRUE(inUse.contains(QStringLiteral("virtual MIDI service"))) << qPrintable(inUse);
    QList<QUuid> ids;
    // The first output port's identity must now carry the speed chosen in the dialog.
    window->hostContext()->portAccessor()->qUuids(1, ids);
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(TMIDIPortSpeeds::load(ids[0]), TMIDIPacing::unlimited());
    TMIDIPortSpeeds::store(ids[0], TMIDIPacing::din());
}

TEST_F(MIDIServiceDialog, AboutTextNamesTheServiceAndTheInputPriority)
{
    // The text must begin with the description of the driver actually in use and mention input
    // delivery and its priority.
    const QString text = ApplicationWindow::midiAboutText();
    EXPECT_TRUE(text.startsWith(MIDIDriverInUse().description())) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("MIDI input delivery at "))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("priority"))) << qPrintable(text);
}

} // namespace

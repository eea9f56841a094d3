/*
 * Gives each workspace test a fresh temporary config folder (through XDG_CONFIG_HOME), a plug-in
 * folder holding the Probe and EarlierRecall bundles, a reset probe log, and a main window with a
 * new session. SetUp installs the menu runner before the window exists. That runner turns every
 * menu the window shows, and each of its submenus, into text rows with describeMenu, then picks
 * the entry named in chooseInMenu with findAction. contextMenu sets that choice, clears the
 * earlier capture and opens the menu on a component or on empty space. TearDown destroys the
 * window before it disposes of the plug-in list and clears the runner.
 */
#pragma once
// A main window with a session, a plug-in folder holding the probe, and context menus
// answered by the test.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TScriptedPrompter.h"

#include "TWorkspaceIconView.h"
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// One menu entry as shown: "text", with "[x]" when checked, "(off)" when disabled,
// "-" for a separator and "text >" for a submenu.
inline QStringList describeMenu(QMenu* menu)
{
    // Suffixes are added in a fixed order. A checked, disabled entry that has a submenu reads
    // "Name > [x] (off)", and an unchecked enabled entry is just its text.
    QStringList rows;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            rows << "-";
            continue;
        }
        QString row = a->text();
        if (a->menu())
            row += " >";
        if (a->isCheckable() && a->isChecked())
            row += " [x]";
        if (!a->isEnabled())
            row += " (off)";
        rows << row;
    }
    return rows;
}

// Finds "Item" or "Submenu/Item".
inline QAction* findAction(QMenu* menu, const QString& path)
{
    // Each '/'-separated part is matched by exact text at one menu level; when several entries
    // share the text, the last one wins. A missing entry, or a middle part that has no submenu,
    // gives nullptr. For example, "Configure Ravuz Uzuvuv/O32" finds the submenu and then O32
    // inside it.
    const QStringList parts = path.split('/');
    QMenu* current = menu;
    for (int i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : current->actions())
            if (a->text() == parts[i])
                found = a;
        if (!found)
            return nullptr;
        if (i + 1 == parts.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

class WorkspaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // Points the settings at the temporary folder before the window is built, so no test reads
        // or writes the user's own settings.
        qputenv("XDG_CONFIG_HOME", m_config.filePath("config").toUtf8());
        ASSERT_TRUE(m_plugins.addBundle("Probe"));
        ASSERT_TRUE(m_plugins.addBundle("EarlierRecall"));
        probe.resetConfig();
        probe.clearLog();
        // Records the menu and every direct submenu on each call. With chooseInMenu empty it
        // returns nullptr, so the menu closes without triggering anything.
        ApplicationWindow::setMenuRunner([this](QMenu* menu, const QPoint&) -> QAction* {
            shownMenu = describeMenu(menu);
            for (QAction* a : menu->actions())
                if (a->menu())
                    shownSubmenus[a->text()] = describeMenu(a->menu());
            return chooseInMenu.isEmpty() ? nullptr : findAction(menu, chooseInMenu);
        });
        window = std::make_unique<ApplicationWindow>();
        window->yNewSession();
        // EnumKAVPlugins fills `plugins`, and its result is kept in `list`, which plugin()
        // searches. TearDown hands `plugins` to DisposeEnumKAVPlugins.
        list = EnumKAVPlugins(plugins);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // The window is destroyed first, while the plug-in list its components were made from
        // still exists.
        window.reset();
        DisposeEnumKAVPlugins(plugins);
        ApplicationWindow::setMenuRunner({});
    }

    // When the clsid is missing, the failure is recorded and the first plug-in is returned, so
    // callers still get a reference; this needs a non-empty list.
    const TPlugDescription& plugin(const CFUUIDBytes& clsid) const
    {
        for (const TPlugDescription* p : *list)
            if (p->clsid == clsid)
                return *p;
        ADD_FAILURE() << "plug-in not installed";
        return *list->front();
    }

    CKAVWrapper* add(const QString& name, const CFUUIDBytes& clsid = TestBundles::kProbe)
    {
        return window->addComponent(plugin(clsid), name);
    }

    QStringList iconOrder() const
    {
        QStringList names;
        for (CKAVWrapper* w : window->iconView()->iconOrder())
            names << w->text();
        return names;
    }

    void contextMenu(CKAVWrapper* on, const QString& choose = {})
    {
        // Clears the last capture so a menu that fails to open cannot pass with rows left from an
        // earlier one.
        chooseInMenu = choose;
        shownMenu.clear();
        shownSubmenus.clear();
        window->handle_contextMenuRequested(on, QPoint(10, 10));
    }

    QTemporaryDir m_config;
    TPluginFolder m_plugins;
    TProbeAccess probe{TestBundles::modulePath("Probe")};
    TScriptedPrompter prompter;
    std::unique_ptr<ApplicationWindow> window;
    TPlugList* plugins = nullptr;
    TPlugList* list = nullptr;
    QString chooseInMenu;
    QStringList shownMenu;
    QMap<QString, QStringList> shownSubmenus;
};

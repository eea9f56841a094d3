// The Setup dialog at the first start, for the manual's screenshots (screens.sh drives it
// under Xvfb): the sample plug-ins installed, SimSynth on the virtual MIDI service, two
// components put on the Workspace list and SimSynth's ports ticked, not yet applied. Ends
// when the Setup dialog is closed.

#include "ApplicationWindow.h"
#include "SetupDlg.h"
#include "TSimSynthVirtualPeer.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

int main(int argc, char** argv)
{
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    qputenv("MW2_PLUGIN_DIR", MW_SAMPLE_PLUGINS_DIR);
    QApplication app(argc, argv);
    TSimSynthVirtualPeer synth;

    ApplicationWindow window;
    window.resize(600, 400);
    window.show();
    // What a user would have done by the time of the screenshot; runs inside the dialog.
    QTimer::singleShot(300, &window, [&] {
        SetupDlg* setup = window.setupDialog();
        QListWidget* installed = setup->masterList();
        for (const char* name : {"Generic Synth Editor", "SysEx Librarian"}) {
            installed->clearSelection();
            for (QListWidgetItem* item : installed->findItems(QString::fromLatin1(name), Qt::MatchExactly))
                item->setSelected(true);
            setup->left2Right();
        }
        installed->clearSelection();
        for (int direction : {0, 1})
            for (int row = 0; row < setup->portsView(direction)->topLevelItemCount(); ++row)
                if (MidiPortsCheckListItem* port = setup->portItem(direction, row);
                    port && port->text(0) == synth.name())
                    port->setOn(true);
    });
    window.yNewSession();
    return 0;
}

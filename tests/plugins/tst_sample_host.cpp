// The sample components in a real Workspace: SimSynth on the in-process virtual MIDI service,
// the Workspace's ports mapped onto it, the Generic Synth Editor and the MIDI Monitor added
// to the main window. Port usages in the port lists, Ravuz Uzuvuv to and from the device, what
// the device sends logged and followed, everything kept in a Workspace document.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CSyncMainDlg.h"
#include "CWorkspace.h"
#include "ClientIUnknown.h"
#include "ConfirmSynchronization.h"
#include "ControlPanel.h"
#include "editor/CWrapContainer.h"
#include "TSampleWorkspace.h"
#include "TSimSynthVirtualPeer.h"
#include "TTotalRecall.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TWorkspaceDocument.h"
#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <kav/KAVInterfaces.h>

#include <cstring>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Polls condition, running the event loop for up to 10 ms between checks, until it holds or ms
// milliseconds pass. A condition already true returns at once, with no events processed.
bool waitUntil(const std::function<bool()>& condition, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Fixture: a full application window with a fresh session, its ports mapped onto a SimSynth peer
// on the virtual MIDI service, and a Panel and a Monitor added. The hooks answer the
// synchronization dialogs without a user.
class SampleHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary directories must exist. Settings go under the config one, and the other
        // becomes the plug-in folder, holding links to the two sample bundles.
        ASSERT_TRUE(m_config.isValid() && m_plugins.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.filePath("config").toUtf8());
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(m_plugins.path()));
        for (const char* bundle : {"GenericSynthEditor", "MIDIMonitor"})
            ASSERT_TRUE(QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/%1.bundle").arg(bundle),
                                    m_plugins.filePath(QStringLiteral("%1.bundle").arg(bundle))));
        // The service is reset first, then the peer is made. Port mapping and deviceSends look the
        // peer up by its name.
        TVirtualMIDIService::instance().reset();
        synth = std::make_unique<TSimSynthVirtualPeer>();
        // Confirm step: ticks the direction chosen by toHardware and accepts, as a user would.
        TTotalRecall::setConfirmRunner([this](ConfirmSynchronization* dialog) {
            (toHardware ? dialog->toHardware : dialog->fromHardware)->setChecked(true);
            return int(QDialog::Accepted);
        });
        // Progress step: runs the dialog modally while a 5 ms timer watches it. The deadline lives
        // in this frame, and exec keeps that frame alive while the timer uses it by reference.
        TTotalRecall::setGroupRunner([](CSyncMainDlg* dialog, int) {
            // A failed transfer keeps the dialog open with "OK": the user reads it and closes.
            QTimer poll;
            const QDeadlineTimer deadline(60000);
            QObject::connect(&poll, &QTimer::timeout, dialog, [dialog, &deadline] {
                if (dialog->bar()->buttonCancel->text() == "OK") {
                    dialog->bar()->buttonCancel->click();
                } else if (deadline.hasExpired()) {
                    ADD_FAILURE() << "progress dialog did not end";
                    dialog->reject();
                }
            });
            poll.start(5);
            return dialog->exec();
        });
        // Keeps the first row's progress text when a synchronization ends, so tests can read an
        // error message after the dialog has closed.
        TTotalRecall::setEndObserver([this](CSyncMainDlg* dialog) {
            if (!dialog->rows().isEmpty())
                rowText = dialog->rows().first()->progressLabel->text();
        });
        // The new session's workspace is the one mapPortsOntoSynth maps and add looks plug-ins up
        // in, so it must exist before either runs.
        window = std::make_unique<ApplicationWindow>();
        window->yNewSession();
        mapPortsOntoSynth();
        panel = add("Generic Synth Editor", "Panel");
        monitor = add("MIDI Monitor", "Monitor");
        ASSERT_TRUE(panel && monitor);
    }
    void TearDown() override
    {
        // The window goes first, while the peer still exists. The hooks capture this and are
        // cleared before the fixture is destroyed.
        window.reset();
        TTotalRecall::setConfirmRunner({});
        TTotalRecall::setGroupRunner({});
        TTotalRecall::setEndObserver({});
        synth.reset();
    }

    CWorkspace& workspace() { return *window->workspace(); }
    TVirtualMIDIPortAccessor& ports() { return *workspace().virtualPorts(); }

    void mapPortsOntoSynth()
    {
        ASSERT_NE(workspace().virtualPorts(), nullptr);
        ASSERT_TRUE(NS_SampleWorkspace::mapPortsOnto(ports(), synth->name()));
    }

    // Adds the installed plug-in whose description has this name, under the given instance name. A
    // missing plug-in is a test failure and yields nullptr.
    CKAVWrapper* add(const QString& plugin, const QString& name)
    {
        for (const TPlugDescription* p : *workspace().installedPlugins())
            if (p->name == plugin)
                return window->addComponent(*p, name);
        ADD_FAILURE() << plugin.toStdString() << " is not installed";
        return nullptr;
    }

    static QByteArray componentData(CKAVWrapper* wrapper) { return NS_SampleWorkspace::componentData(wrapper, false); }
    static HRESULT loadComponentData(CKAVWrapper* wrapper, const QByteArray& bytes)
    {
        return NS_SampleWorkspace::loadComponentData(wrapper, bytes);
    }
    // Decodes a component's saved bytes as a control panel. The reader refuses any read past the
    // data, and the port and identity it reads are discarded.
    TControlPanel panelOf(CKAVWrapper* wrapper)
    {
        const QByteArray bytes = componentData(wrapper);
        std::size_t at = 0;
        TControlPanel result;
        std::uint32_t port = 0;
        CFUUIDBytes identity{};
        EXPECT_TRUE(result.load(
            [&](std::uint8_t* into, std::size_t count) {
                // Written as count > size - at rather than at + count > size, so a large count
                // cannot overflow. The check holds because at never exceeds size.
                if (count > std::size_t(bytes.size()) - at)
                    return false;
                std::memcpy(into, bytes.constData() + at, count);
                at += count;
                return true;
            },
            port, identity));
        return result;
    }

    // rowText is cleared first so that text from an earlier run cannot satisfy a check. The
    // dialogs are answered by the hooks set in SetUp.
    void runRecall(bool toDevice)
    {
        toHardware = toDevice;
        rowText.clear();
        window->totalRecall(window->winId(), panel, QString(), toDevice, false);
    }

    // The device sends these bytes, each a packet of its own.
    void deviceSends(const QList<QByteArray>& packets)
    {
        TVirtualMIDIService& service = TVirtualMIDIService::instance();
        int source = -1;
        // Looks for the port in list 0 named after the synth. If several match, the last is used,
        // and finding none fails the test.
        for (int i = 0; i < service.numPorts(0); ++i)
            if (service.portName(service.portAt(0, i)) == synth->name())
                source = service.portAt(0, i);
        ASSERT_GE(source, 0);
        // The service must accept the packets and report idle before the helper returns.
        ASSERT_TRUE(service.inject(source, packets));
        ASSERT_TRUE(service.waitIdle());
    }

    QTemporaryDir m_config, m_plugins;
    std::unique_ptr<TSimSynthVirtualPeer> synth;
    std::unique_ptr<ApplicationWindow> window;
    CKAVWrapper* panel = nullptr;
    CKAVWrapper* monitor = nullptr;
    bool toHardware = true;
    QString rowText;
};

} // namespace

TEST_F(SampleHost, PortListsNameWhatEachComponentUses)
{
    ClientIUnknown* context = workspace().hostContext();
    ASSERT_NE(context, nullptr);
    // Each component's port usage shows as a nickname: the monitor on the first port of list 0,
    // the panel on the first port of list 1.
    EXPECT_EQ(context->nickNameForPortId(ports().wsPorts(0).first()), "Monitor listening");
    EXPECT_EQ(context->nickNameForPortId(ports().wsPorts(1).first()), "Panel controls");

    // A removed component's usages leave the lists.
    ASSERT_TRUE(workspace().removeComponent(monitor));
    // An empty nickname means the port has no usage left.
    EXPECT_EQ(context->nickNameForPortId(ports().wsPorts(0).first()), "");
}

TEST_F(SampleHost, ToHardwareSendsEveryValueToTheDevice)
{
    // A panel whose values all differ from the device's, every control on the device's channel.
    TControlPanel values = TControlPanel::defaults();
    // Control i gets 3+5*i, so control 0 is 3, control 1 is 8 and control 10 is 53. Each is on the
    // device's channel, so every sent value is addressed to it.
    for (std::size_t i = 0; i < values.controls.size(); ++i) {
        values.controls[i].channel = synth->device().channel();
        values.controls[i].value = static_cast<std::uint16_t>(3 + 5 * i);
    }
    // Saved in the panel's own format and loaded through the wrapper, the way a stored component
    // would be given its data.
    const std::vector<std::uint8_t> saved = values.save(0, CFUUIDBytes{});
    ASSERT_EQ(loadComponentData(panel, QByteArray(reinterpret_cast<const char*>(saved.data()), qsizetype(saved.size()))),
              S_OK);

    // Sends to the device. Once the service is idle, each controller on the device must hold the
    // panel's value, and none of its input may have overrun.
    runRecall(true);
    ASSERT_TRUE(TVirtualMIDIService::instance().waitIdle());
    for (const TControlAssignment& a : values.controls)
        EXPECT_EQ(synth->device().controller(a.number), a.value) << a.name;
    EXPECT_EQ(synth->device().counters().overruns, 0u);
}

TEST_F(SampleHost, FromHardwareIsRefusedWithAText)
{
    runRecall(false);
    // The refusal text reaches the progress row that the end observer read.
    EXPECT_TRUE(rowText.contains("The Generic Synth Editor cannot read data from the device.")) << rowText.toStdString();
}

TEST_F(SampleHost, WhatTheDeviceSendsIsLoggedAndFollowed)
{
    monitor->propPageShow();
    ASSERT_NE(monitor->currentContainer(), nullptr);
    auto* table = monitor->currentContainer()->findChild<QTableView*>("events");
    ASSERT_NE(table, nullptr);

    // Three packets. First an identity reply, then B0 4A 0C: control change on channel 1,
    // controller 74, value 12. Then 90 3C 64: note on, note 60, velocity 100.
    const NS_SimSynth::TBytes identity = NS_SimSynth::identityReply(NS_SimSynth::kDefaultDeviceID);
    deviceSends({QByteArray(reinterpret_cast<const char*>(identity.data()), qsizetype(identity.size())),
                 QByteArray::fromHex("b04a0c"), // Cutoff on channel 1, the panel's
                 QByteArray::fromHex("903c64")});
    // One row per packet: column 1 names the port, and column 4 describes the message.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 3; })) << table->model()->rowCount();
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), "SimSynth");
    EXPECT_EQ(table->model()->index(0, 4).data().toString(),
              "Universal Non-Real Time, 15 bytes, identity reply from Non-commercial");
    EXPECT_EQ(table->model()->index(1, 4).data().toString(), "74 Cutoff = 12");
    EXPECT_EQ(table->model()->index(2, 4).data().toString(), "C4 (60) velocity 100");

    // The panel followed the incoming Cutoff, so its saved data now holds 12 for control 0.
    const TControlPanel heard = panelOf(panel);
    EXPECT_EQ(heard.controls[0].name, "Cutoff");
    EXPECT_EQ(heard.controls[0].value, 12);
}

TEST_F(SampleHost, MonitorShowsThePortsChosen)
{
    monitor->propPageShow();
    ASSERT_NE(monitor->currentContainer(), nullptr);
    auto* table = monitor->currentContainer()->findChild<QTableView*>("events");
    auto* portsButton = monitor->currentContainer()->findChild<QToolButton*>("ports");
    ASSERT_TRUE(table && portsButton && portsButton->menu());
    const QList<QAction*> actions = portsButton->menu()->actions();
    // Exactly one port is offered, SimSynth, and it is shown by default.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "SimSynth");
    EXPECT_TRUE(actions[0]->isChecked());

    deviceSends({QByteArray::fromHex("903c64"), QByteArray::fromHex("803c40")});
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));
    // Unticking hides the port's rows without dropping them. An event that arrives while hidden is
    // still logged, so ticking again shows all three.
    actions[0]->setChecked(false); // SimSynth hidden: its events stay in the log
    EXPECT_EQ(table->model()->rowCount(), 0);
    deviceSends({QByteArray::fromHex("903e64")});
    actions[0]->setChecked(true);
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == 3; }));

    // The choice is the Workspace's: the hidden port travels by identity in the saved settings.
    actions[0]->setChecked(false);
    const QByteArray saved = componentData(monitor);
    // The saved settings are 12 bytes followed by the 16-byte identity of the hidden port, in RFC
    // 4122 byte order.
    ASSERT_EQ(saved.size(), 12 + 16);
    EXPECT_EQ(QUuid::fromRfc4122(saved.mid(12)), ports().wsPorts(0).first());
}

TEST_F(SampleHost, TheWorkspaceDocumentKeepsPanelAndMonitor)
{
    TControlPanel values = TControlPanel::defaults();
    // Control 2 becomes an NRPN with maximum 16383, the largest 14-bit value, so the document must
    // keep an assignment that differs from the default.
    values.setAssignment(2, [] {
        TControlAssignment a;
        a.name = "Filter env";
        a.kind = TControlKind::NRPN;
        a.number = 300;
        a.maximum = 16383;
        a.value = 1234;
        return a;
    }());
    const std::vector<std::uint8_t> saved = values.save(0, CFUUIDBytes{});
    ASSERT_EQ(loadComponentData(panel, QByteArray(reinterpret_cast<const char*>(saved.data()), qsizetype(saved.size()))),
              S_OK);
    // Monitor settings are given as 12 raw bytes and compared byte for byte after the round trip.
    const QByteArray monitorSettings = QByteArray("MWM1", 4) + QByteArray::fromHex("ff000000") + QByteArray(4, '\0');
    ASSERT_EQ(loadComponentData(monitor, monitorSettings), S_OK);
    const QByteArray panelBefore = componentData(panel);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QDataStream s(&out);
        TWorkspaceDocument document(workspace());
        ASSERT_EQ(document.saveViaStream2(s, true, false, false), 0);
    }
    workspace().erase();
    QByteArray bytes = out.data();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QDataStream s(&in);
    TWorkspaceDocument document(workspace());
    ASSERT_EQ(document.loadViaStream2(s, true), 0);
    EXPECT_TRUE(document.loadMessage().isEmpty()) << document.loadMessage().toStdString();
    // Components come back in the order they were added: panel first, then monitor.
    ASSERT_EQ(workspace().count(), 2);
    CKAVWrapper* panelAgain = workspace().wrappers().at(0);
    CKAVWrapper* monitorAgain = workspace().wrappers().at(1);
    // Both must save exactly the bytes they held before, and the panel's NRPN control must keep
    // its name and value.
    EXPECT_EQ(componentData(panelAgain), panelBefore);
    EXPECT_EQ(componentData(monitorAgain), monitorSettings);
    const TControlPanel reloaded = panelOf(panelAgain);
    EXPECT_EQ(reloaded.controls[2].name, "Filter env");
    EXPECT_EQ(reloaded.controls[2].value, 1234);
}

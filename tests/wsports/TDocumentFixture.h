/*
 * Writes Workspace documents by hand and drives real loads and saves against them.
 * TDocumentBuilder lays out the header, geometry, port settings, a property map, one block per
 * record, the stream end and, when minorVersion is set, a list of sync flags. DocumentFixture
 * points preferences at a temporary directory, installs the probe bundle, puts two sources and one
 * destination on the virtual MIDI service and only then creates the CWorkspace, so the model sees
 * exactly those ports. load and save both go through TWorkspaceDocument with TDialogSite as its
 * site, which lets tests compare saved bytes with a builder's bytes and count re-mapping dialogs,
 * while warnings and names read back the prompts shown and the wrappers built.
 */
#pragma once
// A Workspace model with the probe installed, two input and one output system port on the
// virtual MIDI service, private preferences, and a document site that runs the re-mapping
// dialog as the main window does. Documents are built by hand with TDocumentBuilder.

#include "CKAVWrapper.h"
#include "ClientIUnknown.h"
#include "CWorkspace.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TQt3Stream.h"
#include "TScriptedPrompter.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TVirtualMIDIService.h"
#include "TWorkspaceDocument.h"
#include "portMappingDlg.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// One component record as the document stores it.
struct TRecord
{
    QString clsid;
    QString name;
    bool editorOpen = false;
    // QRect from (0,0) to (-1,-1) has width -1-0+1 = 0 and height 0, so the default editor
    // rectangle is a null rect.
    QRect editor = QRect(QPoint(0, 0), QPoint(-1, -1));
    QPoint icon{-1, -1};
    quint32 options = 0;
    QByteArray data; // the component's own bytes
};

// The probe's own data format: native 32-bit length, then the bytes.
inline QByteArray probeData(const QByteArray& text)
{
    QByteArray out(4, '\0');
    const quint32 n = quint32(text.size());
    // The length is copied in native byte order, not big-endian through QDataStream; "data" gives
    // 4 length bytes then 4 text bytes, 8 in all.
    std::memcpy(out.data(), &n, 4);
    return out + text;
}

// Port settings: per direction the mapping entries, then per direction the ports.
struct TPortSettings
{
    // Index 0 holds input ports and index 1 output ports, as the fixture's sys(0, ...) inputs and
    // sys(1, ...) output show.
    QList<QPair<QUuid, QList<QUuid>>> maps[2];
    QList<QPair<QUuid, QString>> ports[2];

    void write(QDataStream& s) const
    {
        using namespace NS_Utilities;
        // Both directions' mapping sections come before either direction's port list, and each
        // list is prefixed by its count as a qint32.
        for (int d = 0; d < 2; ++d) {
            writeInt32(s, qint32(maps[d].size()));
            for (const auto& [ws, candidates] : maps[d]) {
                writeUuid(s, ws);
                writeInt32(s, qint32(candidates.size()));
                for (const QUuid& c : candidates)
                    writeUuid(s, c);
            }
        }
        for (int d = 0; d < 2; ++d) {
            writeInt32(s, qint32(ports[d].size()));
            for (const auto& [ws, name] : ports[d]) {
                writeUuid(s, ws);
                writeString(s, name);
            }
        }
    }
};

struct TDocumentBuilder
{
    QString header = QStringLiteral("Version;2.00;Application Name;VELMAR Mixwarden");
    QRect geometry = QRect(QPoint(0, 0), QPoint(-1, -1));
    TPortSettings ports;
    // When true, a "fileformat-minorversion" property is written and a sync-flag list follows the
    // stream end; when false neither appears.
    bool minorVersion = true;
    int arrangement = 0;
    int sorting = 0;
    QList<TRecord> records;
    // Written as given, one value per entry, with no check against the number of records.
    QList<int> syncFlags;

    QByteArray bytes() const
    {
        using namespace NS_Utilities;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream s(&buffer);
        writeTypedString(s, header);
        writeTypedRect(s, geometry);
        ports.write(s);
        TPropertyMap properties;
        if (minorVersion)
            properties.insert(QStringLiteral("fileformat-minorversion"), QVariant::fromValue<uint>(1));
        properties.insert(QStringLiteral("iconview-arrangement"), arrangement);
        properties.insert(QStringLiteral("iconview-sorting"), sorting);
        writePropertyMap(s, properties);
        for (const TRecord& r : records) {
            writeTypedString(s, r.clsid);
            writeTypedString(s, r.name);
            writeTypedBool(s, r.editorOpen);
            writeTypedRect(s, r.editor);
            writeTypedPoint(s, r.icon);
            writeTypedUInt(s, r.options);
            // The payload size precedes the raw bytes so a reader can find where the record ends.
            writeTypedUInt(s, quint32(r.data.size()));
            writeRawBytes(s, r.data);
        }
        writeStreamEnds(s);
        if (minorVersion) {
            QVariantList flags;
            for (int f : syncFlags)
                flags.append(f);
            writeTypedList(s, flags);
        }
        return buffer.data();
    }
};

// Runs the re-mapping dialog after loading, as the main window does.
class TDialogSite : public TWorkspaceDocumentSite
{
public:
    bool remapPortsAfterLoad(TVirtualMIDIPortAccessor& ports) override
    {
        ++dialogs;
        // A change is counted only when the dialog reports one; loading is always told to go on.
        if (runPortMappingDialog(ports, true))
            ++changes;
        return true;
    }
    int dialogs = 0;
    int changes = 0;
};

class DocumentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // Set before the Workspace is created so its preferences land in the temporary directory
        // rather than the user's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        ASSERT_TRUE(m_plugins.addBundle("Probe"));
        ASSERT_TRUE(m_probe.isValid());
        m_probe.resetConfig();
        TVirtualMIDIService& service = TVirtualMIDIService::instance();
        // Reset before the Workspace exists, so its port model sees exactly "In A", "In B" and
        // "Out X".
        service.reset();
        service.addSource(QStringLiteral("In A"));
        service.addSource(QStringLiteral("In B"));
        service.addDestination(QStringLiteral("Out X"));
        workspace = std::make_unique<CWorkspace>();
        ASSERT_TRUE(workspace->virtualPorts());
    }
    void TearDown() override
    {
        // Cleared first because a test's runner lambda captures that test's locals by reference
        // and must not outlive them.
        portMappingDlg::setRunner(nullptr);
        workspace.reset();
        m_probe.resetConfig();
    }

    TVirtualMIDIPortAccessor& ports() { return *workspace->virtualPorts(); }
    QUuid sys(int direction, const QString& name)
    {
        for (const QUuid& id : ports().sysPorts(direction))
            if (ports().systemRegistry()->friendlyName(id) == name)
                return id;
        // A null QUuid when no system port has that name.
        return QUuid();
    }
    static QString probeClsid() { return NS_Utilities::classIdText(TestBundles::kProbe.bytes); }

    QByteArray save(int* result = nullptr)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream s(&buffer);
        TWorkspaceDocument document(*workspace, &site);
        const int r = document.saveViaStream2(s, true, false, false);
        if (result)
            *result = r;
        return buffer.data();
    }
    // Loads into the erased Workspace; returns the collected message when fromComponent.
    QString load(const QByteArray& bytes, bool fromComponent = false)
    {
        // Erased first so each load starts from an empty Workspace; the bytes are copied because
        // QBuffer needs a non-const array.
        workspace->erase();
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QDataStream s(&buffer);
        TWorkspaceDocument document(*workspace, &site);
        // EXPECT rather than ASSERT, so a non-zero result is recorded and the test still checks
        // the message.
        EXPECT_EQ(document.loadViaStream2(s, fromComponent), 0);
        return document.loadMessage();
    }
    QStringList warnings() const
    {
        QStringList out;
        // Texts in the order the prompts were shown.
        for (const TShownPrompt& p : prompter.shown)
            out.append(p.text);
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (CKAVWrapper* w : workspace->wrappers())
            out.append(w->componentName());
        return out;
    }

    QTemporaryDir m_config;
    TPluginFolder m_plugins;
    TProbeAccess m_probe{TestBundles::modulePath("Probe")};
    TScriptedPrompter prompter;
    TDialogSite site;
    std::unique_ptr<CWorkspace> workspace;
};

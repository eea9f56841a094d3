#include "TWorkspaceDocument.h"

#include "CAppServer.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "ClientIStream.h"
#include "KAVCallGuard.h"
#include "NS_Utilities.h"
#include "TPrompter.h"
#include "TQt3Stream.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

using namespace NS_Utilities;

namespace {

const QString kMinorVersionKey = QStringLiteral("fileformat-minorversion");
const QString kArrangementKey = QStringLiteral("iconview-arrangement");
const QString kSortingKey = QStringLiteral("iconview-sorting");

const char* const kFailedToOpen = "Document failed to open, due to the following reason:\n";
const char* const kIncompatible = "Document is not compatible with this version of software.";
const char* const kNoMemory = "Memory could not be allocated.";

// Counts of the Workspace port settings' four sections when there is no port mapping.
constexpr int kPortSectionCount = 4;

// Icon position meaning "leave the icon where the view put it".
const QPoint kUnplaced(-1, -1);

QString tr(const char* text)
{
    return QCoreApplication::translate("ApplicationWindow", text);
}

QString caption()
{
    return QString::fromLatin1(CWorkspace::kAppName);
}

// The host stream objects a document hands to its components' Save and Load, one record
// at a time, each over the record's own bytes. One object serves every record: making one
// per record cost about as much as a small component's whole Save. A component that kept a
// reference to it gets it detached (its later calls fail) and the next record a new one, so
// no record's bytes are ever reachable from another's call.
class TRecordStreams
{
public:
    TRecordStreams() = default;
    TRecordStreams(const TRecordStreams&) = delete;
    TRecordStreams& operator=(const TRecordStreams&) = delete;
    ~TRecordStreams()
    {
        if (m_stream)
            m_stream->Release();
    }

    // Runs `work` on the stream over `bytes` opened with `mode`.
    template <class Work>
    HRESULT run(QByteArray& bytes, QIODevice::OpenMode mode, Work work)
    {
        if (!m_stream)
            m_stream = KAVNewObject<ClientIStream>(nullptr, IID_IStream, false);
        if (!m_stream)
            return E_OUTOFMEMORY;
        m_buffer.setBuffer(&bytes);
        m_buffer.open(mode);
        m_stream->setIODevice(m_buffer);
        const HRESULT result = work(static_cast<IStream*>(m_stream));
        m_stream->detachIODevice();
        m_buffer.close();
        m_buffer.setBuffer(nullptr);
        if (m_stream->useCount() != 1) { // kept by the component
            m_stream->Release();
            m_stream = nullptr;
        }
        return result;
    }

private:
    ClientIStream* m_stream = nullptr;
    QBuffer m_buffer;
};

// Without anybody to ask: Workspace ports that still resolve keep their system port, the
// others leave the Workspace (no matching by name).
void remapAutomatically(TVirtualMIDIPortAccessor& ports)
{
    QMap<int, int> maps[2];
    for (int direction = 0; direction < 2; ++direction) {
        QList<int> proposal;
        ports.remapInfo(true, direction, nullptr, nullptr, proposal);
        for (int i = 0; i < proposal.size(); ++i)
            maps[direction].insert(i, proposal[i]);
    }
    ports.remapPorts(nullptr, maps);
}

QString recordProblem(const QString& name, const QString& status)
{
    return QStringLiteral("\nComponent \"") + name + QStringLiteral("\" - Status: ") + status;
}

} // namespace

TWorkspaceDocument::TWorkspaceDocument(CWorkspace& workspace, TWorkspaceDocumentSite* site)
    : m_workspace(workspace)
    , m_site(site ? site : &m_noSite)
{
}

int TWorkspaceDocument::saveViaStream2(QDataStream& stream, bool quiet, bool keepDirty, bool resetCompChanged)
{
    if (resetCompChanged)
        m_compChanged = false;
    else if (!m_compChanged)
        m_compChanged = m_site->documentDirty();
    if (!keepDirty)
        m_site->setDocumentDirty(false);
    if (!quiet)
        CAppServer::PrepareForBusyAction(nullptr);

    writeStreamHeader(stream);
    writeTypedRect(stream, m_site->documentGeometry());
    if (TVirtualMIDIPortAccessor* ports = m_workspace.virtualPorts()) {
        ports->saveMIDISetting(stream);
    } else {
        for (int i = 0; i < kPortSectionCount; ++i)
            writeInt32(stream, 0); // four empty sections
    }

    TPropertyMap properties;
    properties.insert(kMinorVersionKey, QVariant::fromValue<uint>(1));
    properties.insert(kArrangementKey, m_workspace.arrangement() == CWorkspace::Arrangement::TopToBottom ? 1 : 0);
    properties.insert(kSortingKey, m_workspace.sorting() ? 1 : 0);
    writePropertyMap(stream, properties);

    int result = 0;
    const QList<CKAVWrapper*> wrappers = m_workspace.wrappers();
    QVariantList syncFlags;
    syncFlags.reserve(wrappers.size());
    QByteArray componentData;
    TRecordStreams streams;
    TTypedFields fields; // a record's fields go to the document in one write
    for (CKAVWrapper* wrapper : wrappers) {
        IPersistStream* persist = wrapper->getPersistStream();
        CFUUIDBytes clsid{};
        if (!persist || kavCall(wrapper->componentName(), "GetClassID",
                                [&] { return persist->GetClassID(&clsid); }) != S_OK)
            continue;
        fields.typedString(classIdText(clsid.bytes));
        fields.typedString(wrapper->componentName());
        fields.typedBool(wrapper->isPropPageVisible());
        fields.typedRect(wrapper->savedGeometry());
        fields.typedPoint(wrapper->iconPosition());
        fields.typedUInt(wrapper->optionMask());
        fields.writeTo(stream);

        // One buffer for all records: after the first few it no longer grows.
        componentData.truncate(0);
        result = streams.run(componentData, QIODevice::WriteOnly, [&](IStream* s) {
            return kavCall(wrapper->componentName(), "Save", [&] { return persist->Save(s, true); });
        });
        fields.typedUInt(quint32(componentData.size()));
        fields.writeTo(stream);
        writeRawBytes(stream, componentData);
        syncFlags.append(wrapper->recallEnabled() ? 1 : 0);
        if (result != 0)
            break;
    }

    writeStreamEnds(stream);
    writeTypedList(stream, syncFlags);
    return result;
}

void TWorkspaceDocument::report(const QString& text, bool fromComponent)
{
    if (fromComponent) {
        if (!m_loadMessage.isEmpty())
            m_loadMessage += QStringLiteral("\n\n");
        m_loadMessage += text;
    } else {
        showWarning(nullptr, caption(), text);
    }
}

int TWorkspaceDocument::loadViaStream2(QDataStream& stream, bool fromComponent)
{
    if (fromComponent) {
        m_site->forgetDocument();
        m_compChanged = false;
    } else {
        m_compChanged = true;
    }
    m_loadMessage.clear();
    QString problems;

    const auto refuse = [&](const char* reason) {
        m_loadMessage.clear();
        report(tr(kFailedToOpen) + tr(reason), fromComponent);
        return 0;
    };

    TVirtualMIDIPortAccessor* ports = m_workspace.virtualPorts();
    if (!ports)
        return refuse(kNoMemory);

    if (!fromComponent)
        CAppServer::PrepareForBusyAction(nullptr);

    QString header;
    if (!readTypedString(stream, header) || !isCompatibleStreamHeader(header))
        return refuse(kIncompatible);

    QRect geometry;
    if (!readTypedRect(stream, geometry))
        return refuse(kIncompatible);
    m_site->setDocumentGeometry(geometry);

    // A damaged port section changes nothing; loading stops there like at a damaged record.
    const bool portsResolved = ports->loadMIDISetting(nullptr, stream);
    bool damaged = stream.status() != QDataStream::Ok;
    if (!damaged && !portsResolved) {
        QString text = tr("Following MIDI port(s) could not be found.");
        for (int direction = 0; direction < 2; ++direction) {
            QStringList names;
            ports->unavailablePortNames(direction, names);
            if (!names.isEmpty())
                text += tr("\n") + (direction == 0 ? tr("In") : tr("Out")) + tr("put:\n") +
                        names.join(QLatin1Char('\n'));
        }
        if (fromComponent) {
            m_loadMessage = text;
            remapAutomatically(*ports);
        } else {
            showWarning(nullptr, caption(), text);
            if (!m_site->remapPortsAfterLoad(*ports))
                remapAutomatically(*ports);
        }
    }

    TPropertyMap properties;
    damaged = damaged || !readPropertyMap(stream, properties);
    uint minorVersion = 0;
    if (!damaged) {
        m_workspace.setSorting(toInt(properties.value(kSortingKey)) != 0);
        m_workspace.setArrangement(toInt(properties.value(kArrangementKey)) == 1
                                       ? CWorkspace::Arrangement::TopToBottom
                                       : CWorkspace::Arrangement::LeftToRight);
        minorVersion = toUInt(properties.value(kMinorVersionKey));
    }

    // Component records up to the end marker. Nothing is arranged per record: with
    // thousands of records that alone would take longer than everything else.
    QList<QPointer<CKAVWrapper>> recordWrappers; // null for a record that was not loaded
    TRecordStreams streams;
    while (!damaged) {
        QString clsidText, name;
        if (!readTypedString(stream, clsidText) || !readTypedString(stream, name)) {
            damaged = true;
            break;
        }
        unsigned char clsid[16];
        if (!parseClassIdText(clsidText, clsid) || QUuid::fromRfc4122(QByteArrayView(clsid, 16)).isNull())
            break;
        if (clsidText.compare(classIdText(clsid), Qt::CaseSensitive) != 0)
            reportAssert("clsidString.toString() == clsid.toString()", "application", __LINE__);

        bool editorOpen = false;
        QRect editorRect;
        QPoint iconPos;
        uint options = 0, size = 0;
        QByteArray data;
        if (!readTypedBool(stream, editorOpen) || !readTypedRect(stream, editorRect) ||
            !readTypedPoint(stream, iconPos) || !readTypedUInt(stream, options) ||
            !readTypedUInt(stream, size) || !readRawBytes(stream, size, data)) {
            damaged = true;
            break;
        }
        const TPlugDescription* plugin = m_workspace.installedPlugin(clsid);
        CKAVWrapper* wrapper = plugin ? m_workspace.addComponent(*plugin, name) : nullptr;
        recordWrappers.append(wrapper);
        if (!wrapper) {
            problems += recordProblem(name, QStringLiteral("<component not installed>"));
            continue;
        }
        if (iconPos != kUnplaced) {
            wrapper->setIconPosition(iconPos);
            wrapper->setIconPinned(true);
        }
        wrapper->setOptionMask(options);
        if (IPersistStream* persist = wrapper->getPersistStream()) {
            const HRESULT loaded = streams.run(data, QIODevice::ReadOnly, [&](IStream* s) {
                return kavCall(name, "Load", [&] { return persist->Load(s); });
            });
            if (loaded != 0)
                problems += recordProblem(name, wrapper->translateErrorCode(loaded));
        }
        if (editorOpen)
            wrapper->propPageCreate(&editorRect);
    }

    if (!damaged && minorVersion != 0) {
        QVariant flags;
        if (!readTypedValue(stream, flags)) {
            damaged = true;
        } else {
            // Matched by record, so a record that was not loaded takes its entry with it.
            const QVariantList entries = toList(flags);
            for (int i = 0; i < entries.size() && i < recordWrappers.size(); ++i) {
                CKAVWrapper* wrapper = recordWrappers[i];
                if (wrapper && !toBool(entries[i]) && wrapper->recallEnabled()) {
                    wrapper->setRecallEnabled(false);
                    wrapper->setDisplayIcon();
                }
            }
        }
    }

    m_workspace.arrangeIcons();

    if (!problems.isEmpty())
        problems.prepend(tr("Following component(s) could not be loaded.\nPlease ensure that you have "
                            "installed required component(s) correctly.\n"));
    if (damaged) {
        if (!problems.isEmpty())
            problems += QStringLiteral("\n\n");
        problems += tr("The document is damaged: its data ends unexpectedly or is corrupt. "
                       "Everything read before the damage has been opened.");
    }
    if (!problems.isEmpty())
        report(problems, fromComponent);
    return 0;
}

// Saving and loading a Workspace of 100 probe components with 4 KB of data each. The
// host's share is what the document costs beyond the components' own calls (GetClassID and
// Save; QueryInterface and Load; run here on a bare memory stream); a bare read of the same number of bytes
// gives the floor. Two kinds of component work: the probe copying its bytes as they are (the
// least any component does), and the probe encoding them from a parameter model one
// parameter at a time, as the Generic Synth Editor in plugins/ does with its controllers.
// Loading also creates the 100 components; that is measured apart and taken out, so the
// load row is the document's work alone.
//
// Usage: bench_document_roundtrip [rounds (default 20)]

#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TScriptedPrompter.h"
#include "TWorkspaceDocument.h"

#include <kav/KAVInterfaces.h>

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kComponents = 100;
constexpr int kDataBytes = 4096;

// The least a stream can do: bytes into and out of a vector.
class TBareStream : public IStream
{
public:
    HRESULT QueryInterface(CFUUIDBytes, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT Read(void* pv, std::uint32_t cb, std::uint32_t* pcbRead) override
    {
        const std::size_t n = std::min<std::size_t>(cb, bytes.size() - pos);
        std::memcpy(pv, bytes.data() + pos, n);
        pos += n;
        if (pcbRead)
            *pcbRead = std::uint32_t(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, std::uint32_t cb, std::uint32_t* pcbWritten) override
    {
        const auto* p = static_cast<const char*>(pv);
        bytes.insert(bytes.end(), p, p + cb);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, std::uint32_t, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<char> bytes;
    std::size_t pos = 0;
};

double best(const std::vector<qint64>& ns)
{
    return double(*std::min_element(ns.begin(), ns.end())) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    TScriptedPrompter prompter;
    TPluginFolder folder;
    folder.addBundle("Probe");
    TProbeAccess probe(TestBundles::modulePath("Probe"));
    probe.configure(QStringLiteral("data=") + QString(kDataBytes - 4, QLatin1Char('d')));

    CWorkspace workspace;
    const TPlugDescription* plugin = workspace.installedPlugin(TestBundles::kProbe.bytes);
    if (!plugin) {
        std::fprintf(stderr, "probe bundle not found\n");
        return 1;
    }
    auto build = [&]() {
        workspace.erase();
        for (int i = 0; i < kComponents; ++i)
            workspace.addComponent(*plugin, QStringLiteral("Probe %1").arg(i + 1));
    };
    build();

    if (qEnvironmentVariableIsSet("MW_BENCH_SAVE_ONLY")) { // for profiling the save path
        for (int r = 0; r < rounds; ++r) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QDataStream s(&buffer);
            TWorkspaceDocument(workspace).saveViaStream2(s, true, true, false);
            if (r % 100 == 0)
                probe.clearLog();
        }
        return 0;
    }
    // One pass over both component kinds: the probe's plain copy of its bytes, and a
    // component that encodes a parameter model into them as a real editor does.
    struct TKind
    {
        const char* name;
        const char* config;
    };
    const TKind kinds[] = {
        {"plain copy (the probe's bytes as they are)", "format=plain"},
        {"parameter model (encoded one parameter at a time, as the Generic Synth Editor does)", "format=parameters"},
    };
    std::printf("Workspace document, %d probe components x %d bytes, best of %d rounds\n", kComponents, kDataBytes,
                rounds);
    for (const TKind& kind : kinds) {
        probe.configure(kind.config);
        std::vector<qint64> saveTotal, saveOwn, loadTotal, create, loadOwn, bareRead;
        QByteArray document;
        for (int r = 0; r < rounds; ++r) {
            probe.clearLog();
            QElapsedTimer t;
            {
                // The target has room already, as a file would: its growth is not the host's work.
                QByteArray target;
                target.reserve(document.size() + 4096);
                QBuffer buffer(&target);
                buffer.open(QIODevice::WriteOnly);
                QDataStream s(&buffer);
                TWorkspaceDocument doc(workspace);
                t.start();
                doc.saveViaStream2(s, true, true, false);
                saveTotal.push_back(t.nsecsElapsed());
                document = buffer.data();
            }
            // What the components do of the save on a bare stream: the host asks each for its
            // class, then has it save. Loading: the load (and, below, the interface query).
            std::vector<TBareStream> streams(kComponents);
            const QList<CKAVWrapper*> wrappers = workspace.wrappers();
            t.start();
            for (int i = 0; i < wrappers.size(); ++i) {
                CFUUIDBytes clsid{};
                wrappers[i]->getPersistStream()->GetClassID(&clsid);
                wrappers[i]->getPersistStream()->Save(&streams[i], true);
            }
            saveOwn.push_back(t.nsecsElapsed());
            t.start();
            for (int i = 0; i < wrappers.size(); ++i)
                wrappers[i]->getPersistStream()->Load(&streams[i]);
            loadOwn.push_back(t.nsecsElapsed());

            // Bare read of the document's bytes.
            {
                QBuffer buffer(&document);
                buffer.open(QIODevice::ReadOnly);
                QDataStream s(&buffer);
                std::vector<char> sink(std::size_t(document.size()));
                t.start();
                s.readRawData(sink.data(), int(sink.size()));
                bareRead.push_back(t.nsecsElapsed());
            }
            probe.clearLog();
            t.start();
            build();
            create.push_back(t.nsecsElapsed());
            // Loading asks each new component for its persistence interface once: that
            // answer is the component's work too.
            t.start();
            for (CKAVWrapper* wrapper : workspace.wrappers())
                wrapper->getPersistStream();
            loadOwn.back() += t.nsecsElapsed();
            workspace.erase();
            {
                QBuffer buffer(&document);
                buffer.open(QIODevice::ReadOnly);
                QDataStream s(&buffer);
                TWorkspaceDocument doc(workspace);
                t.start();
                doc.loadViaStream2(s, true);
                loadTotal.push_back(t.nsecsElapsed());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        const double sTotal = best(saveTotal), sOwn = best(saveOwn), lTotal = best(loadTotal);
        const double lCreate = best(create), lOwn = best(loadOwn), bare = best(bareRead);
        const double lDocument = std::max(0.0, lTotal - lCreate);
        std::printf("\n%s, %lld document bytes\n", kind.name, static_cast<long long>(document.size()));
        std::printf("  save: total %.3f ms, components' own GetClassID + Save %.3f ms, host %.3f ms\n", sTotal, sOwn,
                    sTotal - sOwn);
        std::printf("  load: total %.3f ms, creating the components %.3f ms, document %.3f ms, "
                    "components' own QueryInterface + Load %.3f ms, host %.3f ms\n",
                    lTotal, lCreate, lDocument, lOwn, lDocument - lOwn);
        std::printf("  bare read of the same bytes: %.3f ms\n", bare);
        std::printf("  host per component: save %.2f us, load %.2f us\n", (sTotal - sOwn) * 1e3 / kComponents,
                    (lDocument - lOwn) * 1e3 / kComponents);
        std::printf("  ratio save host / components' work    : %.3f\n", (sTotal - sOwn) / sOwn);
        std::printf("  ratio load host / components' work    : %.3f\n", (lDocument - lOwn) / lOwn);
        std::printf("  ratio save total / bare read          : %.1f\n", sTotal / bare);
        std::printf("  ratio load (document) / bare read     : %.1f\n", lDocument / bare);
    }
    return 0;
}

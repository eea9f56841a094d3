#pragma once
// The Workspace port model on the virtual MIDI service: a "computer" is a set of port names
// on the service plus its own preferences (so its own port identities); a session is the
// registry, the host context object and the port model of one program run on it.

#include "ClientIConnectionPointContainer.h"
#include "ClientIUnknown.h"
#include "TScriptedPrompter.h"
#include "TSystemPortLists.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TVirtualMIDIService.h"

#include <kav/KAVComObject.h>
#include <kav/KAVInterfaces.h>

#include <QBuffer>
#include <QDataStream>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

struct TComputer
{
    QStringList inputs;
    QStringList outputs;
    QTemporaryDir prefs;

    TComputer(QStringList in, QStringList out) : inputs(std::move(in)), outputs(std::move(out)) {}

    // Puts this computer's ports on the service (and nothing else).
    void plugIn() const
    {
        TVirtualMIDIService& service = TVirtualMIDIService::instance();
        service.reset();
        for (const QString& name : inputs)
            service.addSource(name);
        for (const QString& name : outputs)
            service.addDestination(name);
    }
};

// Counts the ports-changed messages an advised sink receives.
class TPortsChangedSink : public IMPNotificationSink
{
public:
    HRESULT QueryInterface(CFUUIDBytes riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMPNotificationSink)) {
            *ppv = static_cast<IMPNotificationSink*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    HRESULT MPNotify(const tagMPMSG& message) override
    {
        if (IsEqualIID(message.id, MSGID_MPPortsChanged))
            ++portsChanged;
        return S_OK;
    }
    std::atomic<int> portsChanged{0};
    std::atomic<std::uint32_t> refs{1};
};

class TPortSession
{
public:
    explicit TPortSession(const TComputer& computer)
    {
        // The context first: making its own registry may add the service's default ports,
        // which this computer does not have.
        context = KAVNewObject<ClientIUnknown>(nullptr, IID_IUnknown, false);
        computer.plugIn();
        QSettings current(computer.prefs.filePath("MW2.conf"), QSettings::IniFormat);
        QSettings older(computer.prefs.filePath("old.conf"), QSettings::IniFormat);
        registry = std::make_unique<TVirtualServicePortAccessor>();
        registry->init(current, older);
        model = std::make_unique<TVirtualMIDIPortAccessor>(context, registry.get());
        context->setWorkspacePorts(model.get());
        IConnectionPoint* point = nullptr;
        context->connectionPart()->FindConnectionPoint(IID_IMPNotificationSink, &point);
        if (point) {
            std::uint32_t cookie = 0;
            point->Advise(&sink, &cookie);
            point->Release();
        }
    }
    ~TPortSession()
    {
        context->setWorkspacePorts(nullptr);
        model.reset();
        context->Release();
    }

    // The system port of that name.
    QUuid sys(int direction, const QString& name) const
    {
        for (const QUuid& id : model->sysPorts(direction))
            if (registry->friendlyName(id) == name)
                return id;
        return QUuid();
    }
    int position(int direction, const QString& name) const
    {
        return int(model->sysPorts(direction).indexOf(sys(direction, name)));
    }
    // Selects the named ports on the setup page (Workspace editing on).
    bool select(const QStringList& inputs, const QStringList& outputs)
    {
        QList<int> selection[2];
        for (const QString& n : inputs)
            selection[0].append(position(0, n));
        for (const QString& n : outputs)
            selection[1].append(position(1, n));
        return model->updateSelectedPorts(nullptr, selection, true, false);
    }
    // What components get from MPGetPorts: "index;name" per port, in order.
    QStringList componentPorts(int direction) const
    {
        tagMPPORTDATA data{};
        context->MPGetPorts(direction, &data);
        QStringList out;
        for (std::uint32_t i = 0; i < data.count; ++i) {
            out.append(QString::number(data.ports[i].port) + ";" + QString::fromUtf16(data.ports[i].name));
            std::free(data.ports[i].name);
        }
        std::free(data.ports);
        return out;
    }
    QByteArray saved() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream s(&buffer);
        model->saveMIDISetting(s);
        return buffer.data();
    }
    bool load(const QByteArray& bytes)
    {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QDataStream s(&buffer);
        const bool result = model->loadMIDISetting(nullptr, s);
        lastStatus = s.status();
        return result;
    }

    std::unique_ptr<TVirtualServicePortAccessor> registry;
    ClientIUnknown* context = nullptr;
    std::unique_ptr<TVirtualMIDIPortAccessor> model;
    TPortsChangedSink sink;
    QDataStream::Status lastStatus = QDataStream::Ok;
};

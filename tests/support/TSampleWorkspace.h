#pragma once
// For tests and screen programs that put real components into a Workspace: mapping the
// Workspace's ports onto one device, and a component's own saved data through its
// IPersistStream. Header only; the program links the Workspace model (mwworkspace or mwapp).

#include "CKAVWrapper.h"
#include "ClientIStream.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>

#include <kav/KAVInterfaces.h>

namespace NS_SampleWorkspace {

// One Workspace input and one output on the system ports named `device` (the Workspace's
// other ports leave). False when the system has not exactly one such port each way.
inline bool mapPortsOnto(TVirtualMIDIPortAccessor& ports, const QString& device)
{
    QList<int> selection[2];
    for (int direction : {0, 1}) {
        const QList<QUuid>& sys = ports.sysPorts(direction);
        for (int i = 0; i < sys.size(); ++i)
            if (ports.systemRegistry() && ports.systemRegistry()->friendlyName(sys[i]) == device)
                selection[direction].append(i);
        if (selection[direction].size() != 1)
            return false;
    }
    ports.updateSelectedPorts(nullptr, selection, true, true);
    return ports.wsPorts(0).size() == 1 && ports.wsPorts(1).size() == 1;
}

// What the component saves (empty when it has no IPersistStream or fails).
inline QByteArray componentData(CKAVWrapper* wrapper, bool clearDirty = true)
{
    IPersistStream* persist = wrapper ? wrapper->getPersistStream() : nullptr;
    if (!persist)
        return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ClientIStream* stream = KAVNewObject<ClientIStream>(nullptr, IID_IStream, false);
    stream->setIODevice(buffer);
    const HRESULT hr = persist->Save(stream, clearDirty);
    stream->detachIODevice();
    stream->Release();
    return hr == S_OK ? buffer.data() : QByteArray();
}

// The component's Load of `bytes`.
inline HRESULT loadComponentData(CKAVWrapper* wrapper, const QByteArray& bytes)
{
    IPersistStream* persist = wrapper ? wrapper->getPersistStream() : nullptr;
    if (!persist)
        return E_NOINTERFACE;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ClientIStream* stream = KAVNewObject<ClientIStream>(nullptr, IID_IStream, false);
    stream->setIODevice(buffer);
    const HRESULT hr = persist->Load(stream);
    stream->detachIODevice();
    stream->Release();
    return hr;
}

} // namespace NS_SampleWorkspace

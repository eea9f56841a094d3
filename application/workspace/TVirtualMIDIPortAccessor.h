#pragma once
// The Workspace MIDI ports and their mapping onto the system ports of this computer.
//
// Components never see system ports: a Workspace has its own input and output ports, each
// known by an identity that travels in the Workspace document, and each is mapped onto one
// system port. The inherited port tables hold the Workspace ports whose system port is open
// (Workspace identity -> encoded name of the system port), so the host context object's
// MPGetPorts lists Workspace ports with the platform index and name of the port behind them.
// This object also decides which system ports are open (requestPort / releasePort on the
// host context object).
//
// Direction is 0 for input and 1 for output throughout; positions of system ports are
// positions in sysPorts(direction) (the registry's identities in ascending platform index).
//
// Thread: GUI thread only. The inherited tables change under the host context object's port
// list lock, because components read them (through MPGetPorts) from any thread.
// Ownership: the host context object and the registry are not owned; the window (or the
// Workspace model) owns this object and clears the context's pointer to it before deleting it.
// Users are reached only through the prompt layer (one warning box per updateSelectedPorts).

#include "TMIDIPortAccessor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

class ClientIUnknown;
class QDataStream;
class QWidget;

class TVirtualMIDIPortAccessor : public TMIDIPortAccessor
{
public:
    using TCandidates = QList<QUuid>;
    using TPortMap = QMap<QUuid, TCandidates>;

    // "<[Inp]>" / "<[Out]>": removed from names read back from a document.
    static QString directionMarker(int direction);

    // An empty model over the registry's present ports. Both pointers may be null (a
    // model without ports: nothing is ever opened).
    TVirtualMIDIPortAccessor(ClientIUnknown* hostContext, TMIDIPortAccessor* sysPorts);
    ~TVirtualMIDIPortAccessor() override;

    // m_sysPorts = the registry's identities of each direction. The host application
    // takes them once; a registry that refreshes its list (hot-plug) calls
    // systemPortsChanged instead, which keeps the selection and the Workspace ports.
    void updateSysPorts();
    // The registry's port list changed while running: present ports are read again, the
    // selection is carried over by identity, system ports behind Workspace ports that came
    // back are opened, and the components get the ports-changed message.
    void systemPortsChanged(QWidget* parent);

    // The identity is a present system port of either direction.
    bool isSysPort(const QUuid& id) const;
    bool isSysPort(int direction, const QUuid& id) const;
    // The system port Workspace port `ws` resolves to (see the source for the rules);
    // `it`, when given, receives its mapping entry or the map's end.
    QUuid ws2sysPort(int direction, const QUuid& ws, TPortMap::iterator* it = nullptr);
    QUuid ws2sysPort(int direction, const QUuid& ws) const;
    // "name [names components advised for ws]" when components named the port.
    void appendCompNames2PortName(const QUuid& ws, QString& name) const;

    // For the MIDI ports setup page: the present system ports, their display names (with
    // the component names of the Workspace ports on them) and the selection.
    void sysPortsInfo(int direction, QList<QUuid>& ids, QStringList& names, QList<int>& selected) const;
    // Applies a selection (selection[0] inputs, selection[1] outputs; positions in
    // sysPorts). With editWorkspace, Workspace ports follow the selection. Opens and closes
    // system ports, reports those that cannot be opened in one warning box (parent
    // `parent`), and, when ports were opened or closed or forceUpdate is set, rebuilds the
    // tables and sends the ports-changed message. True when the selection changed.
    bool updateSelectedPorts(QWidget* parent, const QList<int>* selection, bool editWorkspace,
                             bool forceUpdate);
    bool isErrPortOpen() const { return m_errPortOpen; }

    // Saved names of the Workspace ports that resolve to no present system port.
    void unavailablePortNames(int direction, QStringList& names) const;
    // Proposal for re-mapping: mapping[i] is the position in sysPorts for Workspace port i,
    // or -1. sysNames / wsNames, when given, receive the names the dialog shows.
    void remapInfo(bool fromDocument, int direction, QStringList* sysNames, QStringList* wsNames,
                   QList<int>& mapping);
    // Applies mappings[direction] (Workspace port position -> system port position or -1,
    // "Not Assigned": the Workspace port leaves). True when anything changed.
    bool remapPorts(QWidget* parent, const QMap<int, int>* mappings);

    // The Workspace port settings of a document (byte layout in the source).
    void saveMIDISetting(QDataStream& stream);
    // Reads them. True when every Workspace port resolved to a present system port and no
    // two to the same one (the ports are then opened). False otherwise; the settings are
    // kept for re-mapping and no Workspace port is offered to components until then. A
    // damaged section leaves the model as it was and the stream's status not Ok.
    bool loadMIDISetting(QWidget* parent, QDataStream& stream);

    // Read access for dialogs and tests.
    const QList<QUuid>& sysPorts(int direction) const { return m_sysPorts[dir(direction)]; }
    const QList<QUuid>& wsPorts(int direction) const { return m_wsPorts[dir(direction)]; }
    const TPortMap& wsPortMap(int direction) const { return m_wsPortMap[dir(direction)]; }
    const QList<int>& selectedSysPorts(int direction) const { return m_selectedSysPorts[dir(direction)]; }
    TMIDIPortAccessor* systemRegistry() const { return m_registry; }

private:
    static int dir(int direction) { return direction == 0 ? 0 : 1; }
    int sysPosition(int direction, const QUuid& sys) const;
    QString sysDisplayName(const QUuid& sys) const;
    int sysPortNumber(const QUuid& sys) const;
    bool portOpen(int direction, const QUuid& sys) const;
    void removeWsPort(int direction, const QUuid& ws);
    // Inherited tables from the open system ports; then the context drops its lists and
    // every advised sink hears that the ports changed.
    void rebuildTables();
    void clearTables();
    void notifyPortsChanged();

    ClientIUnknown* m_hostContext;
    TMIDIPortAccessor* m_registry;
    QList<QUuid> m_sysPorts[kDirections];
    QList<QUuid> m_wsPorts[kDirections];
    TPortMap m_wsPortMap[kDirections];
    QMap<QUuid, QString> m_wsPortNames[kDirections];
    bool m_errPortOpen = false;
    QList<int> m_selectedSysPorts[kDirections];
};

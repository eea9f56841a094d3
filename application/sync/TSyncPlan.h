#pragma once
// Which components Ravuz Uzuvuv takes and in what order: the candidates with their
// confirmation lines and off-line state, and the synchronization groups. No widgets and
// no questions: the window asks the user and hands the answers back. GUI thread (the
// component calls are quick queries).

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class CKAVWrapper;
struct IMPTotalRecall;

struct TSyncCandidate
{
    CKAVWrapper* wrapper = nullptr;
    QString line;         // confirmation line: the name and the chosen options
    bool offline = false; // the component is in off-line editing mode
};

// The options a component offers and its selection mode and off-line state. A failing
// query (negative result) means on-line with no options; a list is only taken (and freed)
// after success (S_FALSE is a success). Options beyond the last mask bit are dropped with a
// warning naming the component: no bit could stand for them.
struct TSyncOptionInfo
{
    std::int32_t selectionMode = 0;
    QStringList options;
    bool offline = false;
};
TSyncOptionInfo querySyncOptions(const QString& component, IMPTotalRecall* recall);

// The first option (mask 0) and one option per mask bit.
constexpr int kMaxSyncOptions = 1 + 32;

// The bit an option stands for: 0 for the first, then 1, 2, 4, ... (none beyond 32 bits).
std::uint32_t syncOptionBit(int index);

// Whether option `index` is chosen by `mask`: the first one when the mask is 0, any other
// when its bit is set.
bool syncOptionChosen(std::uint32_t mask, int index);

// The mask after the user picked option `index`: the first option clears the mask; with a
// negative selection mode (several at a time) an option toggles its bit, otherwise it
// becomes the only one.
std::uint32_t syncOptionMaskAfterPicking(std::uint32_t mask, int index, std::int32_t selectionMode);

// "name" or "name - options" as the confirmation dialog shows it.
QString syncConfirmationLine(const QString& name, const QStringList& options, std::uint32_t mask,
                             std::int32_t selectionMode);

// `only` when given (whatever its enabled flag), otherwise every wrapper of `workspace`
// (in its order) whose Ravuz Uzuvuv is enabled.
QList<TSyncCandidate> syncCandidates(const QList<CKAVWrapper*>& workspace, CKAVWrapper* only);

// The group key: the complement of the group a component reports (group 0 when it has
// no interface or the query fails). Ascending keys run the highest group first.
std::uint32_t syncGroupKey(CKAVWrapper* wrapper);

// The chosen components split into groups, in the order they run; components keep their
// order within a group. Every group holds at least one component.
QList<QList<CKAVWrapper*>> syncGroups(const QList<CKAVWrapper*>& chosen);

/*
 * Turns Workspace wrappers into a run plan without any widgets. syncCandidates picks the wrappers
 * and uses querySyncOptions for each one's off-line flag and confirmation line, and syncGroups
 * orders the chosen wrappers by the group each reports. The option helpers encode a choice as a
 * 32-bit mask: option 0 means an empty mask, and option i (1 to 32) owns bit i-1.
 */
#include "TSyncPlan.h"

#include "CKAVWrapper.h"
#include "KAVCallGuard.h"

#include <kav/KAVInterfaces.h>

#include <QtGlobal>

#include <cstdlib>
#include <map>

TSyncOptionInfo querySyncOptions(const QString& component, IMPTotalRecall* recall)
{
    TSyncOptionInfo info;
    // Without the interface the defaults stand: on-line, no options, selection mode 0.
    if (!recall)
        return info;
    std::int32_t selectionMode = 0;
    char16_t* list = nullptr;
    std::int32_t offline = 0;
    const HRESULT hr = kavCall(component, "MPGetSyncOptions",
                               [&] { return recall->MPGetSyncOptions(&selectionMode, &list, nullptr, &offline, nullptr); });
    if (FAILED(hr))
        return info; // whatever was left in the out values may be garbage
    info.selectionMode = selectionMode;
    info.offline = offline != 0;
    if (list) {
        // Example: "All;Drums;;Bass" gives three options, because the empty entry is dropped; the
        // buffer is released with std::free after the copy.
        info.options = QString::fromUtf16(list).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        std::free(list);
    }
    // Example: with 40 offered options, the first 33 are kept and a warning names the component.
    if (info.options.size() > kMaxSyncOptions) {
        qWarning("Component \"%s\" offers %lld Ravuz Uzuvuv options; only the first %d can be chosen",
                 qPrintable(component), static_cast<long long>(info.options.size()), kMaxSyncOptions);
        info.options = info.options.mid(0, kMaxSyncOptions);
    }
    return info;
}

std::uint32_t syncOptionBit(int index)
{
    // Example: index 1 gives 1, index 3 gives 4 and index 32 gives 1u<<31; index 0, negative
    // indices and indices of 33 or more give 0.
    if (index <= 0 || index >= kMaxSyncOptions)
        return 0;
    return 1u << (index - 1);
}

bool syncOptionChosen(std::uint32_t mask, int index)
{
    // Option 0 is chosen exactly when no bit is set.
    if (index == 0)
        return mask == 0;
    return (mask & syncOptionBit(index)) != 0;
}

std::uint32_t syncOptionMaskAfterPicking(std::uint32_t mask, int index, std::int32_t selectionMode)
{
    const std::uint32_t bit = syncOptionBit(index);
    if (bit == 0)
        return index == 0 ? 0 : mask; // an option without a bit changes nothing
    // Example: mask 0b101, picking index 2 (bit 0b10): mode -1 toggles it to 0b111, mode 0
    // replaces the mask with 0b10.
    return selectionMode < 0 ? mask ^ bit : bit;
}

QString syncConfirmationLine(const QString& name, const QStringList& options, std::uint32_t mask,
                             std::int32_t selectionMode)
{
    if (options.isEmpty())
        return name;
    QStringList chosen;
    if (mask == 0) {
        chosen << options.first();
    } else {
        // The loop starts at 1 because option 0 is covered by the empty mask; with a non-negative
        // mode only the lowest chosen option is shown.
        for (int i = 1; i < options.size(); ++i) {
            if (syncOptionChosen(mask, i)) {
                chosen << options[i];
                if (selectionMode >= 0)
                    break; // one option at a time
            }
        }
    }
    // A mask naming no offered option would leave a dangling " - ".
    if (chosen.isEmpty())
        return name;
    return name + QStringLiteral(" - ") + chosen.join(QStringLiteral(", "));
}

QList<TSyncCandidate> syncCandidates(const QList<CKAVWrapper*>& workspace, CKAVWrapper* only)
{
    QList<CKAVWrapper*> wrappers;
    // A given component is taken even if its Ravuz Uzuvuv is disabled.
    if (only) {
        wrappers << only;
    } else {
        for (CKAVWrapper* wrapper : workspace)
            if (wrapper && wrapper->recallEnabled())
                wrappers << wrapper;
    }
    QList<TSyncCandidate> candidates;
    for (CKAVWrapper* wrapper : wrappers) {
        const TSyncOptionInfo info = querySyncOptions(wrapper->componentName(), wrapper->totalRecall());
        TSyncCandidate candidate;
        candidate.wrapper = wrapper;
        candidate.offline = info.offline;
        candidate.line = syncConfirmationLine(wrapper->componentName(), info.options, wrapper->optionMask(),
                                              info.selectionMode);
        candidates << candidate;
    }
    return candidates;
}

std::uint32_t syncGroupKey(CKAVWrapper* wrapper)
{
    std::uint32_t group = 0;
    if (IMPTotalRecall* recall = wrapper ? wrapper->totalRecall() : nullptr) {
        std::uint32_t reported = 0;
        if (SUCCEEDED(kavCall(wrapper->componentName(), "MPGetSyncOptions",
                              [&] { return recall->MPGetSyncOptions(nullptr, nullptr, &reported, nullptr, nullptr); })))
            group = reported;
    }
    // The complement makes std::map's ascending order run higher groups first: reported 2 gives
    // 0xFFFFFFFD, which comes before reported 0 at 0xFFFFFFFF.
    return ~group;
}

QList<QList<CKAVWrapper*>> syncGroups(const QList<CKAVWrapper*>& chosen)
{
    // std::map keeps the keys sorted, and appending in input order keeps the order within each
    // group.
    std::map<std::uint32_t, QList<CKAVWrapper*>> byKey;
    for (CKAVWrapper* wrapper : chosen)
        byKey[syncGroupKey(wrapper)] << wrapper;
    QList<QList<CKAVWrapper*>> groups;
    for (auto& entry : byKey)
        groups << entry.second;
    return groups;
}

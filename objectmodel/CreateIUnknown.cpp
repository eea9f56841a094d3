/*
 * Creates a component through its factory and, when the instance offers IMPInstanceSetup, lets it
 * set itself up before it is handed out. Every call into the component goes through kavCall, so an
 * exception counts as a failed call. An instance that refuses set-up, or answers the query without
 * an object, has its reference released, and null is returned.
 */
#include "CreateIUnknown.h"

#include "KAVCallGuard.h"
#include "KAVUuidText.h"
#include "TBundle.h"

#include <QtDebug>

IUnknown* CreateIUnknown(const CFUUIDBytes& typeID, const CFUUIDBytes& factoryID)
{
    IUnknown* instance = TBundle::createInstance(factoryID, typeID);
    if (!instance)
        return nullptr;

    // Named by its factory: the component has no name of its own yet.
    const auto who = [&] { return NS_Utilities::uuidText(factoryID); };
    void* answer = nullptr;
    // The query's HRESULT decides, not the pointer: a failed query means the instance has no
    // set-up step and is returned untouched.
    const HRESULT hr = kavCall(who, "QueryInterface", [&] { return instance->QueryInterface(IID_IMPInstanceSetup, &answer); });
    if (FAILED(hr))
        return instance; // no set-up interface: the instance is used as it is

    auto* setup = static_cast<IMPInstanceSetup*>(answer);
    if (!setup) {
        qWarning("Instance of factory %s answered IMPInstanceSetup without an object; discarded",
                 qPrintable(NS_Utilities::uuidText(factoryID)));
        kavCall(who, "Release", [&] { return instance->Release(); });
        return nullptr;
    }
    const HRESULT setupResult = kavCall(who, "MPInstanceSetup", [&] { return setup->MPInstanceSetup(factoryID, typeID); });
    // The set-up interface's own reference is released before its result is checked, so it is
    // dropped on success and failure alike.
    kavCall(who, "Release", [&] { return setup->Release(); });
    if (FAILED(setupResult)) {
        qWarning("Instance of factory %s refused its set-up (0x%08x); discarded",
                 qPrintable(NS_Utilities::uuidText(factoryID)), static_cast<unsigned>(setupResult));
        kavCall(who, "Release", [&] { return instance->Release(); });
        return nullptr;
    }
    return instance;
}

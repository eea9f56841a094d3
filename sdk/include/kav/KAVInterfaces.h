// KAV plug-in SDK: every interface between host and components (the umbrella header).
//
//   kav/KAVUnknown.h               IUnknown; the thread, state and ownership words of the tags
//   kav/KAVComponentInterfaces.h   what a component implements and the host calls
//   kav/KAVHostInterfaces.h        what the host implements and components call
//   kav/KAVConnectionInterfaces.h  the host's connection points for notifications
#pragma once

#include <kav/KAVComponentInterfaces.h>
#include <kav/KAVConnectionInterfaces.h>
#include <kav/KAVHostInterfaces.h>
#include <kav/KAVUnknown.h>

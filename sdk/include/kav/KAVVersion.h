// KAV plug-in SDK: its version.
//
// The major number changes when something a built plug-in relies on changes (a table, a record
// layout, an ownership rule); the minor number when headers gain something; the patch number
// for comments and fixes. The CMake package KAVSDK carries the same version.
#pragma once

#define KAV_SDK_VERSION_MAJOR 2
#define KAV_SDK_VERSION_MINOR 3
#define KAV_SDK_VERSION_PATCH 0

// One number for comparisons: 0xMMmmpp.
#define KAV_SDK_VERSION \
    ((KAV_SDK_VERSION_MAJOR << 16) | (KAV_SDK_VERSION_MINOR << 8) | KAV_SDK_VERSION_PATCH)

// True when building against this SDK version or a later one, e.g.
// #if KAV_SDK_VERSION_AT_LEAST(2, 2)
#define KAV_SDK_VERSION_AT_LEAST(major, minor) \
    (KAV_SDK_VERSION >= (((major) << 16) | ((minor) << 8)))

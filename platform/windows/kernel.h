#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif

// In this order, or <windows.h> brings in the first version of Winsock.
#include <winsock2.h>

#include <windows.h>

#include <mmsystem.h>
#include <objbase.h>

// The layer is linked statically here.
#define PLATFORM_API

// Before a function that GetProcAddress is to find under its plain name.
#define MODULE_EXPORT extern "C" __declspec(dllexport)

// Everything that a host or a component library needs.
//
// A host loads platform::kKestrumLibrary with LoadLibraryW, has the export "PVDll" fill a
// HostEntryTable, calls InitFrameWork and then asks for interfaces with QueryFramework.
#pragma once

#include "kestrum/addrconfig.h"
#include "kestrum/classtable.h"
#include "kestrum/componentfactory.h"
#include "kestrum/componentlog.h"
#include "kestrum/configcenter.h"
#include "kestrum/entrytable.h"
#include "kestrum/frameunknown.h"
#include "kestrum/logallocator.h"
#include "kestrum/logcenter.h"
#include "kestrum/logging.h"
#include "kestrum/logstream.h"
#include "kestrum/memory.h"
#include "kestrum/monitoragent.h"
#include "kestrum/network.h"
#include "kestrum/notify.h"
#include "kestrum/refptr.h"
#include "kestrum/session.h"
#include "kestrum/timers.h"
#include "kestrum/userdatachecker.h"
#include "platform/kernel.h"
#include "platform/libraryname.h"

// GetProcAddress for an export of a known type, such as HostEntryFunction. Null when it is missing.
template <typename Function>
Function FindExport(HMODULE hModule, const char* pszName) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}

// The interface with that id, which must be T's, or null.
template <typename T>
RefPtr<T> QueryRef(IUnknown& object, const IID& iid) {
    RefPtr<T> pInterface;
    object.QueryInterface(iid, pInterface.ReceiveVoid());
    return pInterface;
}

template <typename T>
RefPtr<T> QueryRef(const HostEntryTable& host, const IID& iid) {
    RefPtr<T> pInterface;
    host.QueryFramework(iid, pInterface.ReceiveVoid());
    return pInterface;
}

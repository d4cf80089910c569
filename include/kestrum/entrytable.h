// What the library and every component library export.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum/classtable.h"
#include "kestrum/componentfactory.h"

inline constexpr uint32_t KESTRUM_ENTRY_VERSION = 0x01000001;

// Listed in the library's class table, but only InitFrameWork creates it.
inline constexpr CLSID CLSID_FrameWorkObject = {
    0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};

// Filled by a component library's PVDll. Null output pointers are allowed.
struct ComponentEntryTable {
    uint32_t dwSize = sizeof(ComponentEntryTable);

    // Gives KESTRUM_ENTRY_VERSION, 1 and 0.
    HRESULT (*GetVersion)(uint32_t* pdwVersion, uint32_t* pdwSecond, uint32_t* pdwThird) = nullptr;
    HRESULT (*GetComponentTable)(const ComponentTemplate** ppTable, int32_t* pnCount) = nullptr;
    // TRUE while an object of the library is alive, so that it must not be unloaded.
    BOOL (*HasObjects)() = nullptr;
    HRESULT(*GetClassObject)
    (const CLSID& clsid, const IID& iid, IUnknown* pOuter, IComponentFactory* pFactory,
     void** ppv) = nullptr;
};

// Filled by the library's PVDll; it begins like a ComponentEntryTable. InitFrameWork and
// ReleaseFrameWork must not overlap any other use of the framework.
struct HostEntryTable {
    uint32_t dwSize = sizeof(HostEntryTable);

    decltype(ComponentEntryTable::GetVersion) GetVersion = nullptr;
    decltype(ComponentEntryTable::GetComponentTable) GetComponentTable = nullptr;
    decltype(ComponentEntryTable::HasObjects) HasObjects = nullptr;
    decltype(ComponentEntryTable::GetClassObject) GetClassObject = nullptr;

    // Creates and starts the one framework object. Until ReleaseFrameWork, which is needed after a
    // failure too, further calls change nothing and repeat the result.
    //   pszComponentDirs  folders with component libraries, separated by ";"; may be empty
    //   pszLogDir         null or empty for "log" beside the executable
    //   pszFilter         texts separated by ";", one of which a library's file name must contain;
    //                     null accepts all
    //   nKeepDays         how long logs are kept; 0 for 30 days on a server and 7 on a client
    HRESULT(*InitFrameWork)
    (BOOL bRunServer, const wchar_t* pszComponentDirs, const wchar_t* pszLogDir,
     const char* pszFilter, int32_t nKeepDays) = nullptr;
    // Stops every thread and ends the framework object, whatever references are left. Interfaces,
    // components, buffers, timers and events must have been given back before.
    HRESULT (*ReleaseFrameWork)() = nullptr;
    // E_UNEXPECTED while there is no framework object.
    HRESULT (*QueryFramework)(const IID& iid, void** ppv) = nullptr;
};

static_assert(sizeof(void*) != 4 || sizeof(ComponentEntryTable) == 20);
static_assert(sizeof(void*) != 4 || sizeof(HostEntryTable) == 32);

// The export "PVDll". E_POINTER for a null table, E_FAIL for one whose size word is wrong.
using HostEntryFunction = HRESULT (*)(HostEntryTable* pTable);
using ComponentEntryFunction = HRESULT (*)(ComponentEntryTable* pTable);

// The library's own memory and text functions, for component libraries with another runtime.
class IHostStdLibFuncs {
public:
    virtual void* Malloc(size_t nSize) = 0;
    virtual void Free(void* pMemory) = 0;
    // Nothing is copied when either pointer is null.
    virtual void* Memcpy(void* pDest, const void* pSource, size_t nCount) = 0;
    virtual void* Memmove(void* pDest, const void* pSource, size_t nCount) = 0;
    // 0 for null.
    virtual size_t Strlen(const char* pszText) = 0;
    // -1, 0 or 1. Neither text may be null.
    virtual int Strcmp(const char* pszLeft, const char* pszRight) = 0;

protected:
    ~IHostStdLibFuncs() = default;
};

// The export "FwGetHostStdLibImpl".
using HostStdLibFunction = IHostStdLibFuncs* (*)();

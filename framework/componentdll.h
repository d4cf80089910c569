#pragma once

#include <string>
#include <vector>

#include "baselib/wdynamiclibrary.h"
#include "kestrum/entrytable.h"

// One class of a component library.
struct ComponentRecord {
    CLSID classId;
    GUID category;
};

// One component library, which is freed with it. Not thread-safe.
struct ComponentDll {
    // Classes that were registered through a bare entry function have no file to load.
    bool NeedsLoading() const { return !path.empty() && !library.IsLoaded(); }

    // Has the function fill the entry table. False when it fails or leaves out a function that the
    // framework calls.
    bool ReadEntryTable(ComponentEntryFunction pfnEntry);

    // Needs the entry table.
    uint32_t ReadVersion() const;

    bool HasClass(const CLSID& clsid) const;

    VIDIZAVO::WDynamicLibrary library;
    std::wstring path;
    ComponentEntryTable entryTable;
    std::vector<ComponentRecord> records;  // in the order of the class table
};

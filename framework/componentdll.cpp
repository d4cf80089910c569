#include "framework/componentdll.h"

#include <algorithm>

bool ComponentDll::ReadEntryTable(ComponentEntryFunction pfnEntry) {
    entryTable = {};
    return pfnEntry && SUCCEEDED(pfnEntry(&entryTable)) && entryTable.GetVersion &&
           entryTable.GetComponentTable && entryTable.GetClassObject;
}

uint32_t ComponentDll::ReadVersion() const {
    uint32_t dwVersion = 0;
    uint32_t dwSecond = 0;
    uint32_t dwThird = 0;
    entryTable.GetVersion(&dwVersion, &dwSecond, &dwThird);
    return dwVersion;
}

bool ComponentDll::HasClass(const CLSID& clsid) const {
    return std::ranges::any_of(
        records, [&](const ComponentRecord& record) { return record.classId == clsid; });
}

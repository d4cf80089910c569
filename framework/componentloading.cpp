// The framework object's loading of component libraries: scanning folders, checking each library
// and reading its class table.
#include "framework/frameworkobject.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "baselib/folderutil.h"
#include "baselib/moduleutil.h"
#include "framework/directoryscope.h"
#include "framework/frameworklog.h"
#include "platform/path.h"

using VIDIZAVO::WAutoLock;

namespace {

// Fills the entry table of a library that is loaded, and logs what is wrong with it.
bool CheckComponentDll(ComponentDll& dll) {
    const wchar_t* pszPath = dll.path.c_str();
    const auto pfnEntry = reinterpret_cast<ComponentEntryFunction>(dll.library.GetProc("PVDll"));
    if (!pfnEntry) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,GetFunction failed,DllPath:%s.\n", pszPath);
        return false;
    }
    if (!dll.ReadEntryTable(pfnEntry)) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,Call function failed,DllPath:%s.\n", pszPath);
        return false;
    }
    if (const uint32_t dwVersion = dll.ReadVersion(); dwVersion != KESTRUM_ENTRY_VERSION) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,Version mismatch,DllPath:%s,Version:%u.\n", pszPath,
                      dwVersion);
        return false;
    }
    return true;
}

}  // namespace

void CFrameWorkObject::SetComponentFilter(const char* pszFilter, const char* pszSeparator) {
    m_filter.Add(pszFilter, pszSeparator);
}

void CFrameWorkObject::LoadComponents(const wchar_t* pszFolder) {
    FRAMEWORK_LOG(L"LoadComponents,ComponentPath:%s.\n", pszFolder);
    // Absolute, or a relative folder would be looked for inside itself.
    const std::wstring folder = platform::WithSeparator(
        pszFolder ? platform::AbsolutePath(pszFolder) : VIDIZAVO::GetModuleFolder(nullptr));
    if (folder.empty()) return;

    // The libraries may need others that lie beside them.
    const DirectoryScope scope(folder);
    const std::wstring pattern = std::wstring(L"*") + platform::kLibrarySuffix;
    for (const VIDIZAVO::FolderEntry& entry : VIDIZAVO::ListFolder(folder, pattern)) {
        const std::wstring path = folder + entry.name;
        for (size_t nTries = m_filter.CountMatches(entry.name); nTries > 0; --nTries) {
            FRAMEWORK_LOG(L"Start To TryLoadComponentDll,DllPath:%s.\n", path.c_str());
            TryLoadComponentDll(path.c_str());
            FRAMEWORK_LOG(L"End To TryLoadComponentDll,DllPath:%s.\n", path.c_str());
        }
    }
}

void CFrameWorkObject::TryLoadComponentDll(const wchar_t* pszPath) {
    if (!pszPath) return;
    FRAMEWORK_LOG(L"TryLoadComponentDll,ComponentDll:%s.\n", pszPath);
    std::unique_ptr<ComponentDll> pDll(new (std::nothrow) ComponentDll);
    if (!pDll) return;
    pDll->path = pszPath;
    if (!LoadComponentDll(pDll.get()) || !RegisterComponents(pDll.get())) return;
    FRAMEWORK_LOG(L"TryLoadComponentDll Successed,DllPath:%s.\n", pszPath);
    AppendComponentDll(std::move(pDll));
}

void CFrameWorkObject::AddComponentEntry(ComponentEntryFunction pfnEntry) {
    std::unique_ptr<ComponentDll> pDll(new (std::nothrow) ComponentDll);
    if (!pDll) {
        FRAMEWORK_LOG("Alloc ComponentDllObject failed.\n");
        return;
    }
    if (!pDll->ReadEntryTable(pfnEntry)) {
        FRAMEWORK_LOG("TryLoadComponentDll,Call function failed.\n");
        return;
    }
    if (const uint32_t dwVersion = pDll->ReadVersion(); dwVersion != KESTRUM_ENTRY_VERSION) {
        FRAMEWORK_LOG("TryLoadComponentDll,Version mismatch,Version:%u.\n", dwVersion);
        return;
    }
    if (RegisterComponents(pDll.get())) AppendComponentDll(std::move(pDll));
}

BOOL CFrameWorkObject::LoadComponentDll(ComponentDll* pDll) {
    if (!pDll->NeedsLoading()) return TRUE;
    if (!pDll->library.Load(pDll->path.c_str())) {
        // Before the log statement, whose own calls may change it.
        const DWORD dwError = GetLastError();
        FRAMEWORK_LOG(L"Load Library failed, DllPath:%s,Error:%d.\n", pDll->path.c_str(), dwError);
        return FALSE;
    }
    if (CheckComponentDll(*pDll)) return TRUE;
    pDll->library.Free();
    return FALSE;
}

BOOL CFrameWorkObject::RegisterComponents(ComponentDll* pDll) {
    const ComponentTemplate* pTable = nullptr;
    int32_t nCount = 0;
    if (!pDll || FAILED(pDll->entryTable.GetComponentTable(&pTable, &nCount))) return FALSE;
    for (int32_t i = 0; pTable && i < nCount; ++i) {
        const ComponentTemplate& entry = pTable[i];
        if (!entry.pClassId) continue;
        pDll->records.push_back({*entry.pClassId, entry.pCategory ? *entry.pCategory : GUID{}});
    }
    return TRUE;
}

void CFrameWorkObject::AppendComponentDll(std::unique_ptr<ComponentDll> pDll) {
    WAutoLock lock(&m_dllLock);
    m_dlls.push_back(std::move(pDll));
}

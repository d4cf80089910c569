#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <iterator>

#include "platform/linux/files.h"
#include "platform/linux/handles.h"
#include "platform/linux/nativefile.h"
#include "platform/linux/timesource.h"
#include "platform/path.h"

using namespace platform;

namespace {

FILETIME ToFileTime(const statx_timestamp& time) {
    const auto fraction = std::chrono::floor<FileTimeUnits>(std::chrono::nanoseconds(time.tv_nsec));
    return FileTimeAt(std::chrono::seconds(time.tv_sec) + fraction);
}

bool IsHidden(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.starts_with('.') && name != "." && name != "..";
}

DWORD KindOf(int fdFolder, const char* pszPath, mode_t mode) {
    if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(mode)) {
        return FILE_ATTRIBUTE_ARCHIVE | (mode & S_IWUSR ? 0 : FILE_ATTRIBUTE_READONLY);
    }
    if (!S_ISLNK(mode)) return FILE_ATTRIBUTE_SYSTEM;
    struct stat target;
    const bool bFolder = fstatat(fdFolder, pszPath, &target, 0) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT |
           (bFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
}

// Fills in everything but the name.
template <typename Data>
bool Describe(int fdFolder, const char* pszPath, Data& data, int nFlags = AT_SYMLINK_NOFOLLOW) {
    struct statx status = {};
    const unsigned nWanted = STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_BTIME;
    if (statx(fdFolder, pszPath, nFlags, nWanted, &status) != 0) return false;
    data.dwFileAttributes = KindOf(fdFolder, pszPath, status.stx_mode) |
                            (IsHidden(pszPath) ? FILE_ATTRIBUTE_HIDDEN : 0);
    const bool bBirthKnown = (status.stx_mask & STATX_BTIME) && status.stx_btime.tv_sec != 0;
    data.ftCreationTime = ToFileTime(bBirthKnown ? status.stx_btime : status.stx_mtime);
    data.ftLastWriteTime = ToFileTime(status.stx_mtime);
    return true;
}

// Not fnmatch, to which brackets mean something and which follows the locale.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    size_t nPattern = 0;
    size_t nName = 0;
    size_t nAfterStar = 0;  // 0 until a star is met.
    size_t nStarEnd = 0;    // Where the text that the last star stands for ends.
    while (nName < name.size()) {
        const wchar_t ch = nPattern < pattern.size() ? pattern[nPattern] : L'\0';
        if (ch == L'*') {
            nAfterStar = ++nPattern;
            nStarEnd = nName;
        } else if (ch == L'?' || ch == name[nName]) {
            ++nPattern;
            ++nName;
        } else if (nAfterStar != 0) {
            nPattern = nAfterStar;
            nName = ++nStarEnd;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of(L'*', nPattern) == std::wstring_view::npos;
}

class Listing final : public KernelObject {
public:
    Listing(DIR* pFolder, std::wstring_view pattern)
        : m_pFolder(pFolder), m_pattern(pattern == L"*.*" ? L"*" : pattern) {}
    ~Listing() override { closedir(m_pFolder); }

    bool ClosesWithCloseHandle() const override { return false; }

    BOOL Next(WIN32_FIND_DATAW& data, DWORD dwErrorAtEnd) {
        for (;;) {
            errno = 0;
            const dirent* pEntry = readdir(m_pFolder);
            if (!pEntry) return errno == 0 ? Fail(dwErrorAtEnd) : FailFromErrno();
            const std::wstring name = FromNativePath(pEntry->d_name);
            // An entry that has gone since it was read is passed over.
            if (Matches(m_pattern, name) && Describe(dirfd(m_pFolder), pEntry->d_name, data)) {
                data.cFileName[name.copy(data.cFileName, std::size(data.cFileName) - 1)] = L'\0';
                return TRUE;
            }
        }
    }

private:
    DIR* const m_pFolder;
    const std::wstring m_pattern;
};

}  // namespace

DWORD GetFileAttributesW(const wchar_t* pszPath) {
    const std::string path = ToNativePath(pszPath);
    WIN32_FIND_DATAW data;
    if (Describe(AT_FDCWD, path.c_str(), data)) return data.dwFileAttributes;
    FailFromErrno(path);
    return INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(const wchar_t* pszPath, GET_FILEEX_INFO_LEVELS,
                          WIN32_FILE_ATTRIBUTE_DATA* pData) {
    const std::string path = ToNativePath(pszPath);
    return Describe(AT_FDCWD, path.c_str(), *pData, 0) ? TRUE : FailFromErrno(path);
}

HANDLE FindFirstFileW(const wchar_t* pszPattern, WIN32_FIND_DATAW* pData) {
    if (!pszPattern) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    const std::string folder = ToNativePath((std::wstring(FolderOf(pszPattern)) + L'.').c_str());
    DIR* pFolder = opendir(folder.c_str());
    if (!pFolder) {
        FailFromErrno(folder);
        return INVALID_HANDLE_VALUE;
    }
    auto pListing = std::make_unique<Listing>(pFolder, FileNameOf(pszPattern));
    if (!pListing->Next(*pData, ERROR_FILE_NOT_FOUND)) return INVALID_HANDLE_VALUE;
    HANDLE hFind = AddHandle(std::move(pListing));
    return hFind ? hFind : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData) {
    const ObjectRef<Listing> listing(hFind);
    return listing && listing->Next(*pData, ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE hFind) {
    const ObjectRef<Listing> listing(hFind);
    return listing && RemoveHandle(hFind);
}

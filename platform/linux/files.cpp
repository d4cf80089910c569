#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/handles.h"
#include "platform/linux/nativefile.h"

using namespace platform;

namespace {

class File final : public KernelObject {
public:
    explicit File(int fd) : m_fd(fd) {}
    ~File() override { close(m_fd); }

    int Descriptor() const { return m_fd; }

private:
    const int m_fd;
};

bool HasAttributes(const wchar_t* pszPath, DWORD dwWanted) {
    const DWORD dwAttributes = GetFileAttributesW(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & dwWanted) == dwWanted;
}

}  // namespace

HANDLE CreateFileW(const wchar_t* pszPath, DWORD dwAccess, DWORD, SECURITY_ATTRIBUTES*,
                   DWORD dwDisposition, DWORD, HANDLE) {
    if (dwAccess != GENERIC_WRITE ||
        (dwDisposition != CREATE_NEW && dwDisposition != CREATE_ALWAYS)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    const std::string path = ToNativePath(pszPath);
    const int nIfTaken = dwDisposition == CREATE_NEW ? O_EXCL : O_TRUNC;
    const int fd = TEMP_FAILURE_RETRY(
        open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | nIfTaken, DEFFILEMODE));
    if (fd < 0) {
        errno == EEXIST ? Fail(ERROR_FILE_EXISTS) : FailFromErrno(path);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE hFile = AddHandle(std::make_unique<File>(fd));
    return hFile ? hFile : INVALID_HANDLE_VALUE;
}

BOOL WriteFile(HANDLE hFile, const void* pData, DWORD dwSize, DWORD* pdwWritten, OVERLAPPED*) {
    *pdwWritten = 0;
    const ObjectRef<File> file(hFile);
    if (!file) return FALSE;
    *pdwWritten = WriteAll(file->Descriptor(), {static_cast<const char*>(pData), dwSize});
    return *pdwWritten == dwSize ? TRUE : FailFromErrno();
}

BOOL FlushFileBuffers(HANDLE hFile) {
    const ObjectRef<File> file(hFile);
    if (!file) return FALSE;
    return fdatasync(file->Descriptor()) == 0 ? TRUE : FailFromErrno();
}

BOOL DeleteFileW(const wchar_t* pszPath) {
    if (HasAttributes(pszPath, FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
    const std::string path = ToNativePath(pszPath);
    return unlink(path.c_str()) == 0 ? TRUE : FailFromErrno(path);
}

BOOL MoveFileW(const wchar_t* pszFrom, const wchar_t* pszTo) {
    const std::string from = ToNativePath(pszFrom);
    const std::string to = ToNativePath(pszTo);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EINVAL && errno != ENOSYS) return FailFromErrno(from);

    // Some file systems, NFS among them, cannot test and rename in one step.
    if (GetFileAttributesW(pszTo) != INVALID_FILE_ATTRIBUTES) return Fail(ERROR_ALREADY_EXISTS);
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : FailFromErrno(from);
}

BOOL CreateDirectoryW(const wchar_t* pszPath, SECURITY_ATTRIBUTES*) {
    const std::string path = ToNativePath(pszPath);
    return mkdir(path.c_str(), ACCESSPERMS) == 0 ? TRUE : FailFromErrno(path);
}

BOOL RemoveDirectoryW(const wchar_t* pszPath) {
    if (HasAttributes(pszPath, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        return DeleteFileW(pszPath);
    }
    const std::string path = ToNativePath(pszPath);
    return rmdir(path.c_str()) == 0 ? TRUE : FailFromErrno(path);
}

BOOL SetCurrentDirectoryW(const wchar_t* pszPath) {
    const std::string path = ToNativePath(pszPath);
    return chdir(path.c_str()) == 0 ? TRUE : FailFromErrno(path);
}

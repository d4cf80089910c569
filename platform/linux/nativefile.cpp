#include "platform/linux/nativefile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/linux/handles.h"
#include "platform/linux/utf8.h"

namespace platform {
namespace {

// An escaped byte is this plus its value.
constexpr wchar_t kEscapeBase = 0xDC00;

bool IsEscapedByte(wchar_t ch) {
    return ch == kEscapeBase + '\\' ||
           (ch > kEscapeBase + SCHAR_MAX && ch <= kEscapeBase + UCHAR_MAX);
}

bool HasMissingFolder(const std::string& path) {
    const size_t nLast = path.rfind('/');
    return nLast != std::string::npos && access(path.substr(0, nLast + 1).c_str(), F_OK) != 0;
}

DWORD ErrorFromErrno(int nErrno, const std::string& path) {
    switch (nErrno) {
        case ENOENT:
            return HasMissingFolder(path) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EISDIR:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EDQUOT:
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace

std::string ToNativePath(const wchar_t* pszPath) {
    std::string path;
    for (const wchar_t ch : std::wstring_view(pszPath ? pszPath : L"")) {
        if (IsEscapedByte(ch)) {
            path += static_cast<char>(ch - kEscapeBase);
        } else {
            AppendUtf8(path, ch == L'\\' ? L'/' : ch);
        }
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::wstring FromNativePath(std::string_view path) {
    std::wstring result;
    while (!path.empty()) {
        const wchar_t chEscaped = kEscapeBase + static_cast<uint8_t>(path.front());
        const wchar_t ch = TakeUtf8(path).value_or(chEscaped);
        result += ch == L'\\' ? chEscaped : ch;
    }
    return result;
}

BOOL FailFromErrno(const std::string& path) {
    return Fail(ErrorFromErrno(errno, path));
}

size_t WriteAll(int fd, std::string_view bytes) {
    size_t nDone = 0;
    while (nDone < bytes.size()) {
        const ssize_t nWritten = write(fd, bytes.data() + nDone, bytes.size() - nDone);
        if (nWritten > 0) {
            nDone += nWritten;
        } else if (nWritten == 0 || errno != EINTR) {
            break;
        }
    }
    return nDone;
}

}  // namespace platform

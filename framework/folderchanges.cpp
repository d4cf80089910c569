#include "framework/folderchanges.h"

#include <array>
#include <bit>
#include <utility>

#include "platform/text.h"

namespace {

constexpr DWORD kRetryMs = 100;

void DropMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace

std::optional<FileStamp> ReadFileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(platform::AnsiToWide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    return FileStamp{std::bit_cast<uint64_t>(data.ftCreationTime),
                     std::bit_cast<uint64_t>(data.ftLastWriteTime)};
}

FolderChanges::FolderChanges(const std::string& folder)
    : m_hChange(FindFirstChangeNotificationW(platform::AnsiToWide(folder).c_str(), FALSE,
                                             FILE_NOTIFY_CHANGE_LAST_WRITE)) {}

FolderChanges::~FolderChanges() {
    Close();
}

void FolderChanges::Close() {
    if (IsWatching()) FindCloseChangeNotification(std::exchange(m_hChange, INVALID_HANDLE_VALUE));
}

bool FolderChanges::Await(HANDLE hStop) {
    const std::array<HANDLE, 2> handles = {hStop, m_hChange};
    constexpr auto kHandleCount = static_cast<DWORD>(std::tuple_size_v<decltype(handles)>);
    constexpr DWORD kStopped = WAIT_OBJECT_0;
    constexpr DWORD kChanged = WAIT_OBJECT_0 + 1;
    // The wait reports a message for the thread as one past the last handle.
    constexpr DWORD kMessageQueued = WAIT_OBJECT_0 + kHandleCount;
    while (IsWatching()) {
        switch (
            MsgWaitForMultipleObjects(kHandleCount, handles.data(), FALSE, INFINITE, QS_ALLINPUT)) {
            case kStopped:
                return false;
            case kChanged:
                // Before the caller looks at the files, so that no write falls in between. Without
                // it the handle would stay signalled for good.
                if (!FindNextChangeNotification(m_hChange)) Close();
                return true;
            case kMessageQueued:
                DropMessages();
                break;
            default:
                // The process is short of descriptors, which may pass.
                if (WaitForSingleObject(hStop, kRetryMs) != WAIT_TIMEOUT) return false;
        }
    }
    return false;
}

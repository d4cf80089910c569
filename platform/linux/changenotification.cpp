#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/linux/files.h"
#include "platform/linux/nativefile.h"
#include "platform/linux/pollsource.h"
#include "platform/linux/sync.h"
#include "platform/linux/waitable.h"

using namespace platform;

namespace {

// A new time alone is a change of attributes; an editor's new version is moved in.
constexpr uint32_t kWriteEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_MOVED_TO;

// An inotify descriptor and its event. While the event is set, changes queue up in the kernel.
class FolderSource final : public PollSource {
public:
    explicit FolderSource(int fd)
        : PollSource(fd), m_hEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    HANDLE GetEvent() const { return m_hEvent; }

    bool Watch(const std::string& folder) {
        const std::lock_guard lock(m_lock);
        if (inotify_add_watch(Descriptor(), folder.c_str(), kWriteEvents | IN_ONLYDIR) < 0) {
            return FailFromErrno(folder);
        }
        return Attach(m_hEvent);
    }

    void Next() {
        const std::lock_guard lock(m_lock);
        ResetEvent(m_hEvent);
        m_bArmed = true;
        Rearm();
    }

    void Close() {
        const std::lock_guard lock(m_lock);
        Detach();
        close(Descriptor());
        RemoveHandle(m_hEvent);
    }

private:
    uint32_t Interest() const override { return m_bArmed ? uint32_t{EPOLLIN} : 0; }

    Verdict OnReady(uint32_t) override {
        // Only what is queued now, or a busy writer could keep this thread here.
        int nQueued = 0;
        if (ioctl(Descriptor(), FIONREAD, &nQueued) != 0 || nQueued == 0) return Verdict::kQuiet;
        std::array<char, PATH_MAX> discarded;
        while (nQueued > 0) {
            const ssize_t nRead = read(Descriptor(), discarded.data(), discarded.size());
            if (nRead <= 0) break;
            nQueued -= static_cast<int>(nRead);
        }
        m_bArmed = false;
        return Verdict::kSignal;
    }

    HANDLE m_hEvent;       // Constant.
    bool m_bArmed = true;  // Guarded by m_lock.
};

class ChangeNotification final : public KernelObject {
public:
    explicit ChangeNotification(int fd)
        : m_pSource(std::make_shared<FolderSource>(fd)), m_event(m_pSource->GetEvent()) {}
    ~ChangeNotification() override { m_pSource->Close(); }

    Waitable* AsWaitable() override { return m_event.Get()->AsWaitable(); }
    bool ClosesWithCloseHandle() const override { return false; }

    FolderSource& Source() const { return *m_pSource; }

private:
    const std::shared_ptr<FolderSource> m_pSource;
    const AnyObjectRef m_event;
};

}  // namespace

HANDLE FindFirstChangeNotificationW(const wchar_t* pszFolder, BOOL bSubFolders, DWORD dwFilter) {
    if (bSubFolders || dwFilter != FILE_NOTIFY_CHANGE_LAST_WRITE) {
        return Fail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE);
    }
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    auto pNotification = std::make_unique<ChangeNotification>(fd);
    if (!pNotification->Source().Watch(ToNativePath(pszFolder))) return INVALID_HANDLE_VALUE;
    HANDLE hChange = AddHandle(std::move(pNotification));
    return hChange ? hChange : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE hChange) {
    const ObjectRef<ChangeNotification> notification(hChange);
    if (!notification) return FALSE;
    notification->Source().Next();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChange) {
    const ObjectRef<ChangeNotification> notification(hChange);
    return notification && RemoveHandle(hChange);
}

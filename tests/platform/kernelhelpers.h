#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/kernel.h"
#include "tests/support/wait.h"

namespace test {

// Closes its handle and converts to it.
class Handle {
public:
    explicit Handle(HANDLE hObject) : m_hObject(hObject) { EXPECT_NE(hObject, nullptr); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { EXPECT_TRUE(CloseHandle(m_hObject)); }

    operator HANDLE() const { return m_hObject; }

private:
    HANDLE m_hObject;
};

inline Handle AutoEvent() {
    return Handle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

inline Handle ManualEvent() {
    return Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// These two take the signal, as any wait does.
inline bool IsSignalled(HANDLE hObject) {
    return WaitForSingleObject(hObject, 0) == WAIT_OBJECT_0;
}

inline bool BecomesSignalled(HANDLE hObject) {
    return WaitForSingleObject(hObject, kPatienceMs) == WAIT_OBJECT_0;
}

// Runs a function on a thread of CreateThread's, and waits for it at the end of the scope.
class Thread {
public:
    explicit Thread(std::function<DWORD()> body)
        : m_body(std::move(body)), m_handle(CreateThread(nullptr, 0, Run, this, 0, &m_dwId)) {}
    ~Thread() { WaitForSingleObject(m_handle, INFINITE); }

    operator HANDLE() const { return m_handle; }
    DWORD Id() const { return m_dwId; }

    // What the function returns, or STILL_ACTIVE when it does not.
    DWORD Result() const {
        BecomesSignalled(m_handle);
        DWORD dwResult = 0;
        EXPECT_TRUE(GetExitCodeThread(m_handle, &dwResult));
        return dwResult;
    }

private:
    static DWORD WINAPI Run(void* pThread) { return static_cast<Thread*>(pThread)->m_body(); }

    std::function<DWORD()> m_body;
    DWORD m_dwId = 0;
    Handle m_handle;
};

// The last error of a call that returned zero, ERROR_SUCCESS for any other.
template <typename Result>
DWORD ErrorOf(Result result) {
    return result ? ERROR_SUCCESS : GetLastError();
}

}  // namespace test

// The built library, used as a host uses it. A program that includes this links
// kestrum_test_framework, which also has the library built first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>

#include "kestrum/kestrum.h"
#include "tests/support/logcapture.h"

namespace test {

std::filesystem::path FrameworkLibraryPath();

// The name of the framework's own logger, which is the library's.
std::string FrameworkLoggerName();

// Every log file under the folder, joined. A client's files are scrambled, and a file is complete
// only once its logger has ended.
std::string ReadLogs(const std::filesystem::path& folder = "log");

// The library, loaded but not started. The constructor throws when it cannot be had.
class FrameworkLibrary {
public:
    FrameworkLibrary();
    // Releases a framework that still runs, and fails the test when objects outlive it.
    ~FrameworkLibrary();

    FrameworkLibrary(const FrameworkLibrary&) = delete;
    FrameworkLibrary& operator=(const FrameworkLibrary&) = delete;

    const HostEntryTable& Entry() const { return m_entry; }

    template <typename Function>
    Function Export(const char* pszName) const {
        return FindExport<Function>(m_hModule, pszName);
    }

    // Null when the id is not answered.
    template <typename T>
    RefPtr<T> Query(const IID& iid) const {
        return QueryRef<T>(m_entry, iid);
    }

    // Collects the lines of the named logger from now on, those of the shutdown included. Needs a
    // running framework. The capture lasts as long as this object.
    const LogCapture& CaptureLog(const std::string& loggerName = FrameworkLoggerName());

private:
    const HMODULE m_hModule;
    HostEntryTable m_entry;
    std::list<LogCapture> m_captures;
};

// The arguments of InitFrameWork.
struct FrameworkOptions {
    bool bServer = true;
    const wchar_t* pszComponentDirs = L"";
    const wchar_t* pszLogDir = L"log";
    const char* pszFilter = nullptr;
    int32_t nKeepDays = 0;
};

// The library, running; the constructor throws when start-up fails. There can be one at a time, and
// it must outlive whatever is taken from it.
class Framework : public FrameworkLibrary {
public:
    explicit Framework(const FrameworkOptions& options = {});
};

}  // namespace test

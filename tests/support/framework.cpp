#include "tests/support/framework.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kestrum/logcenter.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

namespace test {

std::filesystem::path FrameworkLibraryPath() {
    return BinDir() / KESTRUM_LIBRARY_NAME;
}

std::string FrameworkLoggerName() {
    return FrameworkLibraryPath().stem().string();
}

std::string ReadLogs(const std::filesystem::path& folder) {
    return ReadFilesUnder(folder);
}

FrameworkLibrary::FrameworkLibrary()
    : m_hModule(LoadLibraryW(FrameworkLibraryPath().make_preferred().wstring().c_str())) {
    if (!m_hModule) throw std::runtime_error("Cannot load " + FrameworkLibraryPath().string());
    const auto pfnEntry = Export<HostEntryFunction>("PVDll");
    if (!pfnEntry || FAILED(pfnEntry(&m_entry))) {
        FreeLibrary(m_hModule);
        throw std::runtime_error("The library gives no entry table");
    }
}

FrameworkLibrary::~FrameworkLibrary() {
    m_entry.ReleaseFrameWork();
    EXPECT_FALSE(m_entry.HasObjects());
    FreeLibrary(m_hModule);
}

const LogCapture& FrameworkLibrary::CaptureLog(const std::string& loggerName) {
    LogCapture& capture = m_captures.emplace_back();
    const auto pLogCenter = Query<ILogCenter>(IID_ILogCenter);
    EXPECT_TRUE(pLogCenter && SUCCEEDED(pLogCenter->AddLogWriter(loggerName.c_str(), &capture)));
    return capture;
}

Framework::Framework(const FrameworkOptions& options) {
    const HRESULT hr =
        Entry().InitFrameWork(options.bServer, options.pszComponentDirs, options.pszLogDir,
                              options.pszFilter, options.nKeepDays);
    if (FAILED(hr)) throw std::runtime_error("InitFrameWork gave " + std::to_string(hr));
}

}  // namespace test

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/frameunknown.h"
#include "kestrum/logallocator.h"

class CLogControl;
class WLogger;

// Hands out loggers that live as long as it does, and removes their expired folders every hour.
//
// Start, StopWatching and Stop belong to the owner, one at a time. The allocator's lock comes
// before the log control's and a logger's.
class WLogAllocator final : public IWLogAllocator,
                            public FRAMEWORKSDK::CFrameUnknown,
                            public VIDIZAVO::WThread {
public:
    using LevelSetter = uint32_t (*)(int nLevel);

    // The setter is given the level of "Network" while no logger has that name.
    explicit WLogAllocator(IUnknown* pOuter, LevelSetter pfnSetNetworkLevel = nullptr);
    ~WLogAllocator() override;

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    // For the loggers created from now on. Null changes nothing; empty is the default folder.
    // Call it before Start, which has the folder swept at once.
    void SetLogDir(const wchar_t* pszFolder);

    // Reads and watches "LogConfig.xml" beside the executable, if it is there and may be written.
    void Start(BOOL bServer, int32_t nKeepDays);

    // Ends the thread that watches the file. It writes to the framework's logger, so call this
    // before that is closed. The levels that were read stay.
    void StopWatching();

    // Ends both threads. The loggers keep working.
    void Stop();

    HRESULT CreateLoggerDefault(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput,
                                IWLog** ppLog) override;
    HRESULT CreateLogger(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput, BOOL bScramble,
                         IWLog** ppLog) override;
    HRESULT SetLogKeepDays(int32_t nDays) override;
    HRESULT SetLogLevelByName(const wchar_t* pszName, int32_t nLevel) override;

    // What the file gives for exactly this name.
    std::optional<int32_t> GetConfiguredLevel(const wchar_t* pszName);
    bool HasLogControl();

private:
    DWORD ThreadProc() override;
    void RemoveExpiredFolders();
    std::wstring RootFolder();

    const LevelSetter m_pfnSetNetworkLevel;
    std::atomic<bool> m_bServer = false;
    std::atomic<int32_t> m_nKeepDays = 0;

    VIDIZAVO::WLock m_lock;
    std::map<std::wstring, std::unique_ptr<WLogger>, std::less<>> m_loggers;  // Guarded by m_lock.
    std::wstring m_folder;                                                    // Guarded by m_lock.
    // Guarded by m_lock. Only the owner changes it, and so may read it without.
    std::unique_ptr<CLogControl> m_pControl;
};

// No exception may reach a host, wherever memory runs out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "framework/configcenter.h"
#include "framework/wlogallocator.h"
#include "kestrum/componentlog.h"
#include "kestrum/logcenter.h"
#include "kestrum/refptr.h"

namespace {

constexpr int kUnlimited = -1;

// How many more allocations of this thread succeed.
thread_local int t_nAllocationsLeft = kUnlimited;

void* Allocate(size_t nSize) {
    if (t_nAllocationsLeft == 0) return nullptr;
    if (t_nAllocationsLeft > 0) --t_nAllocationsLeft;
    return std::malloc(nSize == 0 ? 1 : nSize);
}

// Lets memory run out at each allocation of the attempt in turn, until it succeeds.
template <typename Attempt, typename AfterFailure>
void RunShortOfMemory(Attempt attempt, AfterFailure afterFailure) {
    constexpr int kMostAllocations = 200;
    for (int nAllowed = 0; nAllowed < kMostAllocations; ++nAllowed) {
        bool bSucceeded = false;
        bool bThrew = false;
        t_nAllocationsLeft = nAllowed;
        try {
            bSucceeded = attempt();
        } catch (const std::bad_alloc&) {
            bThrew = true;
        }
        t_nAllocationsLeft = kUnlimited;
        ASSERT_FALSE(bThrew) << "after " << nAllowed << " allocations";
        if (bSucceeded) return;
        afterFailure();
    }
    FAIL() << "It never succeeded";
}

template <typename Attempt>
void RunShortOfMemory(Attempt attempt) {
    RunShortOfMemory(attempt, [] {});
}

TEST(OutOfMemory, TheConfigurationCentreFailsAndKeepsNoPartOfAValue) {
    constexpr char kKey[] = "a key too long to lie within a string";
    constexpr char kValue[] = "a value too long to lie within a string";
    CConfigCenter center(nullptr);
    char szValue[sizeof(kValue)];
    uint32_t dwLength = sizeof(szValue);

    RunShortOfMemory([&] { return center.Set(kKey, kValue); },
                     [&] { EXPECT_EQ(center.GetCount(), 0U); });
    RunShortOfMemory([&] { return center.LocalSet(kKey, nullptr, 0, kValue); },
                     [&] { EXPECT_EQ(center.LocalGetCount(), 0U); });
    RunShortOfMemory([&] { return center.LocalGet(kKey, szValue, &dwLength); });
    EXPECT_STREQ(szValue, kValue);
    RunShortOfMemory([&] { return center.AddCounter(kKey, 1) == 1; });
    RunShortOfMemory([&] { return center.Remove(kKey); });
    RunShortOfMemory([&] { return center.LocalRemove(kKey); });
}

TEST(OutOfMemory, TheLogAllocatorAndItsLoggersFail) {
    WLogAllocator allocator(nullptr);
    allocator.SetLogDir(L"logs");
    RefPtr<IWLog> pLog;
    RunShortOfMemory(
        [&] { return allocator.CreateLogger(L"a", 1, 0, FALSE, pLog.Receive()) == S_OK; });
    ASSERT_TRUE(pLog);
    RunShortOfMemory([&] { return pLog->SetOutput(WLOG_OUTPUT_FILE) == S_OK; },
                     // A file left by one attempt would make the next need more memory.
                     [] { std::filesystem::remove_all("logs"); });
    RunShortOfMemory([&] { return pLog->PrintW(L"a text too long to lie in a string") == S_OK; });
}

// Hands out one id for a name, as the log centre does, and remembers what is registered.
class OneIdLogCenter final : public ILogCenter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& /*iid*/, void** ppv) override {
        return FRAMEWORKSDK::GetInterface(this, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++nReferences; }
    ULONG STDMETHODCALLTYPE Release() override { return --nReferences; }
    Palvane::ILogMgr* GetLogManager() override { return nullptr; }
    int RegisterLoggerEx(const char* /*pszFolder*/, const char* /*pszName*/,
                         uint32_t /*dwWriterMask*/, int /*nLevel*/,
                         LogLevelCallback /*pfnCallback*/) override {
        bRegistered = true;
        return kId;
    }
    int RegisterLogger(const char* pszName, uint32_t dwWriterMask, int nLevel,
                       LogLevelCallback pfnCallback) override {
        return RegisterLoggerEx(nullptr, pszName, dwWriterMask, nLevel, pfnCallback);
    }
    HRESULT UnregisterLogger(int /*nLoggerId*/) override {
        bRegistered = false;
        return S_OK;
    }
    HRESULT AddLogWriter(const char* /*pszName*/, Palvane::ILogWriter* /*pWriter*/) override {
        return S_OK;
    }
    HRESULT RemoveLogWriter(const char* /*pszName*/, Palvane::ILogWriter* /*pWriter*/) override {
        return S_OK;
    }
    HRESULT SetLogKeepDays(int32_t /*nDays*/) override { return S_OK; }

    static constexpr int kId = 7;
    ULONG nReferences = 0;
    bool bRegistered = false;
};

TEST(OutOfMemory, ASecondOpenOfALoggerLeavesTheFirstOpen) {
    OneIdLogCenter logCenter;
    Palvane::ILogMgr* pLogMgr = nullptr;
    int nFirst = 0;
    ASSERT_EQ(FRAMEWORKSDK::OpenComponentLog(&logCenter, "name", 0, &pLogMgr, &nFirst), S_OK);
    RunShortOfMemory(
        [&] {
            int nSecond = 0;
            return FRAMEWORKSDK::OpenComponentLog(&logCenter, "name", 0, &pLogMgr, &nSecond) ==
                   S_OK;
        },
        [&] { EXPECT_TRUE(logCenter.bRegistered); });
    EXPECT_TRUE(logCenter.bRegistered);
    EXPECT_EQ(logCenter.nReferences, 1u);
    // Once for each open.
    for (int i = 0; i < 2; ++i) {
        FRAMEWORKSDK::CloseComponentLog(nFirst);
    }
    EXPECT_FALSE(logCenter.bRegistered);
    EXPECT_EQ(logCenter.nReferences, 0u);
}

}  // namespace

// Not inlined, or the compiler would see memory from new going to free.
[[gnu::noinline]] void* operator new(size_t nSize) {
    if (void* pMemory = Allocate(nSize)) return pMemory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new(size_t nSize, const std::nothrow_t& /*tag*/) noexcept {
    return Allocate(nSize);
}

[[gnu::noinline]] void operator delete(void* pMemory) noexcept {
    std::free(pMemory);
}

[[gnu::noinline]] void operator delete(void* pMemory, size_t /*nSize*/) noexcept {
    std::free(pMemory);
}

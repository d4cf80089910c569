// A host that knows only the public headers and loads the built library at run time.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "kestrum/addrconfig.h"
#include "kestrum/configcenter.h"
#include "kestrum/logallocator.h"
#include "kestrum/logcenter.h"
#include "kestrum/memory.h"
#include "kestrum/network.h"
#include "kestrum/timers.h"
#include "kestrum/userdatachecker.h"
#include "platform/path.h"
#include "platform/testing.h"
#include "tests/framework/probe.h"
#include "tests/support/files.h"
#include "tests/support/framework.h"
#include "tests/support/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Each test has the folder to itself, also when all of them run in one process.
class Host : public testing::Test {
protected:
    // A library left in parts would change the load counts of a later test, and a configuration
    // left behind its log levels. Names that a test never made do no harm, as remove_all accepts a
    // missing path.
    void TearDown() override {
        for (const char* pszName : {"log", "parts", "LogConfig.xml"}) {
            fs::remove_all(pszName);
        }
    }
};

// The suffix is appended with concat, which leaves a dot in the stem alone where replace_extension
// would cut there. The result is absolute and has the platform's separators, because the tests
// look for exactly this spelling in the log.
fs::path LibraryFile(const fs::path& stem) {
    return fs::absolute(fs::path(stem).concat(platform::kLibrarySuffix)).make_preferred();
}

// Copies one of the built probe libraries under a name of the test's choice. Without options
// copy_file throws when the target exists, so a stem can be installed only once until it is
// removed.
void Install(const std::string& variant, const fs::path& stem) {
    fs::create_directories(stem.parent_path());
    fs::copy_file(LibraryFile(BinDir() / ("probe_" + variant)), LibraryFile(stem));
}

// The result code is dropped here; callers test the returned pointer, which starts out empty.
RefPtr<IProbe> CreateProbe(const FrameworkLibrary& library) {
    RefPtr<IProbe> pProbe;
    library.Query<IComponentFactory>(IID_IComponentFactory)
        ->CreateComponent(CLSID_Probe, IID_IProbe, nullptr, pProbe.ReceiveVoid());
    return pProbe;
}

// The vector travels through the enumeration as its integer context, since a plain callback can't
// capture it. Order and duplicates are kept, and tests rely on both to see which libraries
// answered.
std::vector<CLSID> ClassesOf(const FrameworkLibrary& library, const GUID& category) {
    std::vector<CLSID> classes;
    const auto append = [](const GUID&, const CLSID* pClassId, uintptr_t context) {
        reinterpret_cast<std::vector<CLSID>*>(context)->push_back(*pClassId);
    };
    EXPECT_EQ(library.Query<IComponentFactory>(IID_IComponentFactory)
                  ->EnumComponents(category, append, reinterpret_cast<uintptr_t>(&classes)),
              S_OK);
    return classes;
}

void ExpectInOrder(const std::string& log, std::initializer_list<const char*> texts) {
    size_t nFrom = 0;
    for (const char* pszText : texts) {
        // The search goes on from the last match, so a text that stands only further up in the log
        // counts as missing. The assertion leaves this function alone; the calling test runs on.
        nFrom = log.find(pszText, nFrom);
        ASSERT_NE(nFrom, std::string::npos) << pszText << "\n" << log;
    }
}

// The entry is spelled in lower case while the logger registers as Host, so the level applies only
// if the case of names is ignored.
void ConfigureHostLevel(int nLevel) {
    WriteWholeFile("LogConfig.xml", R"(<LogList><Log Name="host" Level=")" +
                                        std::to_string(nLevel) + R"("/></LogList>)");
}

// A level callback that is still running when the shutdown comes. It might lie in a component
// library, so those must stay loaded until it has returned.
struct LingeringCallback {
    static void OnLevel(int /*nLoggerId*/, int nLevel) {
        // Registration calls back too, with the warning level from the file. Only the later change
        // to fatal may linger, or registering would block until the wait gave up.
        if (nLevel != Palvane::LOG_LEVEL_FATAL) return;
        s_bEntered = true;
        constexpr uint32_t kChanceMs = 200;
        const LogCapture& log = *s_pLog;
        EXPECT_TRUE(WaitUntil([] { return s_bShuttingDown.load(); }));
        // Once the shutdown has begun, the log line gets 200 ms in which to appear too early. It
        // may come only after this function has returned.
        EXPECT_FALSE(WaitUntil([&] { return log.Count("freed all components") > 0; }, kChanceMs));
    }

    // The callback takes no context argument, so its state is static. It is atomic because the
    // test waits for one flag while the callback, on another thread, waits for the other.
    static inline std::atomic<const LogCapture*> s_pLog = nullptr;
    static inline std::atomic<bool> s_bEntered = false;
    static inline std::atomic<bool> s_bShuttingDown = false;
};

// Registers a logger, rewrites the file and returns while the callback for the new level is still
// running. The flags are reset before the registration, because a former life in the same process
// has left them set.
void ChangeLevelThroughFile(Framework& framework) {
    LingeringCallback::s_pLog = &framework.CaptureLog();
    LingeringCallback::s_bEntered = false;
    LingeringCallback::s_bShuttingDown = false;
    const auto pLogCenter = framework.Query<ILogCenter>(IID_ILogCenter);
    const int nId = pLogCenter->RegisterLogger("Host", Palvane::LOG_WRITER_FILE,
                                               Palvane::LOG_LEVEL_INFO, LingeringCallback::OnLevel);
    EXPECT_EQ(pLogCenter->GetLogManager()->GetLogLevel(nId), Palvane::LOG_LEVEL_WARNING);
    ConfigureHostLevel(Palvane::LOG_LEVEL_FATAL);
    EXPECT_TRUE(WaitUntil([] { return LingeringCallback::s_bEntered.load(); }));
    // The new level is already in force while its callback is still busy.
    EXPECT_EQ(pLogCenter->GetLogManager()->GetLogLevel(nId), Palvane::LOG_LEVEL_FATAL);
}

void UseTimerAndMemory(const Framework& framework) {
    // Static, because a lambda with a capture would not convert to the callback type. It is
    // cleared on each call, or the second life would take the first one's firing for its own.
    static std::atomic<bool> s_bFired;
    s_bFired = false;
    const TimerAllocatorCallback pfnOnTimer = [](uint32_t, uintptr_t) { s_bFired = true; };
    const NotifyInfo notify = {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(pfnOnTimer)};
    const auto pTimers = framework.Query<ITimerAllocator>(IID_ITimerAllocator);
    const uint32_t dwTimerId = pTimers->SetTimer(100, &notify);
    EXPECT_TRUE(WaitUntil([] { return s_bFired.load(); }));
    EXPECT_EQ(pTimers->KillTimer(dwTimerId), S_OK);

    RefPtr<IWBuffer> pBuffer;
    EXPECT_EQ(framework.Query<IMemoryAllocator>(IID_IMemoryAllocator)->Alloc(1, pBuffer.Receive()),
              S_OK);
}

// Goes from start-up to release with a component, a timer, a buffer and a level change in between,
// then checks the order of the shutdown in the log.
void RunWholeLife() {
    // An earlier life leaves logs that would satisfy the search below, and the fatal level in the
    // configuration, where this one has to begin with a warning.
    fs::remove_all("log");
    ConfigureHostLevel(Palvane::LOG_LEVEL_WARNING);
    {
        Framework framework({.pszComponentDirs = L"parts"});
        // The variant's text lies inside the component library, so its address later tells whether
        // that library is still loaded. The probe itself is released at the end of the inner
        // block, before the shutdown.
        const char* pszInComponent = nullptr;
        {
            const RefPtr<IProbe> pProbe = CreateProbe(framework);
            ASSERT_TRUE(pProbe);
            pszInComponent = pProbe->Variant();
        }
        UseTimerAndMemory(framework);
        ChangeLevelThroughFile(framework);

        EXPECT_TRUE(framework.Entry().HasObjects());
        // This must come before the release: the callback waits for the flag and the release waits
        // for the callback, so the other order would stall both until the callback's wait ran out.
        LingeringCallback::s_bShuttingDown = true;
        EXPECT_EQ(framework.Entry().ReleaseFrameWork(), S_OK);
        EXPECT_FALSE(framework.Entry().HasObjects());
        EXPECT_EQ(platform::ModuleAt(pszInComponent), nullptr);
    }
    ExpectInOrder(ReadLogs(), {
                                  "InitFrameWork::Finish init log allocator. ",
                                  "LoadComponents,ComponentPath:parts.",
                                  "TryLoadComponentDll Successed,DllPath:",
                                  "InitFrameWork::Finish load components.",
                                  "InitFrameWork::Finish init memory allocator.",
                                  "InitFrameWork::Finish init network,runserver:1.",
                                  "InitFrameWork::Finish init IPList.",
                                  "init success,Module Version:3.19.7.0_B00276_windows.",
                                  "ReleaseFrameWork::Released network.",
                                  "ReleaseFrameWork::cleared memory.",
                                  "ReleaseFrameWork::freed all components.",
                              });
}

// The handles that one load and unload of a component library leaves by itself. Under 32-bit Wine
// the 32-bit MinGW C++ runtime, which every such library links, leaves two: a handle of the loading
// thread and one more. A four-line C++ library with a global std::mutex, built with the same
// compiler and loaded by a plain program, leaves the same two on each load, and the 64-bit build
// none; so they are the runtime's, not the framework's.
size_t HandlesLeftByALoadOf(const fs::path& stem) {
    const size_t nBefore = platform::testing::CountHandles();
    const HMODULE hModule = LoadLibraryW(LibraryFile(stem).wstring().c_str());
    EXPECT_NE(hModule, nullptr);
    if (hModule) FreeLibrary(hModule);
    const size_t nAfter = platform::testing::CountHandles();
    // The count may also fall, and an unsigned difference would then wrap round to a huge
    // allowance. With 40 handles before and 38 after, the result is 0.
    return nAfter > nBefore ? nAfter - nBefore : 0;
}

// The address sanitizer looks for the memory.
TEST_F(Host, RunsAWholeLifeTwiceAndLeavesNothing) {
    using platform::testing::CountHandles;
    using platform::testing::CountThreads;
    Install("first", "parts/first");
    // The library stays loaded: on Windows each load leaves a few handles of the compiler's runtime
    // and of the system's libraries behind.
    const FrameworkLibrary library;
    // The first life takes care of what a process sets up once, so the counts taken after it are a
    // fair base for the second.
    RunWholeLife();
    const size_t nThreads = CountThreads();
    // A life loads the component library once.
    const size_t nLeftByALoad = HandlesLeftByALoadOf("parts/first");
    // The handles are counted after the measuring load, so what that load left is already
    // included, and the same amount is added for the load in the second life. If 50 were open and
    // a load leaves 2, the count is 52 and the limit 54.
    const size_t nHandles = CountHandles() + nLeftByALoad;
    RunWholeLife();
    // Threads and handles may take a moment to vanish from the counts, hence the waiting.
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= nThreads; }));
    EXPECT_TRUE(WaitUntil([&] { return CountHandles() <= nHandles; }))
        << CountHandles() << " handles after " << nHandles;
}

TEST_F(Host, CanUnloadTheLibraryAfterUse) {
    const void* pInLibrary = nullptr;
    {
        const Framework framework;
        // The address of the exported function is never called here; it only marks a place inside
        // the library, to ask whether a module is still mapped there.
        pInLibrary = framework.Export<const void*>("PVDll");
        UseTimerAndMemory(framework);
        EXPECT_NE(platform::ModuleAt(pInLibrary), nullptr);
    }
    EXPECT_EQ(platform::ModuleAt(pInLibrary), nullptr);
}

TEST_F(Host, SkipsBrokenLibrariesAndSaysWhy) {
    // The path in each expected line is absolute and known only at run time, so the table holds
    // the text before it and the text after it.
    const struct {
        const char* pszVariant;
        const char* pszBeforePath;
        const char* pszAfterPath;
    } kCases[] = {
        {"noexport", "TryLoadComponentDll,GetFunction failed,DllPath:", "."},
        {"refusing", "TryLoadComponentDll,Call function failed,DllPath:", "."},
        {"unfilled", "TryLoadComponentDll,Call function failed,DllPath:", "."},
        {"oldversion", "TryLoadComponentDll,Version mismatch,DllPath:", ",Version:7."},
        {"notable", "End To TryLoadComponentDll,DllPath:", "."},
    };
    for (const auto& broken : kCases) {
        Install(broken.pszVariant, fs::path("broken") / broken.pszVariant);
    }
    // With the library suffix, a text file gets as far as the loader and fails there with a logged
    // error. The readme has another suffix and must not even be mentioned.
    WriteWholeFile(LibraryFile("broken/text"), "no library");
    WriteWholeFile("broken/readme.txt");
    Install("first", "sound/first");
    {
        // The sound folder stands last, so its class is found only if neither the broken libraries
        // nor the missing folder end the loading.
        const Framework framework({.pszComponentDirs = L"broken;missing;sound"});
        EXPECT_THAT(ClassesOf(framework, kProbeCategory), ElementsAre(CLSID_Probe));
    }
    const std::string log = ReadLogs();
    for (const auto& broken : kCases) {
        const fs::path file = LibraryFile(fs::path("broken") / broken.pszVariant);
        EXPECT_THAT(log, HasSubstr(broken.pszBeforePath + file.string() + broken.pszAfterPath));
    }
    EXPECT_THAT(log, HasSubstr("Load Library failed, DllPath:" +
                               LibraryFile("broken/text").string() + ",Error:193."));
    EXPECT_THAT(log, Not(HasSubstr("readme")));
}

TEST_F(Host, CreatesFromTheFirstLibraryThatHasTheClass) {
    Install("first", "a/first");
    Install("second", "b/second");
    WriteWholeFile("b/neighbour");
    const fs::path home = fs::current_path();
    // The trailing slash, the empty entry and the last semicolon must neither hide a folder nor
    // add one. As b is named before a, the second variant has to win, though a comes first in the
    // alphabet.
    const Framework framework({.pszComponentDirs = L"b/;;a;"});
    // Loading must not leave the host in another working folder, even though the probe has to see
    // the file next to its library.
    EXPECT_EQ(fs::current_path(), home);

    const auto pFactory = framework.Query<IComponentFactory>(IID_IComponentFactory);
    const RefPtr<IProbe> pProbe = CreateProbe(framework);
    ASSERT_TRUE(pProbe);
    EXPECT_STREQ(pProbe->Variant(), "second");
    EXPECT_TRUE(pProbe->SawNeighbour());
    EXPECT_EQ(pProbe->Factory(), pFactory.Get());

    void* pNone = nullptr;
    // No library has a class with this id, which gives E_FAIL. The next call names a class that
    // exists but asks for an interface it lacks, and gets E_NOINTERFACE instead.
    EXPECT_EQ(pFactory->CreateComponent(IID_IProbe, IID_IProbe, nullptr, &pNone), E_FAIL);
    EXPECT_EQ(pFactory->CreateComponent(CLSID_Probe, IID_IWBuffer, nullptr, &pNone), E_NOINTERFACE);
    EXPECT_EQ(pFactory->EnumComponents(kProbeCategory, nullptr, 0), E_POINTER);
    // Creation stops at the first library with the class, but enumeration visits both, so the same
    // class is listed twice. An empty category finds the classes that have none.
    EXPECT_THAT(ClassesOf(framework, kProbeCategory), ElementsAre(CLSID_Probe, CLSID_Probe));
    EXPECT_THAT(ClassesOf(framework, {}),
                ElementsAre(CLSID_ProbeWithoutCategory, CLSID_ProbeWithoutCategory));
}

TEST_F(Host, LoadsWhatTheFoldersAndTheFilterName) {
    Install("first", "parts/RedFox");
    // 2042 semicolons and five letters make 2047 characters whose only real entry is parts. The
    // longer list has 2057, and cut off after 2047 it would name parts as well; its expected count
    // of 0 rules that out.
    const std::wstring fitting = std::wstring(2042, L';') + L"parts";
    const std::wstring cut = fitting + L"-of-others";
    // The library is loaded once for each filter entry that its name contains. Case matters, so
    // red finds nothing, and the folder's name doesn't count. The empty entry in "Blue;;" fits
    // every name, while the semicolon at the end of "red;" adds no entry. Red and Fox both fit
    // once the white space is dropped, which makes two loads.
    const struct {
        const wchar_t* pszFolders;
        const char* pszFilter;
        size_t nLoads;
    } kCases[] = {
        {L"parts", nullptr, 1},    {L"parts", "", 1},
        {L"parts", "red;", 0},     {L"parts", "parts", 0},
        {L"parts", "Blue;;", 1},   {L"parts", "Red;\r\n\tFox", 2},
        {L"", nullptr, 0},         {fitting.c_str(), nullptr, 1},
        {cut.c_str(), nullptr, 0},
    };
    for (const auto& load : kCases) {
        // A failure then shows the index of its case in the table.
        SCOPED_TRACE(&load - kCases);
        const Framework framework(
            {.pszComponentDirs = load.pszFolders, .pszFilter = load.pszFilter});
        EXPECT_EQ(ClassesOf(framework, kProbeCategory).size(), load.nLoads);
    }
}

fs::path DatedFolder(const fs::path& root, int nDaysAgo) {
    using namespace std::chrono;
    // The folder is named after the local date. Its ten characters and the terminator fit into the
    // 16 of the buffer.
    const time_t then = system_clock::to_time_t(system_clock::now() - days(nDaysAgo));
    char szDate[16];
    std::strftime(szDate, sizeof(szDate), "%Y-%m-%d", std::localtime(&then));
    return root / szDate;
}

TEST_F(Host, KeepsLogsForTheGivenOrTheUsualDays) {
    // Zero days given means the usual number, 30 for a server and 7 for a client; any other number
    // here is taken as it is.
    const struct {
        bool bServer;
        int32_t nGiven;
        int nKept;
    } kCases[] = {{true, 0, 30}, {false, 0, 7}, {true, 3, 3}};
    for (const auto& days : kCases) {
        SCOPED_TRACE(days.nKept);
        // Two days on either side of the limit keep a midnight during the run from changing the
        // outcome. With 3 days kept, the folders are 1 and 5 days old.
        const fs::path young = DatedFolder("log", days.nKept - 2);
        const fs::path old = DatedFolder("log", days.nKept + 2);
        fs::create_directories(young);
        fs::create_directories(old);
        {
            const Framework framework({.bServer = days.bServer, .nKeepDays = days.nGiven});
            // The cleaning runs beside the test, so its end is awaited while the framework lives.
            // Only after the old folder has gone does it mean anything that the young one is still
            // there.
            EXPECT_TRUE(WaitUntil([&] { return !fs::exists(old); }));
        }
        EXPECT_TRUE(fs::exists(young));
    }
}

TEST_F(Host, KeepsARelativeLogFolderWhereItWasAtStartUp) {
    const fs::path home = fs::current_path();
    fs::create_directory("elsewhere");
    {
        const Framework framework({.pszLogDir = L"mine"});
        const auto pLogCenter = framework.Query<ILogCenter>(IID_ILogCenter);
        // The working folder changes between start-up and registration. If the relative log folder
        // were resolved only now, the new logger's file would land in elsewhere.
        fs::current_path("elsewhere");
        const int nId = pLogCenter->RegisterLogger("Late", Palvane::LOG_WRITER_FILE,
                                                   Palvane::LOG_LEVEL_INFO, nullptr);
        KESTRUM_LOG(pLogCenter->GetLogManager(), nId, Palvane::LOG_LEVEL_ERROR, "late line");
        // The checks below and the clean-up use relative paths, so the working folder has to be
        // the first one again.
        fs::current_path(home);
    }
    EXPECT_TRUE(fs::is_empty("elsewhere"));
    EXPECT_THAT(ReadLogs("mine"), HasSubstr("late line"));
}

TEST_F(Host, ReachesEveryServiceThroughEveryOther) {
    const Framework framework;
    const IID kServices[] = {
        IID_IUnknown,      IID_IComponentFactory, IID_ITimerAllocator,       IID_IMemoryAllocator,
        IID_IWNetwork,     IID_ILogCenter,        IID_IWLogAllocator,        IID_IIPConfig,
        IID_IAddrConfig,   IID_IConfigCenter,     IID_ISessionManager,       IID_ISessionManager2,
        IID_IMonitorAgent, IID_IPvTimerManager,   IID_IUserDataCheckerAgent,
    };
    static_assert(std::size(kServices) == 1 + 14, "IUnknown and all fourteen interfaces");
    for (const IID& from : kServices) {
        SCOPED_TRACE(from.Data1);
        const auto pFrom = framework.Query<IUnknown>(from);
        ASSERT_TRUE(pFrom);
        void* pTo = nullptr;
        // Every service is asked for every one, itself included: 15 times 15 makes 225 queries,
        // and each must give the same pointer as asking the library directly.
        for (const IID& to : kServices) {
            ASSERT_EQ(pFrom->QueryInterface(to, &pTo), S_OK);
            EXPECT_EQ(RefPtr<IUnknown>::Adopt(static_cast<IUnknown*>(pTo)),
                      framework.Query<IUnknown>(to));
        }
        EXPECT_EQ(pFrom->QueryInterface(IID_IWBuffer, &pTo), E_NOINTERFACE);
        EXPECT_EQ(pFrom->QueryInterface(from, nullptr), E_POINTER);
    }

    // The release of its last reference does not end the framework.
    IUnknown* pUnknown = framework.Query<IUnknown>(IID_IUnknown).Get();
    // The temporary holder is gone, so the pointer owns nothing. AddRef reports the count
    // including its own, and that many releases give back every reference there is: with a count
    // of 3 there are three. Each must still report at least 1.
    for (ULONG nHeld = pUnknown->AddRef(); nHeld > 0; --nHeld) {
        EXPECT_GE(pUnknown->Release(), 1u);
    }
    EXPECT_TRUE(framework.Query<IConfigCenter>(IID_IConfigCenter));
}

TEST_F(Host, IsToldOfAFailedStartUpUntilItReleases) {
    const FrameworkLibrary library;
    const HostEntryTable& entry = library.Entry();
    void* pNone = nullptr;
    // Before any start-up a query fails, but a release is accepted and does nothing that could be
    // seen.
    EXPECT_EQ(entry.QueryFramework(IID_IUnknown, &pNone), E_UNEXPECTED);
    EXPECT_EQ(entry.ReleaseFrameWork(), S_OK);
    EXPECT_FALSE(entry.HasObjects());

    EXPECT_EQ(entry.InitFrameWork(TRUE, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
    // These arguments are good, as the same call succeeds after the release further down. Until
    // then a second start-up only repeats the answer of the first, here its failure.
    EXPECT_EQ(entry.InitFrameWork(TRUE, L"", nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_TRUE(library.Query<IConfigCenter>(IID_IConfigCenter));
    EXPECT_FALSE(fs::exists("log"));
    EXPECT_EQ(entry.ReleaseFrameWork(), S_OK);
    EXPECT_EQ(entry.QueryFramework(IID_IUnknown, &pNone), E_UNEXPECTED);

    EXPECT_EQ(entry.InitFrameWork(TRUE, L"", nullptr, nullptr, 0), S_OK);
    // The same rule after a success: the missing arguments are not looked at and the answer stays
    // S_OK.
    EXPECT_EQ(entry.InitFrameWork(TRUE, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(entry.GetClassObject(CLSID_FrameWorkObject, IID_IUnknown, nullptr, nullptr, &pNone),
              E_FAIL);
    entry.ReleaseFrameWork();
    EXPECT_THAT(ReadLogs(), HasSubstr("Create framework Component,Version = 03.08.05.03."));
    // The matcher also fails on a file too many, so these three are all the logs that a bare life
    // may leave.
    EXPECT_THAT(FilesUnder("log"),
                testing::UnorderedElementsAre(HasSubstr("/" + FrameworkLoggerName() + "-"),
                                              HasSubstr("/Network-"), HasSubstr("/VORer-")));
}

TEST_F(Host, GetsTheEntryTableAndTheMemoryFunctions) {
    const FrameworkLibrary library;
    const auto pfnEntry = library.Export<HostEntryFunction>("PVDll");
    // The stated size covers only the part of the table that components use. The host's entry
    // function must refuse it and write nothing, so the pointer checked below stays null.
    HostEntryTable shortTable = {.dwSize = sizeof(ComponentEntryTable)};
    EXPECT_EQ(pfnEntry(nullptr), E_POINTER);
    EXPECT_EQ(pfnEntry(&shortTable), E_FAIL);
    EXPECT_EQ(shortTable.GetVersion, nullptr);

    // The nines differ from all the expected values, so each element shows whether it was written.
    uint32_t version[3] = {9, 9, 9};
    EXPECT_EQ(library.Entry().GetVersion(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(library.Entry().GetVersion(&version[0], &version[1], &version[2]), S_OK);
    EXPECT_THAT(version, ElementsAre(0x01000001, 1, 0));

    const ComponentTemplate* pTable = nullptr;
    int32_t nCount = 0;
    EXPECT_EQ(library.Entry().GetComponentTable(nullptr, nullptr), S_OK);
    EXPECT_EQ(library.Entry().GetComponentTable(&pTable, &nCount), S_OK);
    ASSERT_EQ(nCount, 1);
    EXPECT_EQ(*pTable->pClassId, CLSID_FrameWorkObject);

    IHostStdLibFuncs* pLib = library.Export<HostStdLibFunction>("FwGetHostStdLibImpl")();
    auto* pszText = static_cast<char*>(pLib->Malloc(4));
    // Four bytes hold the three letters and the terminator. The calls after it pass null: a null
    // source leaves the text alone and returns the target, a null target returns null.
    EXPECT_EQ(pLib->Memcpy(pszText, "abc", 4), pszText);
    EXPECT_EQ(pLib->Memcpy(pszText, nullptr, 4), pszText);
    EXPECT_EQ(pLib->Memmove(nullptr, pszText, 4), nullptr);
    // Source and target overlap. Moving "ab" one place on must turn "abc" into "aab", where a
    // plain copy from front to back would give "aaa".
    pLib->Memmove(pszText + 1, pszText, 2);
    EXPECT_EQ(pLib->Strcmp(pszText, "aab"), 0);
    // Bytes compare as unsigned: 0xE9 is 233 and above the 97 of the letter a, while as a signed
    // char it would be negative and turn the result round.
    EXPECT_EQ(pLib->Strcmp(pszText, "\xE9"), -1);
    EXPECT_EQ(pLib->Strcmp(pszText, "a"), 1);
    EXPECT_EQ(pLib->Strlen(pszText), 3u);
    EXPECT_EQ(pLib->Strlen(nullptr), 0u);
    pLib->Free(pszText);
}

}  // namespace

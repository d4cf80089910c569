#include "kestrum/componentlog.h"

#include <gmock/gmock.h>

#include "kestrum/frameunknown.h"
#include "kestrum/logcenter.h"
#include "tests/logging/logmgrfixture.h"

namespace {

using namespace FRAMEWORKSDK;
using Palvane::ILogWriter;
using testing::_;
using testing::Return;
using testing::StrEq;

constexpr uint32_t kMask = Palvane::LOG_WRITER_CONSOLE;

// Stands in for the framework object, to show the references that are held on it.
class MockFramework : public ILogCenter, public IWLogAllocator {
public:
    virtual ~MockFramework() { EXPECT_EQ(nReferences, 0u); }

    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** ppv) override {
        if (!bAnswers) return E_NOINTERFACE;
        if (iid == IID_ILogCenter) return GetInterface(static_cast<ILogCenter*>(this), ppv);
        EXPECT_TRUE(iid == IID_IWLogAllocator);
        return GetInterface(static_cast<IWLogAllocator*>(this), ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++nReferences; }
    ULONG STDMETHODCALLTYPE Release() override { return --nReferences; }
    Palvane::ILogMgr* GetLogManager() override { return Palvane::CreateLogMgr(); }

    MOCK_METHOD(int, RegisterLoggerEx, (const char*, const char*, uint32_t, int, LogLevelCallback),
                (override));
    MOCK_METHOD(int, RegisterLogger, (const char*, uint32_t, int, LogLevelCallback), (override));
    MOCK_METHOD(HRESULT, UnregisterLogger, (int), (override));
    MOCK_METHOD(HRESULT, AddLogWriter, (const char*, ILogWriter*), (override));
    MOCK_METHOD(HRESULT, RemoveLogWriter, (const char*, ILogWriter*), (override));
    MOCK_METHOD(HRESULT, SetLogKeepDays, (int32_t), (override));
    MOCK_METHOD(HRESULT, CreateLoggerDefault, (const wchar_t*, int32_t, uint32_t, IWLog**),
                (override));
    MOCK_METHOD(HRESULT, CreateLogger, (const wchar_t*, int32_t, uint32_t, BOOL, IWLog**),
                (override));
    MOCK_METHOD(HRESULT, SetLogLevelByName, (const wchar_t*, int32_t), (override));

    ULONG nReferences = 0;
    bool bAnswers = true;
};

class ComponentLog : public test::LogMgrTest {
protected:
    // With a log centre that gives this id.
    HRESULT Open(int nGivenId) {
        EXPECT_CALL(m_mock, RegisterLogger(StrEq("name"), kMask, Palvane::LOG_LEVEL_INFO, nullptr))
            .WillOnce(Return(nGivenId));
        Palvane::ILogMgr* pLogMgr = nullptr;
        int nId = -1;
        const HRESULT hr = OpenComponentLog(m_pFramework, "name", kMask, &pLogMgr, &nId);
        EXPECT_EQ(nId, nGivenId);
        EXPECT_EQ(pLogMgr, nGivenId ? m_pMgr : nullptr);
        return hr;
    }

    void Close(int nId) {
        EXPECT_CALL(m_mock, UnregisterLogger(nId));
        EXPECT_EQ(CloseComponentLog(nId), S_OK);
    }

    testing::StrictMock<MockFramework> m_mock;
    IUnknown* const m_pFramework = static_cast<ILogCenter*>(&m_mock);
};

TEST_F(ComponentLog, HoldsTheLogCentreWhileALoggerIsOpen) {
    EXPECT_EQ(Open(0), E_INVALIDARG);
    EXPECT_EQ(m_mock.nReferences, 0u);

    EXPECT_EQ(Open(1), S_OK);
    EXPECT_EQ(Open(0), E_INVALIDARG);
    EXPECT_EQ(Open(2), S_OK);
    Close(1);
    EXPECT_EQ(CloseDefaultLog(), S_OK);
    EXPECT_EQ(m_mock.nReferences, 1u);
    Close(2);
    EXPECT_EQ(m_mock.nReferences, 0u);
    EXPECT_EQ(CloseComponentLog(2), S_OK);
}

TEST_F(ComponentLog, AnIdThatIsNotOpenClosesNothing) {
    EXPECT_EQ(Open(1), S_OK);
    EXPECT_EQ(Open(2), S_OK);
    Close(1);
    for (const int nId : {1, 3}) {
        EXPECT_EQ(CloseComponentLog(nId), S_OK);
    }
    EXPECT_EQ(m_mock.nReferences, 1u);
    Close(2);
    EXPECT_EQ(m_mock.nReferences, 0u);
}

TEST_F(ComponentLog, TheDefaultLoggerWritesOnlyWhileItIsOpen) {
    const int nId = Create("default");
    m_pMgr->AddLogWriter(nId, &m_capture);
    EXPECT_CALL(m_mock, RegisterLogger(StrEq("default"), kMask, _, _)).WillOnce(Return(nId));
    EXPECT_CALL(m_mock, UnregisterLogger(nId));

    KESTRUM_DEFAULT_LOG(Palvane::LOG_LEVEL_ERROR, "before");
    EXPECT_EQ(OpenDefaultLog(m_pFramework, "default", kMask), S_OK);
    EXPECT_EQ(OpenDefaultLog(m_pFramework, "default", kMask), E_FAIL);
    KESTRUM_DEFAULT_LOG(Palvane::LOG_LEVEL_ERROR, "open %d", 1);
    CloseDefaultLog();
    KESTRUM_DEFAULT_LOG(Palvane::LOG_LEVEL_ERROR, "after");
    EXPECT_THAT(m_capture.Lines(), testing::ElementsAre(testing::HasSubstr("open 1")));
}

TEST_F(ComponentLog, PassesOnArgumentsAndFailures) {
    EXPECT_CALL(m_mock, AddLogWriter(StrEq("name"), &m_capture)).WillOnce(Return(S_OK));
    EXPECT_CALL(m_mock, RemoveLogWriter(StrEq("name"), &m_capture)).WillOnce(Return(E_POINTER));
    EXPECT_CALL(m_mock, CreateLogger(StrEq(L"name"), 3, 4, TRUE, _)).WillOnce(Return(E_POINTER));
    EXPECT_CALL(m_mock, CreateLoggerDefault(nullptr, 3, 4, _)).WillOnce(Return(E_POINTER));
    EXPECT_EQ(AddComponentLogWriter(m_pFramework, "name", &m_capture), S_OK);
    EXPECT_EQ(RemoveComponentLogWriter(m_pFramework, "name", &m_capture), E_POINTER);
    EXPECT_EQ(OpenDefaultWLog(m_pFramework, L"name", 3, 4, TRUE), E_POINTER);
    EXPECT_EQ(OpenDefaultWLogDefault(m_pFramework, nullptr, 3, 4), E_POINTER);

    m_mock.bAnswers = false;
    for (IUnknown* pFramework : {m_pFramework, static_cast<IUnknown*>(nullptr)}) {
        const HRESULT hr = pFramework ? E_NOINTERFACE : E_FAIL;
        EXPECT_EQ(OpenDefaultLog(pFramework, "name", kMask), hr);
        EXPECT_EQ(AddComponentLogWriter(pFramework, "name", &m_capture), hr);
        EXPECT_EQ(OpenDefaultWLog(pFramework, L"name", 3, 4, TRUE), hr);
    }
    EXPECT_EQ(GetDefaultWLog(), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <iterator>

#include "framework/userdatachecker.h"
#include "kestrum/kestrum.h"

namespace {

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::INonDelegatingUnknown;

constexpr CLSID kClass = {1, 0, 0, {}};
constexpr CLSID kOtherClass = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr const IID& kInterface = IID_IUserDataCheckerAgent;

template <bool bObject, HRESULT hr>
INonDelegatingUnknown* Creator(IUnknown* pOuter, IComponentFactory*, HRESULT* phr) {
    *phr = hr;
    return bObject ? new CUserDataCheckerAgent(pOuter) : nullptr;
}

// Through a table in which only the fourth entry may be used.
HRESULT Create(ComponentCreator pfnCreate, const IID& iid, IUnknown* pOuter, void** ppv,
               const CLSID& clsid = kClass) {
    constexpr ComponentCreator kWrong = Creator<false, E_UNEXPECTED>;
    const ComponentTemplate table[] = {{L"No id", nullptr, nullptr, kWrong},
                                       {L"No creator", &kClass, nullptr, nullptr},
                                       {L"Another", &kInterface, nullptr, kWrong},
                                       {L"First", &kClass, nullptr, pfnCreate},
                                       {L"Second", &kClass, nullptr, kWrong}};
    return FRAMEWORKSDK::CreateFromClassTable(clsid, iid, pOuter, nullptr, ppv, table,
                                              std::size(table));
}

// Counts, and is no live object of the model.
struct Outer final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void**) override { return E_UNEXPECTED; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++nReferences; }
    ULONG STDMETHODCALLTYPE Release() override { return --nReferences; }

    ULONG nReferences = 0;
};

TEST(ComponentModel, AnObjectLivesUntilItsLastRelease) {
    RefPtr<IUserDataCheckerAgent> pAgent;
    ASSERT_EQ(Create(Creator<true, S_OK>, kInterface, nullptr, pAgent.ReceiveVoid()), S_OK);
    RefPtr<IUnknown> pIdentity = QueryRef<IUnknown>(*pAgent, IID_IUnknown);
    EXPECT_EQ(QueryRef<IUserDataCheckerAgent>(*pIdentity, kInterface), pAgent);
    EXPECT_EQ(pAgent->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(pAgent.Detach()->Release(), 1u);
    EXPECT_TRUE(CFrameBaseObject::ObjectsActive());
    EXPECT_EQ(pIdentity.Detach()->Release(), 0u);
    EXPECT_FALSE(CFrameBaseObject::ObjectsActive());
}

TEST(ComponentModel, AFailedCreationLeavesNothingAlive) {
    Outer outer;
    const struct {
        const char* pszCase;
        ComponentCreator pfnCreate;
        CLSID clsid;
        IID iid;
        IUnknown* pOuter;
        HRESULT hr;
    } cases[] = {
        {"unknown class", Creator<true, S_OK>, kOtherClass, kInterface, nullptr, E_FAIL},
        {"unknown interface", Creator<true, S_OK>, kClass, kClass, nullptr, E_NOINTERFACE},
        {"no object", Creator<false, S_OK>, kClass, kInterface, nullptr, E_OUTOFMEMORY},
        {"refusal", Creator<false, E_INVALIDARG>, kClass, kInterface, nullptr, E_INVALIDARG},
        {"half made", Creator<true, E_INVALIDARG>, kClass, kInterface, nullptr, E_INVALIDARG},
        {"aggregated", Creator<true, S_OK>, kClass, kInterface, &outer, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        void* pObject = nullptr;
        EXPECT_EQ(Create(c.pfnCreate, c.iid, c.pOuter, &pObject, c.clsid), c.hr);
        EXPECT_EQ(pObject, nullptr);
        EXPECT_FALSE(CFrameBaseObject::ObjectsActive());
        EXPECT_EQ(outer.nReferences, 0u);
    }
    EXPECT_EQ(Create(Creator<true, S_OK>, kInterface, nullptr, nullptr), E_POINTER);
}

TEST(ComponentModel, AnAggregatedObjectCountsOnItsOuterObject) {
    Outer outer;
    RefPtr<IUnknown> pInner;
    ASSERT_EQ(Create(Creator<true, S_OK>, IID_IUnknown, &outer, pInner.ReceiveVoid()), S_OK);
    EXPECT_EQ(outer.nReferences, 0u);

    auto pAgent = QueryRef<IUserDataCheckerAgent>(*pInner, kInterface);
    EXPECT_EQ(outer.nReferences, 1u);
    void* pObject = nullptr;
    EXPECT_EQ(pAgent->QueryInterface(kInterface, &pObject), E_UNEXPECTED);
    pAgent.Reset();
    EXPECT_TRUE(CFrameBaseObject::ObjectsActive());
    pInner.Reset();
    EXPECT_FALSE(CFrameBaseObject::ObjectsActive());
}

}  // namespace

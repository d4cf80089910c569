/*
 * Hands stub entry functions to a framework object and tells by the result of a creation which of
 * them it took up. S_FALSE can only come from a stub, E_FAIL means that none was asked.
 */
#include "framework/frameworkobject.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kClassId = {1, 2, 3, {}};

// An entry function whose only class answers every creation with S_FALSE.
template <uint32_t kVersion, HRESULT kResult>
HRESULT Entry(ComponentEntryTable* pTable) {
    // Static, so that the lambdas can use it without a capture, which would keep them from
    // becoming plain function pointers, and so that it outlives this call.
    static constexpr ComponentTemplate kClass = {L"Linked", &kClassId, nullptr, nullptr};
    pTable->GetVersion = [](uint32_t* pdwVersion, uint32_t*, uint32_t*) -> HRESULT {
        *pdwVersion = kVersion;
        return S_OK;
    };
    pTable->GetComponentTable = [](const ComponentTemplate** ppTable, int32_t* pnCount) -> HRESULT {
        *ppTable = &kClass;
        *pnCount = 1;
        return S_OK;
    };
    pTable->GetClassObject = [](const CLSID&, const IID&, IUnknown*, IComponentFactory*,
                                void**) -> HRESULT { return S_FALSE; };
    // The table is filled in even for a failing result, so only that result can be the ground for
    // refusal.
    return kResult;
}

TEST(FrameWorkObject, CreatesTheClassesOfASoundEntryFunction) {
    const auto pFramework = std::make_unique<CFrameWorkObject>();
    void* pObject = nullptr;
    pFramework->AddComponentEntry(nullptr);
    pFramework->AddComponentEntry(Entry<KESTRUM_ENTRY_VERSION, E_FAIL>);
    pFramework->AddComponentEntry(Entry<KESTRUM_ENTRY_VERSION + 1, S_OK>);
    EXPECT_EQ(pFramework->CreateComponent(kClassId, IID_IUnknown, nullptr, &pObject), E_FAIL);

    pFramework->AddComponentEntry(Entry<KESTRUM_ENTRY_VERSION, S_OK>);
    EXPECT_EQ(pFramework->CreateComponent(kClassId, IID_IUnknown, nullptr, &pObject), S_FALSE);
}

}  // namespace

#include "framework/frameworkclasses.h"

#include <iterator>

#include "kestrum/entrytable.h"

namespace {

FRAMEWORKSDK::INonDelegatingUnknown* FrameWorkObjectCreator(IUnknown* /*pOuter*/,
                                                            IComponentFactory* /*pFactory*/,
                                                            HRESULT* /*phr*/) {
    return nullptr;
}

constexpr ComponentTemplate kClasses[] = {
    {L"FrameWorkObject", &CLSID_FrameWorkObject, nullptr, FrameWorkObjectCreator},
};

}  // namespace

std::span<const ComponentTemplate> FrameworkClasses() {
    return kClasses;
}

HRESULT CreateFrameworkClassObject(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                                   IComponentFactory* pFactory, void** ppv) {
    return FRAMEWORKSDK::CreateFromClassTable(clsid, iid, pOuter, pFactory, ppv, kClasses,
                                              std::size(kClasses));
}

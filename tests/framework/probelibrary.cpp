// A component library. PROBE_VARIANT names what is wrong with it, if anything, and PROBE_ENTRY is
// the name of its export.
#include <iterator>
#include <string_view>

#include "kestrum/entrytable.h"
#include "tests/framework/probe.h"

namespace {

using namespace test;
using namespace FRAMEWORKSDK;

constexpr std::string_view kVariant = PROBE_VARIANT;

// Evaluated while the library's globals are set up, so it keeps what the current directory held at
// load time. A lookup inside SawNeighbour would answer for whatever directory is current by then.
const bool g_bSawNeighbour = GetFileAttributesW(L"neighbour") != INVALID_FILE_ATTRIBUTES;

class Probe final : public CFrameUnknown, public IProbe {
public:
    Probe(IUnknown* pOuter, IComponentFactory* pFactory)
        : CFrameUnknown(L"Probe", pOuter), m_pFactory(pFactory) {}

    KESTRUM_DELEGATE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override {
        // The cast chooses the IProbe base of an object that has two bases, so the caller gets a
        // pointer it can use as IProbe.
        if (iid == IID_IProbe) return GetInterface(static_cast<IProbe*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    const char* Variant() override { return PROBE_VARIANT; }
    IComponentFactory* Factory() override { return m_pFactory; }
    bool SawNeighbour() override { return g_bSawNeighbour; }

private:
    IComponentFactory* const m_pFactory;
};

INonDelegatingUnknown* CreateProbe(IUnknown* pOuter, IComponentFactory* pFactory, HRESULT* phr) {
    *phr = S_OK;
    return new Probe(pOuter, pFactory);
}

// The first row has no CLSID and the last no category, so a reader of the table meets both gaps
// around one complete row.
constexpr ComponentTemplate kClasses[] = {
    {L"Skipped", nullptr, &kProbeCategory, CreateProbe},
    {L"Probe", &CLSID_Probe, &kProbeCategory, CreateProbe},
    {L"ProbeWithoutCategory", &CLSID_ProbeWithoutCategory, nullptr, CreateProbe},
};

HRESULT ReportVersion(uint32_t* pdwVersion, uint32_t* /*pdwSecond*/, uint32_t* /*pdwThird*/) {
    *pdwVersion = kVariant == "oldversion" ? 7 : KESTRUM_ENTRY_VERSION;
    return S_OK;
}

// Under "notable" the outputs are filled although the result is E_FAIL, so a caller has to go by
// the result.
HRESULT ListClasses(const ComponentTemplate** ppTable, int32_t* pnCount) {
    *ppTable = kClasses;
    *pnCount = std::size(kClasses);
    return kVariant == "notable" ? E_FAIL : S_OK;
}

HRESULT CreateObject(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                     IComponentFactory* pFactory, void** ppv) {
    return CreateFromClassTable(clsid, iid, pOuter, pFactory, ppv, kClasses, std::size(kClasses));
}

}  // namespace

MODULE_EXPORT HRESULT PROBE_ENTRY(ComponentEntryTable* pTable) {
    // Comes before the first write, so a table of another size is refused untouched.
    if (pTable->dwSize != sizeof(ComponentEntryTable)) return E_FAIL;
    // Reports success with the four pointers as the caller left them.
    if (kVariant == "unfilled") return S_OK;
    pTable->GetVersion = ReportVersion;
    pTable->GetComponentTable = ListClasses;
    pTable->HasObjects = CFrameBaseObject::ObjectsActive;
    pTable->GetClassObject = CreateObject;
    // "refusing" fails only after the table has been filled.
    return kVariant == "refusing" ? E_FAIL : S_OK;
}

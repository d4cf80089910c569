#include "framework/configcenter.h"

#include <fstream>
#include <span>
#include <sstream>

#include "baselib/nomemory.h"
#include "baselib/textutil.h"
#include "framework/configoverrides.h"
#include "framework/configtext.h"
#include "framework/frameworklog.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr char kOverrideFile[] = "__configcentertest.json";
constexpr uint32_t kTextBufferSize = 512;
constexpr char kUnconditionalKey[] = ",";

// The value as the log may show it: the session's keys are secrets, and a log file is read by
// whoever looks into a problem.
const char* Loggable(const char* pszKey, const char* pszValue) {
    const std::string_view key = pszKey ? pszKey : "";
    return key == "SessionSecurityKey" || key == "SessionXorKey" ? "***" : pszValue;
}

BOOL CopyOut(std::string_view value, char* pBuffer, uint32_t* pdwLength) {
    const bool bCopied = VIDIZAVO::CopyText(value, pBuffer, *pdwLength);
    *pdwLength = static_cast<uint32_t>(value.size());
    return bCopied;
}

template <typename Value>
BOOL Store(const std::optional<Value>& value, Value* pValue) {
    if (value) *pValue = *value;
    return value.has_value();
}

void AppendCondition(std::string& conditionKey, std::string_view property, std::string_view value) {
    conditionKey.append(property).append(":").append(value).append(",");
}

// The condition key that the host's properties make. Nothing when it does not know one of them, or
// when no inquiry is installed.
std::optional<std::string> InquireConditionKey(const std::atomic<IGetClientProperty*>& inquiry,
                                               std::span<const std::string> properties) {
    std::string conditionKey = properties.empty() ? kUnconditionalKey : "";
    for (const std::string& property : properties) {
        // Read for each property: an inquiry may install another, and the host free it, as soon as
        // its answer is given.
        IGetClientProperty* pInquiry = inquiry;
        if (!pInquiry) return std::nullopt;
        // The extra byte ends an answer that fills the buffer.
        char szValue[kTextBufferSize + 1] = {};
        uint32_t dwLength = kTextBufferSize;
        if (!pInquiry->GetPropertyValue(property.c_str(), szValue, &dwLength)) {
            FRAMEWORK_LOG("GetPropertyValue failed,key = %s", property.c_str());
            return std::nullopt;
        }
        FRAMEWORK_LOG("GetPropertyValue key = %s,value = %s", property.c_str(), szValue);
        AppendCondition(conditionKey, property, szValue);
    }
    return conditionKey;
}

}  // namespace

CConfigCenter::CConfigCenter(IUnknown* pOuter) : CFrameUnknown(L"ConfigCenter", pOuter) {
    LoadTestFile();
}

void CConfigCenter::LoadTestFile() {
    // A file that cannot be read leaves the text empty, which is not JSON.
    std::ostringstream text;
    text << std::ifstream(kOverrideFile, std::ios::binary).rdbuf();
    const std::optional<ConfigOverrides> overrides = ParseConfigOverrides(text.view());
    if (!overrides) return;

    for (const auto& [key, value] : overrides->shared) {
        Set(key.c_str(), value.c_str());
    }
    for (const ConfigOverrides::Variant& variant : overrides->local) {
        std::vector<PropCondition> conditions;
        for (const auto& [property, value] : variant.conditions) {
            conditions.push_back({property.c_str(), value.c_str()});
        }
        LocalSet(variant.setting.name.c_str(), conditions.data(),
                 static_cast<uint32_t>(conditions.size()), variant.setting.value.c_str());
    }
    m_bFrozen = true;
}

HRESULT CConfigCenter::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IConfigCenter) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

BOOL CConfigCenter::Set(const char* pszKey, const char* pszValue) {
    return VIDIZAVO::UnlessOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        if (m_bFrozen) return TRUE;
        FRAMEWORK_LOG("Set key = %s,val = %s", pszKey, Loggable(pszKey, pszValue));
        if (pszKey && pszValue) {
            const WAutoLock lock(&m_sharedLock);
            m_shared.insert_or_assign(pszKey, pszValue);
        }
        return TRUE;
    });
}

BOOL CConfigCenter::Get(const char* pszKey, char* pBuffer, uint32_t* pdwLength) {
    if (!pszKey || !pBuffer || !pdwLength) return FALSE;
    const WAutoLock lock(&m_sharedLock);
    const auto found = m_shared.find(pszKey);
    return found != m_shared.end() && CopyOut(found->second, pBuffer, pdwLength);
}

BOOL CConfigCenter::Remove(const char* pszKey) {
    return VIDIZAVO::UnlessOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        if (m_bFrozen) return TRUE;
        const WAutoLock lock(&m_sharedLock);
        return pszKey && m_shared.erase(pszKey) != 0;
    });
}

BOOL CConfigCenter::Clear() {
    const WAutoLock lock(&m_sharedLock);
    if (!m_bFrozen) m_shared.clear();
    return TRUE;
}

uint32_t CConfigCenter::GetCount() {
    const WAutoLock lock(&m_sharedLock);
    return static_cast<uint32_t>(m_shared.size());
}

BOOL CConfigCenter::LocalRemove(const char* pszKey) {
    return VIDIZAVO::UnlessOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        if (m_bFrozen) return TRUE;
        const WAutoLock lock(&m_localLock);
        return pszKey && m_local.erase(pszKey) != 0;
    });
}

BOOL CConfigCenter::LocalClear() {
    const WAutoLock lock(&m_localLock);
    if (!m_bFrozen) m_local.clear();
    return TRUE;
}

uint32_t CConfigCenter::LocalGetCount() {
    const WAutoLock lock(&m_localLock);
    return static_cast<uint32_t>(m_local.size());
}

BOOL CConfigCenter::LocalSet(const char* pszKey, const PropCondition* pConditions, uint32_t dwCount,
                             const char* pszValue) {
    return VIDIZAVO::UnlessOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        if (m_bFrozen) return TRUE;
        FRAMEWORK_LOG("LocalSet key = %s,val = %s", pszKey, Loggable(pszKey, pszValue));
        if (!pszKey || !pszValue || (!pConditions && dwCount != 0)) return FALSE;

        std::string conditionKey = dwCount == 0 ? kUnconditionalKey : "";
        PropertyList properties;
        for (uint32_t i = 0; i < dwCount; ++i) {
            const auto [pszProperty, pszWanted] = pConditions[i];
            if (!pszProperty || !pszWanted) return FALSE;
            FRAMEWORK_LOG("LocalSet listCond[%d],Property = %s,val = %s", i, pszProperty,
                          pszWanted);
            AppendCondition(conditionKey, pszProperty, pszWanted);
            properties.emplace_back(pszProperty);
        }

        const WAutoLock lock(&m_localLock);
        // In this order, no lookup sees a part of the variant should memory run out.
        const auto found = m_local.find(pszKey);
        const auto pLocal = found != m_local.end() ? found->second : std::make_shared<LocalValue>();
        pLocal->propertyLists.insert(std::move(properties));
        pLocal->variants.insert_or_assign(conditionKey, pszValue);
        m_local.try_emplace(pszKey, pLocal);
        return TRUE;
    });
}

BOOL CConfigCenter::LocalGet(const char* pszKey, char* pBuffer, uint32_t* pdwLength) {
    return VIDIZAVO::UnlessOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        if (!pszKey || !pBuffer || !pdwLength) return FALSE;
        const std::optional<std::string> value = FindVariant(pszKey);
        if (!value) return FALSE;
        if (value->size() >= *pdwLength) {
            FRAMEWORK_LOG("LocalGet key = %s,valLen = %d is too small", pszKey, *pdwLength);
        }
        return CopyOut(*value, pBuffer, pdwLength);
    });
}

std::optional<std::string> CConfigCenter::FindVariant(const char* pszKey) {
    const WAutoLock lock(&m_localLock);
    const auto found = m_local.find(pszKey);
    if (found == m_local.end()) return std::nullopt;

    const std::shared_ptr<const LocalValue> pLocal = found->second;
    for (const PropertyList& properties : pLocal->propertyLists) {
        if (!m_pInquiry) break;
        const std::optional<std::string> conditionKey = InquireConditionKey(m_pInquiry, properties);
        if (!conditionKey) continue;
        const auto variant = pLocal->variants.find(*conditionKey);
        if (variant != pLocal->variants.end()) return variant->second;
    }
    return std::nullopt;
}

BOOL CConfigCenter::SetPropInquiryInterface(IGetClientProperty* pInquiry) {
    FRAMEWORK_LOG("SetPropInquiryInterface inter = %p", pInquiry);
    // Waits for the lookups that call the old inquiry, which the host frees once this returns.
    const WAutoLock lock(&m_localLock);
    m_pInquiry = pInquiry;
    return TRUE;
}

BOOL CConfigCenter::GetPropInquiryInterface(IGetClientProperty** ppInquiry) {
    if (!ppInquiry) return FALSE;
    *ppInquiry = m_pInquiry;
    return TRUE;
}

BOOL CConfigCenter::GetPropertyValue(const char* /*pszName*/, char* /*pBuffer*/,
                                     uint32_t* /*pdwLength*/) {
    return FALSE;
}

template <typename Value>
BOOL CConfigCenter::GetAs(Parser<Value> parse, const char* pszKey, Value* pValue) {
    if (!pszKey || !pValue) return FALSE;
    const WAutoLock lock(&m_sharedLock);
    const auto found = m_shared.find(pszKey);
    return found != m_shared.end() && Store(parse(found->second), pValue);
}

template <typename Value>
BOOL CConfigCenter::LocalGetAs(Parser<Value> parse, const char* pszKey, Value* pValue) {
    char szText[kTextBufferSize];
    uint32_t dwLength = sizeof(szText);
    return pValue && LocalGet(pszKey, szText, &dwLength) && Store(parse(szText), pValue);
}

BOOL CConfigCenter::GetBool(const char* pszKey, BOOL* pbValue) {
    return GetAs(ParseConfigBool, pszKey, pbValue);
}

BOOL CConfigCenter::GetInt64(const char* pszKey, int64_t* pnValue) {
    return GetAs(ParseConfigInt64, pszKey, pnValue);
}

BOOL CConfigCenter::GetDouble(const char* pszKey, double* pValue) {
    return GetAs(ParseConfigDouble, pszKey, pValue);
}

BOOL CConfigCenter::LocalGetBool(const char* pszKey, BOOL* pbValue) {
    return LocalGetAs(ParseConfigBool, pszKey, pbValue);
}

BOOL CConfigCenter::LocalGetInt64(const char* pszKey, int64_t* pnValue) {
    return LocalGetAs(ParseConfigInt64, pszKey, pnValue);
}

BOOL CConfigCenter::LocalGetDouble(const char* pszKey, double* pValue) {
    return LocalGetAs(ParseConfigDouble, pszKey, pValue);
}

int64_t CConfigCenter::AddCounter(const char* pszKey, int64_t nDelta) {
    return ChangeCounter(pszKey, static_cast<uint64_t>(nDelta));
}

int64_t CConfigCenter::SubCounter(const char* pszKey, int64_t nDelta) {
    return ChangeCounter(pszKey, -static_cast<uint64_t>(nDelta));
}

int64_t CConfigCenter::ChangeCounter(const char* pszKey, uint64_t nDelta) {
    return VIDIZAVO::UnlessOutOfMemory<int64_t>(0, [&]() -> int64_t {
        if (!pszKey) return 0;
        const WAutoLock lock(&m_counterLock);
        auto found = m_counters.find(pszKey);
        if (found == m_counters.end()) found = m_counters.emplace(pszKey, 0).first;
        return static_cast<int64_t>(found->second += nDelta);
    });
}

#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "baselib/wlock.h"
#include "kestrum/configcenter.h"
#include "kestrum/frameunknown.h"

// No operation holds more than one of the three locks.
class CConfigCenter final : public IConfigCenter,
                            public IGetClientProperty,
                            public FRAMEWORKSDK::CFrameUnknown {
public:
    // Reads the override file from the current directory.
    explicit CConfigCenter(IUnknown* pOuter);

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    BOOL Set(const char* pszKey, const char* pszValue) override;
    BOOL Get(const char* pszKey, char* pBuffer, uint32_t* pdwLength) override;
    BOOL Remove(const char* pszKey) override;
    BOOL Clear() override;
    uint32_t GetCount() override;
    BOOL LocalRemove(const char* pszKey) override;
    BOOL LocalClear() override;
    uint32_t LocalGetCount() override;
    BOOL LocalSet(const char* pszKey, const PropCondition* pConditions, uint32_t dwCount,
                  const char* pszValue) override;
    BOOL LocalGet(const char* pszKey, char* pBuffer, uint32_t* pdwLength) override;
    BOOL SetPropInquiryInterface(IGetClientProperty* pInquiry) override;
    BOOL GetPropInquiryInterface(IGetClientProperty** ppInquiry) override;
    BOOL GetBool(const char* pszKey, BOOL* pbValue) override;
    BOOL GetInt64(const char* pszKey, int64_t* pnValue) override;
    BOOL GetDouble(const char* pszKey, double* pValue) override;
    BOOL LocalGetBool(const char* pszKey, BOOL* pbValue) override;
    BOOL LocalGetInt64(const char* pszKey, int64_t* pnValue) override;
    BOOL LocalGetDouble(const char* pszKey, double* pValue) override;
    int64_t AddCounter(const char* pszKey, int64_t nDelta) override;
    int64_t SubCounter(const char* pszKey, int64_t nDelta) override;

    // The inquiry until the host installs its own. It knows no property.
    BOOL GetPropertyValue(const char* pszName, char* pBuffer, uint32_t* pdwLength) override;

private:
    template <typename Value>
    using Table = std::map<std::string, Value, std::less<>>;
    template <typename Value>
    using Parser = std::optional<Value> (*)(std::string_view text);
    using PropertyList = std::vector<std::string>;

    struct MostSpecificFirst {
        bool operator()(const PropertyList& left, const PropertyList& right) const {
            return left.size() != right.size() ? left.size() > right.size() : left < right;
        }
    };

    struct LocalValue {
        std::set<PropertyList, MostSpecificFirst> propertyLists;
        Table<std::string> variants;  // by condition key
    };

    void LoadTestFile();
    std::optional<std::string> FindVariant(const char* pszKey);
    // Wraps around at the ends of the range.
    int64_t ChangeCounter(const char* pszKey, uint64_t nDelta);

    template <typename Value>
    BOOL GetAs(Parser<Value> parse, const char* pszKey, Value* pValue);
    template <typename Value>
    BOOL LocalGetAs(Parser<Value> parse, const char* pszKey, Value* pValue);

    VIDIZAVO::WLock m_sharedLock;
    Table<std::string> m_shared;  // Guarded by m_sharedLock.

    VIDIZAVO::WLock m_localLock;
    // Guarded by m_localLock. A lookup shares the value, since the inquiry may remove its key.
    Table<std::shared_ptr<LocalValue>> m_local;
    // Written under m_localLock; read without it only by GetPropInquiryInterface.
    std::atomic<IGetClientProperty*> m_pInquiry = this;

    VIDIZAVO::WLock m_counterLock;
    Table<uint64_t> m_counters;  // Guarded by m_counterLock.

    bool m_bFrozen = false;  // Written only during construction.
};

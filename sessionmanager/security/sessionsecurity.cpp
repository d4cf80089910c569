#include "sessionmanager/security/sessionsecurity.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "baselib/parsenumber.h"
#include "baselib/wlock.h"
#include "sessionmanager/security/transforms.h"
#include "sessionmanager/sessionlog.h"

namespace {

constexpr uint32_t kSecurityTypeCount = 4;
constexpr uint32_t kMaxSecurityTypeCount = 5;

// What peers use unless they are configured otherwise. They are public.
constexpr CipherKey kDefaultCipherKey = {0x9d, 0x41, 0xc0, 0x7e, 0x53, 0xb8, 0xf6, 0xa2,
                                         0xe0, 0x5d, 0x7c, 0x31, 0x94, 0xab, 0x6e, 0x28};
constexpr XorKey kDefaultXorKey = {0x5e, 0x31, 0xd0, 0x96};

struct Transforms {
    Transforms(const CipherKey& cipherKey, const XorKey& xorKey)
        : xorWords(xorKey), aes(cipherKey), sm4(cipherKey) {}

    CSessionSecurityNone none;
    CSessionSecurityXor xorWords;
    CSessionSecurityAesEcb aes;
    CSessionSecuritySM4 sm4;
    ISessionSecurity* const byType[kSecurityTypeCount] = {&none, &xorWords, &aes, &sm4};
};

VIDIZAVO::WLock g_lock;
std::optional<Transforms> g_transforms;  // Guarded by g_lock.

// Leaves the key as it is when it is not configured.
template <size_t kSize>
bool ReadKey(IConfigCenter* pConfig, const char* pszName, std::array<uint8_t, kSize>& key) {
    constexpr uint32_t kDigitsPerByte = 2;
    constexpr uint32_t kDigits = kDigitsPerByte * kSize;

    // A value that is too long would leave the length as an absent one does, if it were exactly as
    // long as the buffer. So ask for the length first, with no room.
    char szText[kDigits + 1];
    uint32_t dwLength = 0;
    pConfig->Get(pszName, szText, &dwLength);
    const bool bTooLong = dwLength > kDigits;
    dwLength = sizeof(szText);
    if (!bTooLong && !pConfig->Get(pszName, szText, &dwLength)) return true;

    bool bValid = !bTooLong && dwLength == kDigits;
    for (size_t i = 0; bValid && i < kSize; ++i) {
        const std::string_view digits(szText + kDigitsPerByte * i, kDigitsPerByte);
        const auto value = VIDIZAVO::ParseNumber<uint8_t>(digits, VIDIZAVO::kHexadecimal);
        bValid = value.has_value();
        if (value) key[i] = *value;
    }
    if (!bValid) SESSION_ERROR("Invalid %s,expected %u hexadecimal digits.\n", pszName, kDigits);
    return bValid;
}

}  // namespace

bool LoadSessionKeys(IConfigCenter* pConfig) {
    VIDIZAVO::WAutoLock lock(&g_lock);
    if (g_transforms) return true;
    CipherKey cipherKey = kDefaultCipherKey;
    XorKey xorKey = kDefaultXorKey;
    if (!pConfig || !ReadKey(pConfig, "SessionSecurityKey", cipherKey) ||
        !ReadKey(pConfig, "SessionXorKey", xorKey)) {
        return false;
    }
    g_transforms.emplace(cipherKey, xorKey);
    return true;
}

void UnloadSessionKeys() {
    VIDIZAVO::WAutoLock lock(&g_lock);
    g_transforms.reset();
}

ISessionSecurity* GetSessionSecurity(uint8_t bSecurityType) {
    VIDIZAVO::WAutoLock lock(&g_lock);
    return g_transforms && IsValidSecurityType(bSecurityType) ? g_transforms->byType[bSecurityType]
                                                              : nullptr;
}

void ReleaseSessionSecurity(ISessionSecurity* /*pSecurity*/) {}

uint32_t GetSupportedSecurityTypes(uint8_t* pTypes, uint32_t dwCapacity) {
    if (!pTypes) return 0;
    const uint32_t dwCount = std::min(dwCapacity, kSecurityTypeCount);
    std::iota(pTypes, pTypes + dwCount, uint8_t{0});
    return dwCount;
}

uint32_t GetMaxSecurityTypeCount() {
    return kMaxSecurityTypeCount;
}

BOOL IsValidSecurityType(uint8_t bSecurityType) {
    return bSecurityType < kSecurityTypeCount;
}

#include "baselib/guidutil.h"

#include <string>

#include "baselib/textutil.h"
#include "platform/format.h"
#include "platform/system.h"

namespace VIDIZAVO {

HRESULT GUIDFromString(const char* pszText, GUID* pGuid) {
    if (!pszText || !pGuid) return E_INVALIDARG;
    constexpr int kWideTextSize = 64;
    wchar_t szWide[kWideTextSize];
    if (AnsiToUnicode(pszText, szWide, kWideTextSize) == 0) return E_OUTOFMEMORY;
    return platform::ParseClassId(szWide, pGuid);
}

int GUIDToString(const GUID& guid, char* pszText, uint32_t dwSize) {
    const uint8_t* pTail = guid.Data4;
    const std::string text = platform::Format(
        "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2, guid.Data3,
        pTail[0], pTail[1], pTail[2], pTail[3], pTail[4], pTail[5], pTail[6], pTail[7]);
    return CopyTextCounted(text, pszText, dwSize);
}

}  // namespace VIDIZAVO

// GUIDs as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
#pragma once

#include <cstdint>

#include "platform/kernel.h"

namespace VIDIZAVO {

// With the terminator.
inline constexpr uint32_t kGuidTextSize = 39;

// E_INVALIDARG for a null argument, E_OUTOFMEMORY for a text far too long, otherwise the result
// of platform::ParseClassId.
HRESULT GUIDFromString(const char* pszText, GUID* pGuid);

// In lower case. Returns the length, or 0 when the buffer is smaller than kGuidTextSize.
int GUIDToString(const GUID& guid, char* pszText, uint32_t dwSize);

}  // namespace VIDIZAVO

#pragma once

#include <cstdint>

#include "platform/kernel.h"

namespace VIDIZAVO {

// A steady clock with an arbitrary origin.
int64_t GetMicroSeconds();

// The system time, which can be set back.
int64_t GetMicroSecondsSince1970();

// These read "year-month-day hour:minute:second", in which whatever follows the date may be left
// out and is then 0. No time zone is applied. FALSE, with nothing written, for any other text and
// for a date or time that does not exist.
BOOL ParseTime(const char* pszText, SYSTEMTIME* pTime);
BOOL ParseFileTime(const char* pszText, FILETIME* pTime);
BOOL ParseTimeT(const char* pszText, int64_t* pnSecondsSince1970);

}  // namespace VIDIZAVO

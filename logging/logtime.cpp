#include "logging/logtime.h"

#include <ratio>

#include "logging/logplatform.h"

namespace Palvane {
namespace {

constexpr int kTmBaseYear = 1900;

}  // namespace

time_t CurrentSecond() {
    return static_cast<time_t>(GetLogPlatform()->GetTimeMs() / std::milli::den);
}

SYSTEMTIME LocalTimeAt(time_t second) {
    tm local;
    GetLogPlatform()->LocalTime(&second, &local);
    SYSTEMTIME time = {};
    time.wYear = local.tm_year + kTmBaseYear;
    time.wMonth = local.tm_mon + 1;
    time.wDay = local.tm_mday;
    time.wHour = local.tm_hour;
    time.wMinute = local.tm_min;
    time.wSecond = local.tm_sec;
    return time;
}

std::chrono::sys_days LocalDayAt(time_t second) {
    const SYSTEMTIME time = LocalTimeAt(second);
    return std::chrono::year(time.wYear) / time.wMonth / time.wDay;
}

}  // namespace Palvane

/*
 * Fills a buffer from the system's random generator, and returns false if that fails.
 */
#include "platform/random.h"

#include <ntsecapi.h>

namespace platform {

bool FillUnpredictably(std::span<uint8_t> buffer) {
    return RtlGenRandom(buffer.data(), static_cast<ULONG>(buffer.size())) != FALSE;
}

}  // namespace platform

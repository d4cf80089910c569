#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool FillUnpredictably(std::span<uint8_t> buffer) {
    while (!buffer.empty()) {
        const ssize_t nFilled = getrandom(buffer.data(), buffer.size(), 0);
        if (nFilled < 0 && errno != EINTR) return false;
        if (nFilled > 0) buffer = buffer.subspan(nFilled);
    }
    return true;
}

}  // namespace platform

// Reading the small text files through which the system describes itself. Internal to the layer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

// The whole file, read to its end, since the files of /proc and /sys give no size; empty when it
// cannot be opened. The descriptor is closed on exec, so that a child that another thread of the
// host starts meanwhile does not keep it.
inline std::string ReadSystemFile(const char* pszPath) {
    constexpr size_t kChunk = 4096;
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string text;
    char chunk[kChunk];
    for (;;) {
        const ssize_t nRead = read(fd, chunk, sizeof(chunk));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead <= 0) break;
        text.append(chunk, static_cast<size_t>(nRead));
    }
    close(fd);
    return text;
}

}  // namespace platform

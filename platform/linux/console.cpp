#include "platform/console.h"

#include <unistd.h>

#include "platform/linux/nativefile.h"

namespace platform {

void EnsureConsole() {}

void WriteToConsole(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

}  // namespace platform

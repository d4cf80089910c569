#include "platform/console.h"

namespace platform {

void EnsureConsole() {
    AllocConsole();
}

void WriteToConsole(std::string_view text) {
    // Unlike WriteConsole, this also reaches an output that is redirected.
    DWORD dwWritten = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &dwWritten, nullptr);
}

}  // namespace platform

// What the tests need from the operating system and the library does not. Linked into tests only.
#pragma once

namespace platform::testing {

// Replaces this process by the launcher, which gets this program and its arguments. Returns only
// where that cannot be done.
void RestartThrough(const char* pszLauncher, int argc, char** argv);

}  // namespace platform::testing

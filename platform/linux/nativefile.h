// Between the layer's paths and error codes and the kernel's. Internal to the layer.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/types.h"

namespace platform {

// Null counts as empty, which names no file. Trailing separators are dropped, or the kernel would
// follow a link that the path names.
std::string ToNativePath(const wchar_t* pszPath);

// ToNativePath gives the same bytes back. Bytes that are not UTF-8 become lone surrogates, and so
// does a backslash: as a separator it would let a name like "..\x" lead out of its folder.
std::wstring FromNativePath(std::string_view path);

// Sets the last error from errno, after a call on that path has failed, and returns FALSE.
BOOL FailFromErrno(const std::string& path = {});

// Returns the number of bytes written; when that is not all of them, errno says why.
size_t WriteAll(int fd, std::string_view bytes);

}  // namespace platform

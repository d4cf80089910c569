/*
 * Answers questions about the system: it parses class identifiers, finds a mounted USB drive and
 * looks up version values, of which there are none here. The drive is found by going through the
 * mount table and following each block device into sysfs.
 */
#include "platform/system.h"

#include <mntent.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/path.h"
#include "platform/text.h"

namespace platform {
namespace {

// The lengths must match too, so only 38 characters can pass. They are compared as unsigned char
// because isxdigit is undefined for negative values.
bool HasClassIdShape(std::string_view text) {
    constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    return std::ranges::equal(text, kShape, [](unsigned char ch, unsigned char chShape) {
        return chShape == 'x' ? std::isxdigit(ch) != 0 : ch == chShape;
    });
}

// The place of a block device in sysfs names every bus on the way to it.
bool IsUsbDevice(std::string_view device) {
    namespace fs = std::filesystem;
    if (!device.starts_with("/dev/")) return false;
    std::error_code ignored;
    // Follows links, so that a name under /dev/disk leads to the kernel's own name, such as sdb1.
    // If a path cannot be resolved it comes back empty, and the device does not count as USB.
    const fs::path name = fs::weakly_canonical(device, ignored).filename();
    return fs::canonical("/sys/class/block" / name, ignored).native().find("/usb") !=
           std::string::npos;
}

}  // namespace

HRESULT ParseClassId(const wchar_t* pszText, GUID* pGuid) {
    const std::string text = WideToUtf8(pszText);
    // sscanf alone would accept blanks and shorter numbers, and its result is not looked at. On a
    // bad text pGuid stays as it was.
    if (!HasClassIdShape(text)) return kBadClassIdText;
    uint8_t* pTail = pGuid->Data4;
    std::sscanf(text.c_str(), "{%8x-%4hx-%4hx-%2hhx%2hhx-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx}",
                &pGuid->Data1, &pGuid->Data2, &pGuid->Data3, &pTail[0], &pTail[1], &pTail[2],
                &pTail[3], &pTail[4], &pTail[5], &pTail[6], &pTail[7]);
    return S_OK;
}

std::optional<std::wstring> FindUsbDrive() {
    const std::unique_ptr<FILE, decltype(&endmntent)> mounts(setmntent("/proc/self/mounts", "r"),
                                                             endmntent);
    mntent mount;
    char szLine[2 * PATH_MAX];
    while (mounts && getmntent_r(mounts.get(), &mount, szLine, sizeof(szLine))) {
        if (IsUsbDevice(mount.mnt_fsname)) return WithSeparator(AnsiToWide(mount.mnt_dir));
    }
    return std::nullopt;
}

std::optional<std::wstring> ReadVersionValue(const wchar_t*, const wchar_t*) {
    return std::nullopt;
}

}  // namespace platform

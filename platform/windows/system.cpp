#include "platform/system.h"

#include <winioctl.h>

#include <cwchar>
#include <vector>

#include "platform/format.h"

namespace platform {
namespace {

static_assert(kBadClassIdText == CO_E_CLASSSTRING);

// Holds the device name of each disk under the disk's number.
constexpr wchar_t kDiskListKey[] = L"SYSTEM\\CurrentControlSet\\Services\\Disk\\Enum";

struct Translation {
    WORD wLanguage;
    WORD wCodePage;
};

std::optional<DWORD> DiskNumberOf(wchar_t chDrive) {
    HANDLE hVolume =
        CreateFileW(Format(L"\\\\.\\%c:", chDrive).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (hVolume == INVALID_HANDLE_VALUE) return std::nullopt;
    STORAGE_DEVICE_NUMBER device = {};
    DWORD dwFilled = 0;
    const BOOL bKnown = DeviceIoControl(hVolume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0,
                                        &device, sizeof(device), &dwFilled, nullptr);
    CloseHandle(hVolume);

    // Optical drives are numbered apart from the disks.
    if (!bKnown || device.DeviceType != FILE_DEVICE_DISK) return std::nullopt;
    return device.DeviceNumber;
}

bool IsUsbDisk(DWORD dwNumber) {
    wchar_t szDevice[MAX_PATH];
    DWORD dwBytes = sizeof(szDevice);
    return RegGetValueW(HKEY_LOCAL_MACHINE, kDiskListKey, std::to_wstring(dwNumber).c_str(),
                        RRF_RT_REG_SZ, nullptr, szDevice, &dwBytes) == ERROR_SUCCESS &&
           std::wcsstr(szDevice, L"USBSTOR");
}

}  // namespace

HRESULT ParseClassId(const wchar_t* pszText, GUID* pGuid) {
    return CLSIDFromString(pszText, pGuid);
}

std::optional<std::wstring> FindUsbDrive() {
    const DWORD dwDrives = GetLogicalDrives();
    // Not A:, the floppy drive, which a query would set spinning.
    for (wchar_t chDrive = L'B'; chDrive <= L'Z'; ++chDrive) {
        if (!(dwDrives & (1U << (chDrive - L'A')))) continue;
        const std::optional<DWORD> number = DiskNumberOf(chDrive);
        if (number && IsUsbDisk(*number)) return Format(L"%c:\\", chDrive);
    }
    return std::nullopt;
}

std::optional<std::wstring> ReadVersionValue(const wchar_t* pszFile, const wchar_t* pszName) {
    std::vector<BYTE> block(GetFileVersionInfoSizeW(pszFile, nullptr));
    if (block.empty() || !GetFileVersionInfoW(pszFile, 0, block.size(), block.data())) {
        return std::nullopt;
    }

    void* pValue = nullptr;
    UINT nLength = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pValue, &nLength) ||
        nLength < sizeof(Translation)) {
        return std::nullopt;
    }
    const auto* pFirst = static_cast<const Translation*>(pValue);
    const std::wstring key =
        Format(L"\\StringFileInfo\\%04x%04x\\%s", pFirst->wLanguage, pFirst->wCodePage, pszName);
    if (!VerQueryValueW(block.data(), key.c_str(), &pValue, &nLength)) return std::nullopt;
    const auto* pszValue = static_cast<const wchar_t*>(pValue);
    return std::wstring(pszValue, wcsnlen(pszValue, nLength));
}

}  // namespace platform

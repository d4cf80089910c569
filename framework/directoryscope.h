#pragma once

#include <string>

#include "platform/path.h"

// Makes a folder the current directory, for the whole process, until the scope ends. Changes
// nothing when there would be no way back.
class DirectoryScope {
public:
    [[nodiscard]] explicit DirectoryScope(const std::wstring& folder)
        : m_previous(platform::AbsolutePath(L".")),
          m_bChanged(!m_previous.empty() && SetCurrentDirectoryW(folder.c_str())) {}

    ~DirectoryScope() {
        if (m_bChanged) SetCurrentDirectoryW(m_previous.c_str());
    }

    DirectoryScope(const DirectoryScope&) = delete;
    DirectoryScope& operator=(const DirectoryScope&) = delete;

private:
    const std::wstring m_previous;
    const bool m_bChanged;
};

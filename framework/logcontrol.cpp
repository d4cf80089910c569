#include "framework/logcontrol.h"

#include <utility>

#include "baselib/moduleutil.h"
#include "baselib/textutil.h"
#include "framework/frameworklog.h"
#include "framework/logconfigfile.h"
#include "platform/text.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr int kFolderSize = 256;
constexpr size_t kMaxNameLength = 127;

bool IsWritable(const std::string& path) {
    const DWORD dwAttributes = GetFileAttributesW(platform::AnsiToWide(path).c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

BOOL CLogControl::Start(const std::string& fileName) {
    StopWatching();
    char szFolder[kFolderSize];
    if (fileName.empty() ||
        VIDIZAVO::UnicodeToAnsi(VIDIZAVO::GetModulePath(nullptr), szFolder, kFolderSize) == 0) {
        return FALSE;
    }
    m_configPath = szFolder + fileName;
    if (!IsWritable(m_configPath)) return FALSE;

    OnFileChanged();
    m_pWatch = std::make_unique<CFileWatch>();
    if (!m_pWatch->Start(m_configPath, this)) m_pWatch.reset();
    return TRUE;
}

std::optional<int32_t> CLogControl::GetLevel(const std::string& name) {
    WAutoLock lock(&m_lock);
    const auto found = m_levels.find(name);
    if (found == m_levels.end()) return std::nullopt;
    return found->second;
}

void CLogControl::OnFileChanged() {
    if (LoadConfig()) ApplyConfig();
}

BOOL CLogControl::LoadConfig() {
    const std::optional<LogLevelList> list = ReadLogConfig(m_configPath);
    if (!list) {
        FRAMEWORK_LOG("Load log config file %s failed.\n", m_configPath.c_str());
        return FALSE;
    }
    WAutoLock lock(&m_lock);
    for (const LogLevelEntry& entry : list->entries) {
        if (GetLevel(entry.name) == entry.nLevel) continue;
        m_levels[entry.name] = entry.nLevel;
        // Stays set after a file that breaks off, since the repaired one will show no difference.
        m_bChanged = true;
    }
    return list->bComplete;
}

void CLogControl::ApplyConfig() {
    for (const auto& [name, nLevel] : TakeLevelsIfChanged()) {
        m_owner.SetLogLevelByName(platform::AnsiToWide(name).substr(0, kMaxNameLength).c_str(),
                                  nLevel);
    }
}

CLogControl::Levels CLogControl::TakeLevelsIfChanged() {
    WAutoLock lock(&m_lock);
    return std::exchange(m_bChanged, false) ? m_levels : Levels();
}

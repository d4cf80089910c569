#pragma once

#include "kestrum/entrytable.h"

class FwHostStdLibImpl final : public IHostStdLibFuncs {
public:
    void* Malloc(size_t nSize) override;
    void Free(void* pMemory) override;
    void* Memcpy(void* pDest, const void* pSource, size_t nCount) override;
    void* Memmove(void* pDest, const void* pSource, size_t nCount) override;
    size_t Strlen(const char* pszText) override;
    int Strcmp(const char* pszLeft, const char* pszRight) override;
};

#include "framework/hoststdlib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void* FwHostStdLibImpl::Malloc(size_t nSize) {
    return std::malloc(nSize);
}

void FwHostStdLibImpl::Free(void* pMemory) {
    std::free(pMemory);
}

void* FwHostStdLibImpl::Memcpy(void* pDest, const void* pSource, size_t nCount) {
    return pDest && pSource ? std::memcpy(pDest, pSource, nCount) : pDest;
}

void* FwHostStdLibImpl::Memmove(void* pDest, const void* pSource, size_t nCount) {
    return pDest && pSource ? std::memmove(pDest, pSource, nCount) : pDest;
}

size_t FwHostStdLibImpl::Strlen(const char* pszText) {
    return pszText ? std::strlen(pszText) : 0;
}

int FwHostStdLibImpl::Strcmp(const char* pszLeft, const char* pszRight) {
    return std::clamp(std::strcmp(pszLeft, pszRight), -1, 1);
}

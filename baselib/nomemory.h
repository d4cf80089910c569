#pragma once

#include <new>

namespace VIDIZAVO {

// The operation's result, or the fallback when memory ran out: no exception may leave an interface
// or end a thread.
template <typename Result, typename Operation>
Result UnlessOutOfMemory(Result fallback, Operation&& operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return fallback;
    }
}

// False when memory ran out.
template <typename Operation>
bool TryToAllocate(Operation&& operation) {
    return UnlessOutOfMemory(false, [&] {
        operation();
        return true;
    });
}

}  // namespace VIDIZAVO

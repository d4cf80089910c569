// Internal to the Linux layer.
#pragma once

namespace platform {

// The process's one object of this type. It is never destroyed, since threads may still use it
// while the process exits; it stays reachable, so it is no leak.
template <typename State>
State& Immortal() {
    static State* const pState = new State();
    return *pState;
}

}  // namespace platform

// Internal to the Linux layer.
#pragma once

#include <pthread.h>

#include <utility>

namespace platform {

// The calling thread's object of one type, whose OnThreadEnd() runs when the thread ends. That is
// after the destructors of its thread_local objects, which may therefore still use the layer, and
// never for the main thread, whose state outlasts static destruction.
template <typename State>
class ThreadState {
public:
    static State* Get() { return t_pState; }

    static State& Set(State* pState) {
        static const pthread_key_t key = CreateKey();
        pthread_setspecific(key, pState);
        t_pState = pState;
        return *pState;
    }

private:
    static pthread_key_t CreateKey() {
        pthread_key_t key = PTHREAD_KEYS_MAX;  // Stays invalid when the keys have run out.
        pthread_key_create(&key, [](void*) { std::exchange(t_pState, nullptr)->OnThreadEnd(); });
        return key;
    }

    static inline thread_local State* t_pState = nullptr;
};

}  // namespace platform

// The threads services that the statically linked C++ run time and the exception unwinder call:
// once, mutexes and thread-local keys, and nothing else.
//
// The toolchain's own threads library would be linked in for these, and it keeps one TLS index,
// two handles and its thread records for every load of the DLL, none of which it gives back when
// the DLL is unloaded: on x86 the unwinder's frame registration reaches it on every load, and
// after about 1,080 loads the process runs out of TLS indexes. These versions keep nothing that
// is not given back: a mutex or a once flag is the word it is stored in, and the keys are freed
// at unload. The DLL is linked with -no-pthread, so that anything else of the threads library
// that the run time might come to need fails the link rather than being linked in quietly.
//
// What the run time asks of these: short sections (the unwinder's list of frames, the emergency
// exception memory, the thread-local variables' bookkeeping), never recursive, never timed.
#include <pthread.h>

#include "platform/Platform.h"
#include "platform/RunTimeLifetime.h"

namespace __gnu_cxx {
// Gives back the emergency memory that the exception run time sets aside at load.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

// A mutex word: PTHREAD_MUTEX_INITIALIZER (-1) or 0 when free, kLocked when held.
constexpr intptr_t kLocked = 1;

// A once word: PTHREAD_ONCE_INIT (0), then running, then done.
constexpr LONG kOnceRunning = 1;
constexpr LONG kOnceDone = 2;

// The run time makes one or two keys for the whole load (the thread-local variables' own).
constexpr LONG kMaxKeys = 16;

struct Key {
    DWORD index;
    void (*destructor)(void*);
};

// Written under keyLock's exclusive hold; read under its shared one.
SRWLOCK keyLock = SRWLOCK_INIT;
Key keys[kMaxKeys];
LONG keyCount = 0;

// Lets the holder of a short section run; after a while waiting, gives the processor up for good.
void WaitBriefly(unsigned& round) {
    if (++round < 64) {
        YieldProcessor();
    } else if (round < 128) {
        SwitchToThread();
    } else {
        Sleep(1);
    }
}

// A thread's values for the keys, handed to their destructors as POSIX asks, a few rounds at
// most, since a destructor may set a value again.
void RunKeyDestructors() {
    Key current[kMaxKeys];
    LONG count = 0;
    AcquireSRWLockShared(&keyLock);
    count = keyCount;
    for (LONG slot = 0; slot < count; ++slot) {
        current[slot] = keys[slot];
    }
    ReleaseSRWLockShared(&keyLock);
    for (int round = 0; round < PTHREAD_DESTRUCTOR_ITERATIONS && round < 4; ++round) {
        bool ranAny = false;
        for (LONG slot = 0; slot < count; ++slot) {
            void* value = TlsGetValue(current[slot].index);
            if (value != nullptr && current[slot].destructor != nullptr) {
                TlsSetValue(current[slot].index, nullptr);
                current[slot].destructor(value);
                ranAny = true;
            }
        }
        if (!ranAny) {
            return;
        }
    }
}

}  // namespace

extern "C" {

int pthread_once(pthread_once_t* once, void (*function)(void)) {
    unsigned round = 0;
    for (;;) {
        const LONG state = InterlockedCompareExchange(once, kOnceRunning, PTHREAD_ONCE_INIT);
        if (state == PTHREAD_ONCE_INIT) {
            function();
            InterlockedExchange(once, kOnceDone);
            return 0;
        }
        if (state == kOnceDone) {
            return 0;
        }
        WaitBriefly(round);
    }
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
    *mutex = 0;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) {
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    auto* word = reinterpret_cast<LONG_PTR volatile*>(mutex);
    unsigned round = 0;
    for (;;) {
        const LONG_PTR seen = *word;
        if (seen != kLocked &&
            InterlockedCompareExchangePointer(
                reinterpret_cast<PVOID volatile*>(word), reinterpret_cast<PVOID>(kLocked),
                reinterpret_cast<PVOID>(seen)) == reinterpret_cast<PVOID>(seen)) {
            return 0;
        }
        WaitBriefly(round);
    }
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(mutex), nullptr);
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) {
        return EAGAIN;
    }
    AcquireSRWLockExclusive(&keyLock);
    const bool kept = keyCount < kMaxKeys;
    if (kept) {
        keys[keyCount++] = {index, destructor};
    }
    ReleaseSRWLockExclusive(&keyLock);
    if (!kept) {
        TlsFree(index);
        return EAGAIN;
    }
    *key = index;
    return 0;
}

void* pthread_getspecific(pthread_key_t key) {
    return TlsGetValue(key);
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    return TlsSetValue(key, const_cast<void*>(value)) ? 0 : EINVAL;
}

}  // extern "C"

namespace ardune::platform {

void EndRunTimeThread() noexcept {
    RunKeyDestructors();
}

void ReleaseRunTimeForUnload() noexcept {
    // The unloading thread's values go first; those of threads still running are not reachable
    // from here, and are as many as threads that used thread-local variables in this load.
    RunKeyDestructors();
    AcquireSRWLockExclusive(&keyLock);
    for (LONG slot = 0; slot < keyCount; ++slot) {
        TlsFree(keys[slot].index);
    }
    keyCount = 0;
    ReleaseSRWLockExclusive(&keyLock);
    __gnu_cxx::__freeres();
}

}  // namespace ardune::platform

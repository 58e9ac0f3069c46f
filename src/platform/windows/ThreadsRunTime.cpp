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
// exception memory, the thread-local variables' bookkeeping), never recursive, never timed. The
// thread-local variables' bookkeeping (one block per thread that used one: every thread that an
// exception passed through) is handed to its destructor when the thread ends, and at unload for
// the threads that are still running.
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
// POSIX runs a thread's destructors again while they leave values behind; a few rounds do.
constexpr int kDestructorRounds = 4;

struct Key {
    DWORD index;
    void (*destructor)(void*);
};

// A thread's value for a key, kept also here so that the unload can hand the values of every
// thread to their destructors: the threads that set them (a host's, the platform's) outlive the
// load, and TlsGetValue reaches only the caller's own.
struct Value {
    DWORD thread;
    pthread_key_t key;
    void* value;
    Value* next;
};

// Guards keys, keyCount and values.
SRWLOCK keyLock = SRWLOCK_INIT;
Key keys[kMaxKeys];
LONG keyCount = 0;
Value* values = nullptr;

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

using Destructor = void (*)(void*);

// Under keyLock.
Destructor DestructorOf(pthread_key_t key) {
    for (LONG slot = 0; slot < keyCount; ++slot) {
        if (keys[slot].index == key) {
            return keys[slot].destructor;
        }
    }
    return nullptr;
}

// Under keyLock held exclusive: the entry of this thread for this key, when there is one.
Value** FindValue(DWORD thread, pthread_key_t key) {
    for (Value** link = &values; *link != nullptr; link = &(*link)->next) {
        if ((*link)->thread == thread && (*link)->key == key) {
            return link;
        }
    }
    return nullptr;
}

// Takes the entries of one thread, or of every thread when `thread` is 0, out of the list.
Value* TakeValues(DWORD thread) {
    Value* taken = nullptr;
    AcquireSRWLockExclusive(&keyLock);
    for (Value** link = &values; *link != nullptr;) {
        Value* entry = *link;
        if (thread == 0 || entry->thread == thread) {
            *link = entry->next;
            entry->next = taken;
            taken = entry;
        } else {
            link = &entry->next;
        }
    }
    ReleaseSRWLockExclusive(&keyLock);
    return taken;
}

// Hands the values of one thread (or of all, with 0) to their keys' destructors, with no lock
// held, since a destructor may set a value again.
void DestroyValues(DWORD thread) {
    const DWORD self = GetCurrentThreadId();
    for (int round = 0; round < kDestructorRounds; ++round) {
        Value* taken = TakeValues(thread);
        if (taken == nullptr) {
            return;
        }
        while (taken != nullptr) {
            Value* entry = taken;
            taken = entry->next;
            AcquireSRWLockShared(&keyLock);
            const Destructor destructor = DestructorOf(entry->key);
            ReleaseSRWLockShared(&keyLock);
            if (entry->thread == self) {
                TlsSetValue(entry->key, nullptr);
            }
            if (destructor != nullptr) {
                destructor(entry->value);
            }
            HeapFree(GetProcessHeap(), 0, entry);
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
    const DWORD thread = GetCurrentThreadId();
    auto* fresh = value != nullptr
                      ? static_cast<Value*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Value)))
                      : nullptr;
    if (value != nullptr && fresh == nullptr) {
        return ENOMEM;
    }
    if (!TlsSetValue(key, const_cast<void*>(value))) {
        if (fresh != nullptr) {
            HeapFree(GetProcessHeap(), 0, fresh);
        }
        return EINVAL;
    }
    Value* dropped = nullptr;
    AcquireSRWLockExclusive(&keyLock);
    if (Value** link = FindValue(thread, key)) {
        dropped = *link;
        *link = dropped->next;
    }
    if (fresh != nullptr) {
        *fresh = {thread, key, const_cast<void*>(value), values};
        values = fresh;
    }
    ReleaseSRWLockExclusive(&keyLock);
    if (dropped != nullptr) {
        HeapFree(GetProcessHeap(), 0, dropped);
    }
    return 0;
}

}  // extern "C"

namespace ardune::platform {

void EndRunTimeThread() noexcept {
    DestroyValues(GetCurrentThreadId());
}

void ReleaseRunTimeForUnload() noexcept {
    // Every thread's values, the unloading thread's and those of threads that go on running
    // without the library: none of its code runs on them any more.
    DestroyValues(0);
    AcquireSRWLockExclusive(&keyLock);
    for (LONG slot = 0; slot < keyCount; ++slot) {
        TlsFree(keys[slot].index);
    }
    keyCount = 0;
    ReleaseSRWLockExclusive(&keyLock);
    __gnu_cxx::__freeres();
}

}  // namespace ardune::platform

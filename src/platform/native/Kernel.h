// The kernel and window-messaging services that the library uses: events, waits, one-time
// initialisation, slim reader/writer locks, interlocked counters and posted messages.
#pragma once

#include <pthread.h>

#include "platform/native/BaseTypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCWSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL WINAPI CloseHandle(HANDLE handle);
void WINAPI Sleep(DWORD milliseconds);
// Milliseconds since a fixed moment, from a clock that never goes back.
ULONGLONG WINAPI GetTickCount64();

union INIT_ONCE {
    PVOID Ptr;
};
using PINIT_ONCE = INIT_ONCE*;
using PINIT_ONCE_FN = BOOL(CALLBACK*)(PINIT_ONCE initOnce, PVOID parameter, PVOID* context);
#define INIT_ONCE_STATIC_INIT \
    { nullptr }

void WINAPI InitOnceInitialize(PINIT_ONCE initOnce);
BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE initOnce, PINIT_ONCE_FN function, PVOID parameter,
                                LPVOID* context);

// A slim reader/writer lock. The native layer keeps a POSIX reader/writer lock inside it so that
// thread checkers see every acquisition. Like the platform's, it lets a waiting writer in before
// later readers, so that a stream of readers cannot hold a writer off for ever.
struct SRWLOCK {
    pthread_rwlock_t lock;
};
using PSRWLOCK = SRWLOCK*;
#define SRWLOCK_INIT \
    { PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP }

void WINAPI InitializeSRWLock(PSRWLOCK lock);
void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock);
void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock);
void WINAPI AcquireSRWLockShared(PSRWLOCK lock);
void WINAPI ReleaseSRWLockShared(PSRWLOCK lock);

inline LONG InterlockedIncrement(LONG volatile* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

DWORD WINAPI GetCurrentThreadId();

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The kernel and window-messaging services that the library uses: events, waits, processes, waits
// registered with the thread pool, the calling thread's last error, one-time initialisation, slim
// reader/writer locks, interlocked counters and posted messages.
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

// The system error code that the calling thread's latest failed kernel call left.
DWORD WINAPI GetLastError();

// Access rights on a process, as OpenProcess asks for them. SYNCHRONIZE lets the handle be waited
// on, until the process ends; PROCESS_QUERY_LIMITED_INFORMATION lets it be asked its image's path
// (PROCESS_QUERY_INFORMATION includes it).
#define SYNCHRONIZE 0x00100000L
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000

HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// The path is the Win32 one (C:\Games\player.exe) with flags 0, the device one
// (\Device\HarddiskVolume3\Games\player.exe) with PROCESS_NAME_NATIVE. `size` holds the
// buffer's length in characters, the terminating NUL included, and receives the path's length
// without it.
#define PROCESS_NAME_NATIVE 0x00000001
BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size);

// A wait that the thread pool makes on the library's behalf. The callback runs on a thread of the
// pool once the object is signalled (timedOut FALSE) or the time ran out (TRUE).
using WAITORTIMERCALLBACK = void(NTAPI*)(PVOID context, BOOLEAN timedOut);
#define WT_EXECUTEDEFAULT 0x00000000
#define WT_EXECUTEONLYONCE 0x00000008

BOOL WINAPI RegisterWaitForSingleObject(PHANDLE newWaitObject, HANDLE object,
                                        WAITORTIMERCALLBACK callback, PVOID context,
                                        ULONG milliseconds, ULONG flags);
// Ends the wait. With INVALID_HANDLE_VALUE as the completion event it returns once the callbacks
// that are running have returned; with null it does not wait, and fails with ERROR_IO_PENDING when
// one is still running; with an event it signals that event once they have.
BOOL WINAPI UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent);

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

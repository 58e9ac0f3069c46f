// The basic Windows types, result codes and helper macros that the library uses, declared for the
// native build. Sizes follow the Windows data model where the library depends on them (BOOL, LONG,
// DWORD and HRESULT are 32 bits); pointer-sized types follow the host.
#pragma once

#include <cstdint>
#include <cstring>

#define WINAPI
#define STDMETHODCALLTYPE
#define CALLBACK
#define NTAPI

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using UINT32 = std::uint32_t;
using BOOL = int;
using BOOLEAN = BYTE;
using FLOAT = float;
using HRESULT = std::int32_t;
using LPVOID = void*;
using PVOID = void*;
using HANDLE = void*;
using PHANDLE = HANDLE*;
using PDWORD = DWORD*;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

#define TRUE 1
#define FALSE 0

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#define S_OK static_cast<HRESULT>(0x00000000L)
#define S_FALSE static_cast<HRESULT>(0x00000001L)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001L)
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005L)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002L)
#define E_POINTER static_cast<HRESULT>(0x80004003L)
#define E_FAIL static_cast<HRESULT>(0x80004005L)
#define E_UNEXPECTED static_cast<HRESULT>(0x8000FFFFL)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000EL)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057L)
#define E_NOTFOUND static_cast<HRESULT>(0x80070490L)
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106L)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154L)
#define AUDCLNT_E_DEVICE_INVALIDATED static_cast<HRESULT>(0x88890004L)

// The system error codes that the kernel's calls leave for GetLastError.
#define ERROR_SUCCESS 0L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_IO_PENDING 997L

#define FACILITY_WIN32 7
// A system error code as an HRESULT; 0 stays S_OK, and a value that is an HRESULT already stays as
// it is.
constexpr HRESULT HRESULT_FROM_WIN32(unsigned long code) {
    return static_cast<HRESULT>(code) <= 0
               ? static_cast<HRESULT>(code)
               : static_cast<HRESULT>((code & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define LOWORD(l) static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xffff)
#define HIWORD(l) static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xffff)
#define MAKELONG(a, b)                                           \
    static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | \
                      (static_cast<DWORD>(static_cast<WORD>(b)) << 16))
#define MAKEWPARAM(l, h) static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h)))

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
using LPCGUID = const GUID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

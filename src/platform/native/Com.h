// The COM run time as the library uses it: IUnknown, the class context, the apartments and the
// calls.
#pragma once

#include "platform/native/BaseTypes.h"

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_ALL = 0x17,
};

// The apartment that CoInitializeEx puts the calling thread in. CoInitialize is
// CoInitializeEx(reserved, COINIT_APARTMENTTHREADED).
enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

HRESULT WINAPI CoInitialize(LPVOID reserved);
// S_OK for the first initialisation of the thread, S_FALSE for a later one in the same apartment
// (each needs its CoUninitialize), RPC_E_CHANGED_MODE when the thread is in the other apartment
// (that call needs none).
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
void WINAPI CoUninitialize();
// Frees memory that the platform allocated for the caller, such as a device's id or a session's
// identifier.
void WINAPI CoTaskMemFree(LPVOID memory);
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                LPVOID* object);

/* The header beside the Windows headers, in either order, as a window procedure uses it: an HWND
 * goes in as the window, a WCHAR buffer takes the device's name, and the macros take a real
 * WPARAM apart without a conversion warning. */
#ifdef ARDUNE_FIRST
#include <windows.h>
#include "Ardune.h"
#else
#include <windows.h>
#include "Ardune.h"
#endif

LRESULT CALLBACK VolumeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK VolumeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static unsigned int level;
    static int muted;
    if (message == WM_CREATE) {
        WCHAR name[ARDUNE_DEVICE_NAME_CAPACITY];
        if (!Ardune_InitEx(window, WM_APP + 1, 0) || !Ardune_Register(window, WM_APP + 2) ||
            !Ardune_RegisterMicrophone(window, WM_APP + 3)) {
            return -1;
        }
        if (Ardune_GetDeviceName(1, name, ARDUNE_DEVICE_NAME_CAPACITY)) {
            SetWindowTextW(window, name);
        }
        return Ardune_GetLastResult() == ARDUNE_E_BUFFER_TOO_SMALL ? -1 : 0;
    }
    if (message == WM_APP + 1) {
        return Ardune_OnDefaultDeviceChanged();
    }
    if (message == WM_APP + 2 || message == WM_APP + 3) {
        level = ARDUNE_LEVEL(wParam);
        muted = ARDUNE_MUTED(wParam);
        return (LRESULT)(level + (unsigned int)muted);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

"""Ardune.dll from Python with ctypes: prints the level and mute state, toggles the mute state
twice, then listens on a message-only window for a few seconds, printing every volume message and
answering every default-device message.

    python ardune_example.py [PATH\\TO\\Ardune.dll] [SECONDS]

32-bit Python loads only the x86 Ardune.dll, 64-bit Python only the x64 one. Windows only.
"""

import ctypes
import sys
from ctypes import wintypes

WM_APP = 0x8000
WM_TIMER = 0x0113
DEFAULT_DEVICE_MESSAGE = WM_APP + 1
VOLUME_MESSAGE = WM_APP + 2
STOP_TIMER = 1
HWND_MESSAGE = wintypes.HWND(-3)

# Each export: (name, return type, argument types). Every export is cdecl, so the library is
# loaded with ctypes.CDLL, never WinDLL. The window is pointer-sized (c_void_p); every other
# argument is 32 bits; the two reads take a pointer to a 32-bit value.
ARDUNE_EXPORTS = [
    ("Ardune_Init", ctypes.c_int, []),
    ("Ardune_InitEx", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
    ("Ardune_DeInit", None, []),
    ("Ardune_GetMute", ctypes.c_int, [ctypes.POINTER(ctypes.c_int)]),
    ("Ardune_SetMute", ctypes.c_int, [ctypes.c_int]),
    ("Ardune_GetVolumeLevel", ctypes.c_int, [ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_SetVolumeLevel", ctypes.c_int, [ctypes.c_uint]),
    ("Ardune_VolumeLevelStepUp", ctypes.c_int, []),
    ("Ardune_VolumeLevelStepDown", ctypes.c_int, []),
    ("Ardune_Register", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_Unregister", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_DeviceChanged", ctypes.c_int, []),
    ("Ardune_OnDefaultDeviceChanged", ctypes.c_int, []),
    ("Ardune_OnDeviceRemoved", ctypes.c_int, []),
]


def load_ardune(path="Ardune.dll"):
    """The library with every export's types set, so that ctypes converts and checks arguments."""
    library = ctypes.CDLL(path)
    for name, restype, argtypes in ARDUNE_EXPORTS:
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


def decode_volume_message(wparam):
    """The volume message's WPARAM: the level in its low word, the mute flag in its high word."""
    return wparam & 0xFFFF, ((wparam >> 16) & 0xFFFF) != 0


def read_state(ardune):
    """(level, muted), or None when there is no output device."""
    level = ctypes.c_uint()
    mute = ctypes.c_int()
    if ardune.Ardune_GetVolumeLevel(ctypes.byref(level)) != 1:
        return None
    if ardune.Ardune_GetMute(ctypes.byref(mute)) != 1:
        return None
    return level.value, mute.value != 0


def describe(state):
    level, muted = state
    return "level %d, muted %s" % (level, "yes" if muted else "no")


def toggle_mute(ardune):
    """Flips the mute state and reads it back; True when the device took the change."""
    before = read_state(ardune)
    if before is None or ardune.Ardune_SetMute(0 if before[1] else 1) != 1:
        return False
    after = read_state(ardune)
    if after is None or after[1] == before[1]:
        return False
    print("mute toggled; " + describe(after), flush=True)
    return True


class MessageWindow:
    """A message-only window (parent HWND_MESSAGE): needs no display, receives posted messages."""

    CLASS_NAME = "ArdunePythonExample"

    def __init__(self):
        user32 = ctypes.WinDLL("user32", use_last_error=True)
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        self._user32 = user32
        wndproc_type = ctypes.WINFUNCTYPE(
            ctypes.c_ssize_t, wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM
        )
        user32.DefWindowProcW.restype = ctypes.c_ssize_t
        user32.DefWindowProcW.argtypes = [
            wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM
        ]
        # Kept on the object: a callback that Python collected would crash the first message.
        self._wndproc = wndproc_type(user32.DefWindowProcW)
        window_class = WNDCLASSW()
        window_class.lpfnWndProc = ctypes.cast(self._wndproc, ctypes.c_void_p)
        window_class.hInstance = kernel32.GetModuleHandleW(None)
        window_class.lpszClassName = self.CLASS_NAME
        user32.RegisterClassW(ctypes.byref(window_class))
        user32.CreateWindowExW.restype = wintypes.HWND
        user32.CreateWindowExW.argtypes = [
            wintypes.DWORD, wintypes.LPCWSTR, wintypes.LPCWSTR, wintypes.DWORD,
            ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
            wintypes.HWND, wintypes.HMENU, wintypes.HINSTANCE, wintypes.LPVOID,
        ]
        self.handle = user32.CreateWindowExW(
            0, self.CLASS_NAME, "", 0, 0, 0, 0, 0, HWND_MESSAGE, None,
            window_class.hInstance, None
        )

    def destroy(self):
        if self.handle:
            self._user32.DestroyWindow(wintypes.HWND(self.handle))
            self.handle = None


class WNDCLASSW(ctypes.Structure):
    _fields_ = [
        ("style", wintypes.UINT),
        ("lpfnWndProc", ctypes.c_void_p),
        ("cbClsExtra", ctypes.c_int),
        ("cbWndExtra", ctypes.c_int),
        ("hInstance", wintypes.HINSTANCE),
        ("hIcon", wintypes.HICON),
        ("hCursor", wintypes.HANDLE),
        ("hbrBackground", wintypes.HBRUSH),
        ("lpszMenuName", wintypes.LPCWSTR),
        ("lpszClassName", wintypes.LPCWSTR),
    ]


def listen_until_timer(ardune, window, seconds):
    """Runs the message loop on this thread, where the library expects its messages answered."""
    user32 = ctypes.WinDLL("user32")
    user32.SetTimer(wintypes.HWND(window.handle), STOP_TIMER, seconds * 1000, None)
    print("listening for %d seconds" % seconds, flush=True)
    message = wintypes.MSG()
    while user32.GetMessageW(ctypes.byref(message), None, 0, 0) > 0:
        if message.hWnd != window.handle:
            user32.DispatchMessageW(ctypes.byref(message))
        elif message.message == WM_TIMER and message.wParam == STOP_TIMER:
            return
        elif message.message == VOLUME_MESSAGE:
            state = decode_volume_message(message.wParam)
            print("volume changed; " + describe(state), flush=True)
        elif message.message == DEFAULT_DEVICE_MESSAGE:
            taken_over = ardune.Ardune_OnDefaultDeviceChanged() == 1
            state = read_state(ardune) if taken_over else None
            print("default device changed; "
                  + (describe(state) if state else "not taken over"), flush=True)
        else:
            user32.DispatchMessageW(ctypes.byref(message))


def run(ardune, seconds):
    window = MessageWindow()
    if not window.handle:
        return fail("cannot create the message window")
    try:
        if ardune.Ardune_InitEx(window.handle, DEFAULT_DEVICE_MESSAGE, 0) != 1:
            return fail("cannot start the audio library")
        try:
            return use_library(ardune, window, seconds)
        finally:
            # Also removes every registration: nothing is posted to the window after this.
            ardune.Ardune_DeInit()
    finally:
        window.destroy()


def use_library(ardune, window, seconds):
    state = read_state(ardune)
    if state is None:
        return fail("no default output device")
    print(describe(state), flush=True)
    if not toggle_mute(ardune) or not toggle_mute(ardune):
        return fail("the audio device refused the mute change")
    if ardune.Ardune_Register(window.handle, VOLUME_MESSAGE) != 1:
        return fail("cannot register for volume changes")
    listen_until_timer(ardune, window, seconds)
    ardune.Ardune_Unregister(window.handle, VOLUME_MESSAGE)
    print("done", flush=True)
    return 0


def fail(reason):
    print("ardune_example: " + reason, file=sys.stderr)
    return 1


def main(arguments):
    path = arguments[0] if arguments else "Ardune.dll"
    seconds = int(arguments[1]) if len(arguments) > 1 else 5
    return run(load_ardune(path), seconds)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

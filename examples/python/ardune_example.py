"""Ardune.dll from Python with ctypes: prints the level and mute state, flips the mute state and
puts it back as it found it, prints the devices' names and the microphone's state, then listens on
a message-only window for a few seconds, printing every volume message (the microphone's too) and
answering every default-device message. Or lists every output and microphone by its id, or every
application (every program with a sound session on the default output) by its process id.

    python ardune_example.py [SECONDS]     listens for SECONDS (default 5, 1 to 3600)
    python ardune_example.py --devices     lists the devices, each with its id, name, level and
                                           mute state, the defaults marked
    python ardune_example.py --apps        lists the applications, each with its process id,
                                           name, level and mute state

It loads the Ardune.dll beside this script. 32-bit Python loads only the x86 Ardune.dll, 64-bit
Python only the x64 one. Windows 7 or later; Python 3.8 or later.

Exit status 0 when every step worked, 1 when one failed (one line on stderr), 2 for a wrong
command line (a line saying what is wrong, and the usage).
"""

import ctypes
import os
import re
import sys
from ctypes import wintypes

WM_APP = 0x8000
WM_TIMER = 0x0113
DEFAULT_DEVICE_MESSAGE = WM_APP + 1
VOLUME_MESSAGE = WM_APP + 2
MICROPHONE_MESSAGE = WM_APP + 3
STOP_TIMER = 1
DEFAULT_SECONDS = 5
MAX_SECONDS = 3600
USAGE = ("usage: ardune_example.py [SECONDS], 1 to %d, ardune_example.py --devices or "
         "ardune_example.py --apps" % MAX_SECONDS)
HWND_MESSAGE = wintypes.HWND(-3)
# Ardune_Unregister with this message identifier removes every registration of every window.
ARDUNE_ALL_MESSAGES = 0xFFFFFFFF
# Room for every device name that Windows shows, with its NUL.
ARDUNE_DEVICE_NAME_CAPACITY = 256
# Room for every device id that Windows makes, with its NUL.
ARDUNE_DEVICE_ID_CAPACITY = 128
# The WPARAM of the applications' list message: an application went, came, or (after a switch of
# the default output) every one may have changed.
ARDUNE_APPLICATION_REMOVED = 0
ARDUNE_APPLICATION_ADDED = 1
ARDUNE_APPLICATIONS_CHANGED = 2

# Each export: (name, return type, argument types). Every export is cdecl, so the library is
# loaded with ctypes.CDLL, never WinDLL. The window is pointer-sized (c_void_p); every other
# argument is 32 bits; the reads take a pointer to a 32-bit value, the device's name and the list
# of ids a buffer of UTF-16 code units (ctypes.c_wchar is 16 bits on Windows), and a device's id a
# str, which ctypes passes as a UTF-16 string with its NUL. A process id is a 32-bit c_uint, and the
# list of them an array of c_uint, which POINTER(c_uint) takes.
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
    ("Ardune_GetMicrophoneMute", ctypes.c_int, [ctypes.POINTER(ctypes.c_int)]),
    ("Ardune_SetMicrophoneMute", ctypes.c_int, [ctypes.c_int]),
    ("Ardune_GetMicrophoneVolumeLevel", ctypes.c_int, [ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_SetMicrophoneVolumeLevel", ctypes.c_int, [ctypes.c_uint]),
    ("Ardune_RegisterMicrophone", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_UnregisterMicrophone", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_GetDeviceName", ctypes.c_int, [ctypes.c_int, ctypes.c_wchar_p, ctypes.c_uint]),
    ("Ardune_GetLastResult", ctypes.c_int, []),
    ("Ardune_GetVersion", ctypes.c_int, []),
    ("Ardune_GetDefaultDeviceId", ctypes.c_int, [ctypes.c_int, ctypes.c_wchar_p, ctypes.c_uint]),
    ("Ardune_ListDevices", ctypes.c_int,
     [ctypes.c_int, ctypes.c_wchar_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_GetDeviceNameById", ctypes.c_int,
     [ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_uint]),
    ("Ardune_GetDeviceMute", ctypes.c_int, [ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]),
    ("Ardune_SetDeviceMute", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_int]),
    ("Ardune_GetDeviceVolumeLevel", ctypes.c_int,
     [ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_SetDeviceVolumeLevel", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_uint]),
    ("Ardune_RegisterDevice", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_UnregisterDevice", ctypes.c_int,
     [ctypes.c_wchar_p, ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_RegisterDeviceChanges", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_UnregisterDeviceChanges", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
    ("Ardune_GetApplicationMute", ctypes.c_int, [ctypes.c_uint, ctypes.POINTER(ctypes.c_int)]),
    ("Ardune_GetApplicationName", ctypes.c_int, [ctypes.c_uint, ctypes.c_wchar_p, ctypes.c_uint]),
    ("Ardune_GetApplicationVolumeLevel", ctypes.c_int,
     [ctypes.c_uint, ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_ListApplications", ctypes.c_int,
     [ctypes.POINTER(ctypes.c_uint), ctypes.c_uint, ctypes.POINTER(ctypes.c_uint)]),
    ("Ardune_RegisterApplications", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
    ("Ardune_SetApplicationMute", ctypes.c_int, [ctypes.c_uint, ctypes.c_int]),
    ("Ardune_SetApplicationVolumeLevel", ctypes.c_int, [ctypes.c_uint, ctypes.c_uint]),
    ("Ardune_UnregisterApplications", ctypes.c_int,
     [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
]


def library_beside_script():
    """The full path of the Ardune.dll beside this script."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "Ardune.dll")


def load_ardune(path=None):
    """The library with every export's types set, so that ctypes converts and checks arguments.

    Loaded by its full path: since Python 3.8 a bare name is searched neither in the current
    folder nor on PATH."""
    if path is None:
        path = library_beside_script()
    library = ctypes.CDLL(os.path.abspath(path))
    for name, restype, argtypes in ARDUNE_EXPORTS:
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


def decode_volume_message(wparam):
    """The volume message's WPARAM: the level in its low word, the mute flag in its high word."""
    return wparam & 0xFFFF, ((wparam >> 16) & 0xFFFF) != 0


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


LRESULT = ctypes.c_ssize_t
WNDPROC = ctypes.WINFUNCTYPE(LRESULT, wintypes.HWND, wintypes.UINT, wintypes.WPARAM,
                             wintypes.LPARAM)

# Every Win32 function the example calls: (DLL, name, return type, argument types). Without them
# ctypes passes and returns a C int, which cuts a 64-bit handle in half.
WIN32_FUNCTIONS = [
    ("kernel32", "GetModuleHandleW", wintypes.HMODULE, [wintypes.LPCWSTR]),
    ("user32", "RegisterClassW", wintypes.ATOM, [ctypes.POINTER(WNDCLASSW)]),
    ("user32", "UnregisterClassW", wintypes.BOOL, [wintypes.LPCWSTR, wintypes.HINSTANCE]),
    ("user32", "CreateWindowExW", wintypes.HWND,
     [wintypes.DWORD, wintypes.LPCWSTR, wintypes.LPCWSTR, wintypes.DWORD, ctypes.c_int,
      ctypes.c_int, ctypes.c_int, ctypes.c_int, wintypes.HWND, wintypes.HMENU,
      wintypes.HINSTANCE, wintypes.LPVOID]),
    ("user32", "DestroyWindow", wintypes.BOOL, [wintypes.HWND]),
    ("user32", "DefWindowProcW", LRESULT,
     [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]),
    ("user32", "GetMessageW", wintypes.BOOL,
     [ctypes.POINTER(wintypes.MSG), wintypes.HWND, wintypes.UINT, wintypes.UINT]),
    ("user32", "DispatchMessageW", LRESULT, [ctypes.POINTER(wintypes.MSG)]),
    ("user32", "SetTimer", ctypes.c_size_t,
     [wintypes.HWND, ctypes.c_size_t, wintypes.UINT, ctypes.c_void_p]),
    ("user32", "KillTimer", wintypes.BOOL, [wintypes.HWND, ctypes.c_size_t]),
]


def load_win32():
    """user32 and kernel32 with the types of WIN32_FUNCTIONS set: (user32, kernel32)."""
    libraries = {name: ctypes.WinDLL(name, use_last_error=True) for name in ("user32", "kernel32")}
    for dll, name, restype, argtypes in WIN32_FUNCTIONS:
        function = getattr(libraries[dll], name)
        function.restype = restype
        function.argtypes = argtypes
    return libraries["user32"], libraries["kernel32"]


user32, kernel32 = load_win32() if sys.platform == "win32" else (None, None)


class MessageWindow:
    """A message-only window (parent HWND_MESSAGE): needs no display, receives posted messages.
    Its class is registered with it and unregistered after it; the window procedure, which
    Windows calls as long as the window exists, lives as long as the object."""

    CLASS_NAME = "ArdunePythonExample"

    def __init__(self):
        self.handle = None
        self._class = 0
        self._instance = kernel32.GetModuleHandleW(None)
        self._wndproc = WNDPROC(user32.DefWindowProcW)
        window_class = WNDCLASSW()
        window_class.lpfnWndProc = ctypes.cast(self._wndproc, ctypes.c_void_p)
        window_class.hInstance = self._instance
        window_class.lpszClassName = self.CLASS_NAME
        self._class = user32.RegisterClassW(ctypes.byref(window_class))
        if not self._class:
            raise ctypes.WinError(ctypes.get_last_error())
        self.handle = user32.CreateWindowExW(
            0, self.CLASS_NAME, "", 0, 0, 0, 0, 0, HWND_MESSAGE, None, self._instance, None)
        if not self.handle:
            error = ctypes.get_last_error()
            self.destroy()
            raise ctypes.WinError(error)

    def destroy(self):
        if self.handle:
            user32.DestroyWindow(self.handle)
            self.handle = None
        if self._class:
            user32.UnregisterClassW(self.CLASS_NAME, self._instance)
            self._class = 0


def read_state(ardune):
    """(level, muted), or None when there is no output device."""
    level = ctypes.c_uint()
    mute = ctypes.c_int()
    if ardune.Ardune_GetVolumeLevel(ctypes.byref(level)) != 1:
        return None
    if ardune.Ardune_GetMute(ctypes.byref(mute)) != 1:
        return None
    return level.value, mute.value != 0


def device_name(ardune, microphone):
    """The friendly name of the default output or microphone, or None."""
    name = ctypes.create_unicode_buffer(ARDUNE_DEVICE_NAME_CAPACITY)
    if ardune.Ardune_GetDeviceName(1 if microphone else 0, name, len(name)) != 1:
        return None
    return name.value


def describe_microphone(ardune):
    """Read only: the example leaves the microphone as it found it. Without one, why not."""
    level = ctypes.c_uint()
    mute = ctypes.c_int()
    if (ardune.Ardune_GetMicrophoneVolumeLevel(ctypes.byref(level)) != 1
            or ardune.Ardune_GetMicrophoneMute(ctypes.byref(mute)) != 1):
        return "none (0x%08X)" % (ardune.Ardune_GetLastResult() & 0xFFFFFFFF)
    return "%s, %s" % (device_name(ardune, True), describe((level.value, mute.value != 0)))


def list_devices(ardune, microphone):
    """The ids of every active device of that side, or None. The first call asks for the size;
    a device that comes meanwhile makes the list longer, and the call is made again with the size
    it gave, as long as the list grows."""
    needed = ctypes.c_uint()
    ids, capacity = None, 0
    while True:
        needed.value = 0
        if ardune.Ardune_ListDevices(1 if microphone else 0, ids, capacity,
                                     ctypes.byref(needed)) == 1:
            # Each id ends with its NUL and the list with one more: "a\0b\0\0".
            listed = ids[:needed.value].split("\0")
            return listed[:listed.index("")]
        if needed.value <= capacity:
            return None
        capacity = needed.value
        ids = ctypes.create_unicode_buffer(capacity)


def default_device_id(ardune, microphone):
    """The id of the default output or microphone, or None."""
    device_id = ctypes.create_unicode_buffer(ARDUNE_DEVICE_ID_CAPACITY)
    if ardune.Ardune_GetDefaultDeviceId(1 if microphone else 0, device_id, len(device_id)) != 1:
        return None
    return device_id.value


def describe_device(ardune, device_id):
    """The device of that id, whatever the defaults: "Speakers (...), level 35, muted no"."""
    name = ctypes.create_unicode_buffer(ARDUNE_DEVICE_NAME_CAPACITY)
    level = ctypes.c_uint()
    mute = ctypes.c_int()
    if (ardune.Ardune_GetDeviceNameById(device_id, name, len(name)) != 1
            or ardune.Ardune_GetDeviceVolumeLevel(device_id, ctypes.byref(level)) != 1
            or ardune.Ardune_GetDeviceMute(device_id, ctypes.byref(mute)) != 1):
        return "unreadable (0x%08X)" % (ardune.Ardune_GetLastResult() & 0xFFFFFFFF)
    return "%s, %s" % (name.value, describe((level.value, mute.value != 0)))


def print_devices(ardune):
    """Every output and microphone by its id, the defaults marked: the ids that a host keeps in
    its settings to reach the same device at its next start."""
    if ardune.Ardune_Init() != 1:
        return fail("cannot start the audio library")
    try:
        for microphone, side in ((False, "outputs"), (True, "microphones")):
            ids = list_devices(ardune, microphone)
            if ids is None:
                return fail("cannot list the %s (0x%08X)"
                            % (side, ardune.Ardune_GetLastResult() & 0xFFFFFFFF))
            default = default_device_id(ardune, microphone)
            print("%s: %d" % (side, len(ids)), flush=True)
            for device_id in ids:
                print("  %s%s: %s" % (device_id, " (default)" if device_id == default else "",
                                      describe_device(ardune, device_id)), flush=True)
        return 0
    finally:
        ardune.Ardune_DeInit()


def list_applications(ardune):
    """The process id of every application, in ascending order, or None. The first call asks for
    the number; a program that starts to play meanwhile makes the list longer, and the call is
    made again with room for the number it gave, as long as the list grows."""
    count = ctypes.c_uint()
    ids, capacity = None, 0
    while True:
        count.value = 0
        if ardune.Ardune_ListApplications(ids, capacity, ctypes.byref(count)) == 1:
            return [] if ids is None else list(ids[:count.value])
        if count.value <= capacity:
            return None
        capacity = count.value
        ids = (ctypes.c_uint * capacity)()


def describe_application(ardune, process_id):
    """The application of that process: "player.exe, level 35, muted no"; its level is its first
    session's, and it is muted when every one of its sessions is."""
    name = ctypes.create_unicode_buffer(ARDUNE_DEVICE_NAME_CAPACITY)
    level = ctypes.c_uint()
    mute = ctypes.c_int()
    if (ardune.Ardune_GetApplicationName(process_id, name, len(name)) != 1
            or ardune.Ardune_GetApplicationVolumeLevel(process_id, ctypes.byref(level)) != 1
            or ardune.Ardune_GetApplicationMute(process_id, ctypes.byref(mute)) != 1):
        return "unreadable (0x%08X)" % (ardune.Ardune_GetLastResult() & 0xFFFFFFFF)
    return "%s, %s" % (name.value, describe((level.value, mute.value != 0)))


def print_applications(ardune):
    """Every program with a sound session on the default output, by its process id. Where the
    audio system offers no sessions (Wine), the list cannot be made: 0x80004001."""
    if ardune.Ardune_Init() != 1:
        return fail("cannot start the audio library")
    try:
        ids = list_applications(ardune)
        if ids is None:
            return fail("cannot list the applications (0x%08X)"
                        % (ardune.Ardune_GetLastResult() & 0xFFFFFFFF))
        print("applications: %d" % len(ids), flush=True)
        for process_id in ids:
            print("  %d: %s" % (process_id, describe_application(ardune, process_id)), flush=True)
        return 0
    finally:
        ardune.Ardune_DeInit()


def describe(state):
    level, muted = state
    return "level %d, muted %s" % (level, "yes" if muted else "no")


def change_mute(ardune, muted):
    """Sets the mute state and reads it back; True when the device took the change."""
    if ardune.Ardune_SetMute(1 if muted else 0) != 1:
        return False
    after = read_state(ardune)
    if after is None or after[1] != muted:
        return False
    print("mute toggled; " + describe(after), flush=True)
    return True


def flip_mute_and_back(ardune, found):
    """Flips the mute state and puts it back; a change that failed halfway must not leave the
    user's machine muted, so the state found is put back in any case."""
    try:
        return change_mute(ardune, not found) and change_mute(ardune, found)
    finally:
        state = read_state(ardune)
        if state is None or state[1] != found:
            ardune.Ardune_SetMute(1 if found else 0)


def listen_until_timer(ardune, window, seconds):
    """Runs the message loop on this thread, where the library expects its messages answered."""
    if not user32.SetTimer(window.handle, STOP_TIMER, seconds * 1000, None):
        return fail("cannot start the timer")
    print("listening for %d seconds" % seconds, flush=True)
    message = wintypes.MSG()
    # GetMessageW returns -1 on an error, which is no reason to go on.
    while user32.GetMessageW(ctypes.byref(message), None, 0, 0) > 0:
        if message.hWnd != window.handle:
            user32.DispatchMessageW(ctypes.byref(message))
        elif message.message == WM_TIMER and message.wParam == STOP_TIMER:
            break
        elif message.message == VOLUME_MESSAGE:
            state = decode_volume_message(message.wParam)
            print("volume changed; " + describe(state), flush=True)
        elif message.message == MICROPHONE_MESSAGE:
            state = decode_volume_message(message.wParam)
            print("microphone changed; " + describe(state), flush=True)
        elif message.message == DEFAULT_DEVICE_MESSAGE:
            taken_over = ardune.Ardune_OnDefaultDeviceChanged() == 1
            state = read_state(ardune) if taken_over else None
            print("default device changed; "
                  + (describe(state) if state else "not taken over"), flush=True)
        else:
            user32.DispatchMessageW(ctypes.byref(message))
    user32.KillTimer(window.handle, STOP_TIMER)
    return 0


def run(ardune, seconds):
    try:
        window = MessageWindow()
    except OSError as error:
        return fail("cannot create the message window: %s" % error)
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
    if not flip_mute_and_back(ardune, state[1]):
        return fail("the audio device refused the mute change")
    print("output: %s" % device_name(ardune, False), flush=True)
    print("microphone: " + describe_microphone(ardune), flush=True)
    if ardune.Ardune_Register(window.handle, VOLUME_MESSAGE) != 1:
        return fail("cannot register for volume changes")
    # Also without a microphone: its messages start once one is there.
    if ardune.Ardune_RegisterMicrophone(window.handle, MICROPHONE_MESSAGE) != 1:
        return fail("cannot register for the microphone's changes")
    if listen_until_timer(ardune, window, seconds) != 0:
        return 1
    ardune.Ardune_Unregister(window.handle, VOLUME_MESSAGE)
    ardune.Ardune_UnregisterMicrophone(window.handle, MICROPHONE_MESSAGE)
    print("done", flush=True)
    return 0


def fail(reason):
    print("ardune_example: " + reason, file=sys.stderr)
    return 1


def parse_seconds(arguments):
    """(seconds, None) from the command line, as the other examples take it: nothing (5 seconds)
    or one whole number from 1 to 3600; else (None, what is wrong with it)."""
    if not arguments:
        return DEFAULT_SECONDS, None
    if len(arguments) > 1:
        return None, "one argument at most, SECONDS, --devices or --apps, not %d" % len(arguments)
    # Plain ASCII digits only: int() would also take signs, spaces, underscores and other
    # scripts' digits, which the other examples refuse.
    if not re.fullmatch(r"[0-9]+", arguments[0]):
        return None, "%r is not a whole number of seconds" % arguments[0]
    seconds = int(arguments[0])
    if not 1 <= seconds <= MAX_SECONDS:
        return None, "%d seconds is out of range, 1 to %d" % (seconds, MAX_SECONDS)
    return seconds, None


# The listings, by their option: each prints its list and ends.
LISTINGS = {"--devices": print_devices, "--apps": print_applications}


def main(arguments):
    listing = LISTINGS.get(arguments[0]) if len(arguments) == 1 else None
    seconds, wrong = (None, None) if listing else parse_seconds(arguments)
    if wrong is not None:
        fail(wrong)
        print(USAGE, file=sys.stderr)
        return 2
    path = library_beside_script()
    try:
        ardune = load_ardune(path)
    except OSError as error:
        bits = ctypes.sizeof(ctypes.c_void_p) * 8
        return fail("cannot load %s (%s): this %d-bit Python needs the %s Ardune.dll beside it"
                    % (path, error, bits, "x64" if bits == 64 else "x86"))
    return listing(ardune) if listing else run(ardune, seconds)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

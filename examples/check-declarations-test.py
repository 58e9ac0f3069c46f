#!/usr/bin/env python3
"""The declaration check against broken copies of the examples: each case makes one fault in a
scratch copy of include/Ardune.h and examples/, and the check must name it. The unbroken copy
must pass.

    python3 examples/check-declarations-test.py
"""

import importlib.util
import pathlib
import shutil
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

spec = importlib.util.spec_from_file_location("check_declarations", HERE / "check-declarations.py")
checker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(checker)

CS = "examples/csharp/Ardune.cs"
CSWINDOW = "examples/csharp/MessageWindow.cs"
CSPROJ = "examples/csharp/ArduneExample.csproj"
PASEXAMPLE = "examples/pascal/ArduneExample.dpr"
PY = "examples/python/ardune_example.py"
AHK = "examples/autohotkey/ArduneExample.ahk"
PAS = "examples/pascal/Ardune.pas"
CPP = "include/Ardune.hpp"
HEADER = "include/Ardune.h"
DEF = "src/api/Ardune.def"
E2E = "tests/e2e/host/ArduneLibrary.cpp"

# Each case: what it breaks, the file, the text replaced (it must occur), its replacement, and a
# piece of the fault that the check must print.
CASES = [
    ("C#: the default calling convention", CS,
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_GetMute(",
     "[DllImport(Dll)]\n        public static extern int Ardune_GetMute(",
     "Ardune_GetMute: not declared cdecl"),
    ("C#: a 32-bit window", CS, "Ardune_Register(IntPtr window", "Ardune_Register(uint window",
     "Ardune_Register: argument 1 is a 32-bit integer, the header has a pointer-sized window"),
    ("C#: a level read by value", CS, "Ardune_GetVolumeLevel(out uint level)",
     "Ardune_GetVolumeLevel(uint level)",
     "Ardune_GetVolumeLevel: argument 1 is a 32-bit integer, the header has a pointer to"),
    ("C#: a 64-bit message", CS, "uint defaultDeviceMessage", "ulong defaultDeviceMessage",
     "Ardune_InitEx: argument 2 is ulong"),
    ("C#: an export that does not exist", CS,
     "public static extern int Ardune_OnDeviceRemoved();",
     "public static extern int Ardune_OnDeviceRemoved();\n"
     "        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_Shutdown();",
     "Ardune_Shutdown: not an export of Ardune.h"),
    ("C#: built for any CPU", CSPROJ, "<PlatformTarget>$(Platform)</PlatformTarget>",
     "<PlatformTarget>AnyCPU</PlatformTarget>", "must build for x86 or x64"),
    ("C#: RegisterClassW unchecked", CSWINDOW,
     "if (RegisterClassW(ref windowClass) == 0)\n"
     "                throw new Win32Exception(Marshal.GetLastWin32Error(), \"RegisterClassW failed\");",
     "RegisterClassW(ref windowClass);", "RegisterClassW and CreateWindowExW must be checked"),
    ("C#: the class never unregistered", CSWINDOW, "                UnregisterClassW(ClassName, instance);\n",
     "", "the window class is never unregistered"),
    ("C#: an exception out of the window procedure", CSWINDOW,
     "            catch (Exception failure)\n            {\n                HandlerFailure = failure;\n"
     "                return IntPtr.Zero;\n            }\n",
     "            finally\n            {\n            }\n", "the window procedure (Dispatch) lets"),
    ("C#: the two words swapped", CS, "(wParam.ToInt64() & 0xFFFF)",
     "((wParam.ToInt64() >> 16) & 0xFFFF)", "examples/csharp (LevelOf, MutedOf): the volume"),
    ("Python: loaded as stdcall", PY, "library = ctypes.CDLL(os.path.abspath(path))",
     "library = ctypes.WinDLL(os.path.abspath(path))",
     "load_ardune must load the library with ctypes.CDLL"),
    ("Python: loaded by a bare name", PY, "library = ctypes.CDLL(os.path.abspath(path))",
     'library = ctypes.CDLL("Ardune.dll")', "load_ardune must load the DLL by a full path"),
    ("Python: a Win32 function without its types", PY,
     '    ("user32", "KillTimer", wintypes.BOOL, [wintypes.HWND, ctypes.c_size_t]),\n', "",
     "user32.KillTimer is called without its argtypes and restype"),
    ("Python: no name for every message", PY, "ARDUNE_ALL_MESSAGES = 0xFFFFFFFF",
     "ALL_MESSAGES = 0xFFFFFFFF", "examples/python: no name for ARDUNE_ALL_MESSAGES"),
    ("Python: an export left out", PY,
     '    ("Ardune_OnDeviceRemoved", ctypes.c_int, []),\n', "",
     "examples/python: Ardune_OnDeviceRemoved is missing"),
    ("Python: a pointer-sized level", PY,
     '("Ardune_SetVolumeLevel", ctypes.c_int, [ctypes.c_uint])',
     '("Ardune_SetVolumeLevel", ctypes.c_int, [ctypes.c_size_t])',
     "Ardune_SetVolumeLevel: argument 1 is ctypes.c_size_t"),
    ("Python: a 64-bit out value", PY, "[ctypes.POINTER(ctypes.c_int)]",
     "[ctypes.POINTER(ctypes.c_longlong)]", "Ardune_GetMute: argument 1 is ctypes.POINTER"),
    ("Python: the mute flag from the low word", PY,
     "return wparam & 0xFFFF, ((wparam >> 16) & 0xFFFF) != 0",
     "return wparam & 0xFFFF, (wparam & 0xFFFF) != 0",
     "examples/python (decode_volume_message): the volume message"),
    ("AutoHotkey: a call without Cdecl", AHK,
     '"Ardune\\Ardune_SetMute", "Int", mute, "Cdecl Int")',
     '"Ardune\\Ardune_SetMute", "Int", mute, "Int")', "Ardune_SetMute: not declared cdecl"),
    ("AutoHotkey: a call with no return type", AHK,
     '"Ardune\\Ardune_OnDeviceRemoved", "Cdecl Int")', '"Ardune\\Ardune_OnDeviceRemoved")',
     "Ardune_OnDeviceRemoved: not declared cdecl"),
    ("AutoHotkey: an argument missing", AHK,
     '"Ardune\\Ardune_Unregister", "Ptr", window, "UInt", messageId, "Cdecl Int")',
     '"Ardune\\Ardune_Unregister", "Ptr", window, "Cdecl Int")',
     "Ardune_Unregister: 1 arguments, the header has 2"),
    ("AutoHotkey: a window as UInt", AHK,
     '"Ardune\\Ardune_InitEx", "Ptr", window', '"Ardune\\Ardune_InitEx", "UInt", window',
     "Ardune_InitEx: argument 1 is a 32-bit integer, the header has a pointer-sized window"),
    ("AutoHotkey: a handler without Critical", AHK,
     "OnVolumeMessage(wParam, lParam, msg, hwnd) {\n    Critical\n",
     "OnVolumeMessage(wParam, lParam, msg, hwnd) {\n",
     "the message handler OnVolumeMessage does not start with Critical"),
    ("AutoHotkey: the mute flag shifted by 8", AHK, "MutedOf(wParam) => (wParam >> 16) & 0xFFFF",
     "MutedOf(wParam) => (wParam >> 8) & 0xFFFF", "examples/autohotkey (LevelOf, MutedOf)"),
    ("Pascal: the default calling convention", PAS,
     "function Ardune_SetMute(Mute: LongInt): LongInt; cdecl; external ArduneDll;",
     "function Ardune_SetMute(Mute: LongInt): LongInt; external ArduneDll;",
     "Ardune_SetMute: not declared cdecl"),
    ("Pascal: stdcall", PAS, "function Ardune_Init: LongInt; cdecl;",
     "function Ardune_Init: LongInt; stdcall;", "Ardune_Init: not declared cdecl"),
    ("Pascal: a 32-bit window", PAS, "function Ardune_Unregister(Window: Pointer;",
     "function Ardune_Unregister(Window: Cardinal;",
     "Ardune_Unregister: argument 1 is a 32-bit integer, the header has a pointer-sized window"),
    ("Pascal: an extra argument", PAS, "function Ardune_SetVolumeLevel(Level: Cardinal)",
     "function Ardune_SetVolumeLevel(Level, Step: Cardinal)",
     "Ardune_SetVolumeLevel: 2 arguments, the header has 1"),
    ("Pascal: a read by value", PAS, "Ardune_GetMute(var Mute: LongInt)",
     "Ardune_GetMute(Mute: LongInt)",
     "Ardune_GetMute: argument 1 is a 32-bit integer, the header has a pointer to"),
    ("Pascal: a function for the procedure's place", PAS,
     "procedure Ardune_DeInit; cdecl;", "function Ardune_DeInit: Pointer; cdecl;",
     "Ardune_DeInit: returns Pointer"),
    ("Pascal: a message loop that goes on at -1", PASEXAMPLE,
     "while LongInt(GetMessageW(Message, 0, 0, 0)) > 0 do", "while GetMessageW(Message, 0, 0, 0) do",
     "the GetMessageW loop must stop on -1"),
    ("Pascal: every message by another value", PAS, "ArduneAllMessages = Cardinal($FFFFFFFF);",
     "ArduneAllMessages = Cardinal($FFFF);",
     "examples/pascal: the name for ARDUNE_ALL_MESSAGES is 0xFFFF"),
    ("Pascal: the level's mask too narrow", PAS, "Result := Cardinal(WParam and $FFFF);",
     "Result := Cardinal(WParam and $3F);", "examples/pascal (ArduneLevelOf, ArduneMutedOf)"),
    ("C++: the two words swapped", CPP, "static_cast<unsigned int>(wParam & 0xFFFFu)",
     "static_cast<unsigned int>((wParam >> 16) & 0xFFFFu)",
     "include/Ardune.hpp (DecodeVolumeMessage): the volume message"),
    ("the header: the macros' words swapped", HEADER,
     "#define ARDUNE_LEVEL(wParam) ARDUNE_CAST_(unsigned int, (wParam)&0xFFFFu)",
     "#define ARDUNE_LEVEL(wParam) ARDUNE_CAST_(unsigned int, ((wParam) >> 16) & 0xFFFFu)",
     "include/Ardune.h (ARDUNE_LEVEL, ARDUNE_MUTED): the volume message"),
    ("C#: the name's buffer without CharSet.Unicode", CS,
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]",
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]",
     "Ardune_GetDeviceName: argument 2 is an ANSI text"),
    ("C#: a later export left out", CS,
     "        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_GetVersion();\n", "",
     "examples/csharp: Ardune_GetVersion is missing"),
    ("C#: the microphone's level read by value", CS,
     "Ardune_GetMicrophoneVolumeLevel(out uint level)", "Ardune_GetMicrophoneVolumeLevel(uint level)",
     "Ardune_GetMicrophoneVolumeLevel: argument 1 is a 32-bit integer, the header has a pointer"),
    ("Python: the name as bytes", PY,
     "[ctypes.c_int, ctypes.c_wchar_p, ctypes.c_uint]",
     "[ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]",
     "Ardune_GetDeviceName: argument 2 is ctypes.c_char_p"),
    ("Python: the capacity left out", PY,
     "[ctypes.c_int, ctypes.c_wchar_p, ctypes.c_uint]", "[ctypes.c_int, ctypes.c_wchar_p]",
     "Ardune_GetDeviceName: 2 arguments, the header has 3"),
    ("Python: a 64-bit window for the microphone", PY,
     '("Ardune_RegisterMicrophone", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint])',
     '("Ardune_RegisterMicrophone", ctypes.c_int, [ctypes.c_uint, ctypes.c_uint])',
     "Ardune_RegisterMicrophone: argument 1 is a 32-bit integer, the header has a pointer-sized"),
    ("AutoHotkey: a microphone call without Cdecl", AHK,
     '"Ardune\\Ardune_SetMicrophoneMute", "Int", mute, "Cdecl Int")',
     '"Ardune\\Ardune_SetMicrophoneMute", "Int", mute, "Int")',
     "Ardune_SetMicrophoneMute: not declared cdecl"),
    ("AutoHotkey: the name as an ANSI string", AHK, '"Int", microphone, "Ptr", buffer,',
     '"Int", microphone, "AStr", buffer,', "Ardune_GetDeviceName: argument 2 is AStr"),
    ("AutoHotkey: the capacity by another value", AHK, "ArduneDeviceNameCapacity := 256",
     "ArduneDeviceNameCapacity := 128",
     "examples/autohotkey: the name for ARDUNE_DEVICE_NAME_CAPACITY is 128"),
    ("Pascal: the name as PChar", PAS, "Name: PWideChar; Capacity: Cardinal",
     "Name: PChar; Capacity: Cardinal", "Ardune_GetDeviceName: argument 2 is PChar"),
    ("Pascal: the reason without cdecl", PAS,
     "function Ardune_GetLastResult: LongInt; cdecl; external ArduneDll;",
     "function Ardune_GetLastResult: LongInt; external ArduneDll;",
     "Ardune_GetLastResult: not declared cdecl"),
    ("Pascal: the microphone's unregistering without its window", PAS,
     "function Ardune_UnregisterMicrophone(Window: Pointer; MessageId: Cardinal)",
     "function Ardune_UnregisterMicrophone(MessageId: Cardinal)",
     "Ardune_UnregisterMicrophone: 1 arguments, the header has 2"),
    ("the .def: two later ordinals swapped", DEF,
     "Ardune_GetDeviceName @15\n    Ardune_GetLastResult @16",
     "Ardune_GetDeviceName @16\n    Ardune_GetLastResult @15",
     "Ardune_GetDeviceName has ordinal 16, expected 15"),
    ("the .def: a later export among the first fourteen", DEF,
     "Ardune_VolumeLevelStepUp @14\n    Ardune_GetDeviceName @15",
     "Ardune_GetDeviceName @14\n    Ardune_VolumeLevelStepUp @15",
     "Ardune_VolumeLevelStepUp has ordinal 15, expected 14"),
    ("the .def: a later export not exported", DEF, "    Ardune_GetVersion @19\n", "",
     "src/api/Ardune.def: Ardune_GetVersion is not exported"),
    ("the end-to-end table: an ordinal off by one", E2E, '{"Ardune_GetVersion", 19, 0}',
     '{"Ardune_GetVersion", 20, 0}', "Ardune_GetVersion at ordinal 20, the .def has 19"),
    ("the end-to-end table: an argument short", E2E, '{"Ardune_GetDeviceName", 15, 3}',
     '{"Ardune_GetDeviceName", 15, 2}', "Ardune_GetDeviceName with 2 arguments, the header has 3"),
    ("C#: a device's name into a string", CS,
     "Ardune_GetDeviceNameById(string id, StringBuilder name,",
     "Ardune_GetDeviceNameById(string id, string name,",
     "Ardune_GetDeviceNameById: argument 2 is a UTF-16 id, read only, the header has a buffer"),
    ("C#: the list of ids into a StringBuilder", CS,
     "Ardune_ListDevices(int microphone, [Out] char[] ids,",
     "Ardune_ListDevices(int microphone, StringBuilder ids,",
     "Ardune_ListDevices: argument 2 is a StringBuilder (which ends the list at its first NUL)"),
    ("C#: an id without CharSet.Unicode", CS,
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]\n"
     "        public static extern int Ardune_SetDeviceMute(",
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_SetDeviceMute(",
     "Ardune_SetDeviceMute: argument 1 is an ANSI text"),
    ("C#: the list's size by value", CS, "uint capacity,\n                                                    ref uint needed);",
     "uint capacity,\n                                                    uint needed);",
     "Ardune_ListDevices: argument 4 is a 32-bit integer, the header has a pointer to"),
    ("C#: a reason by another value", CS, "DeviceNotActive = unchecked((int)0x88890004)",
     "DeviceNotActive = unchecked((int)0x88890005)",
     "examples/csharp: the name for ARDUNE_E_DEVICE_NOT_ACTIVE is 0x88890005, the header's is "
     "0x88890004"),
    ("Python: an id as bytes", PY,
     '("Ardune_SetDeviceMute", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_int])',
     '("Ardune_SetDeviceMute", ctypes.c_int, [ctypes.c_char_p, ctypes.c_int])',
     "Ardune_SetDeviceMute: argument 1 is ctypes.c_char_p"),
    ("Python: a 32-bit window for a device", PY,
     '("Ardune_RegisterDevice", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_void_p, ctypes.c_uint])',
     '("Ardune_RegisterDevice", ctypes.c_int, [ctypes.c_wchar_p, ctypes.c_uint, ctypes.c_uint])',
     "Ardune_RegisterDevice: argument 2 is a 32-bit integer, the header has a pointer-sized"),
    ("Python: an export of every device left out", PY,
     '    ("Ardune_UnregisterDeviceChanges", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),\n',
     "", "examples/python: Ardune_UnregisterDeviceChanges is missing"),
    ("Python: the id's room by another value", PY, "ARDUNE_DEVICE_ID_CAPACITY = 128",
     "ARDUNE_DEVICE_ID_CAPACITY = 64",
     "examples/python: the name for ARDUNE_DEVICE_ID_CAPACITY is 64, the header's is 128"),
    ("AutoHotkey: a buffer as WStr", AHK,
     '"Ardune\\Ardune_GetDeviceNameById", "WStr", id, "Ptr", buffer,',
     '"Ardune\\Ardune_GetDeviceNameById", "WStr", id, "WStr", buffer,',
     "Ardune_GetDeviceNameById: argument 2 is a UTF-16 id, read only, the header has a buffer"),
    ("AutoHotkey: the list's size by value", AHK,
     '"UInt", capacity, "UInt*", &needed, "Cdecl Int")',
     '"UInt", capacity, "UInt", needed, "Cdecl Int")',
     "Ardune_ListDevices: argument 4 is a 32-bit integer, the header has a pointer to"),
    ("AutoHotkey: a device-changes call without Cdecl", AHK,
     '"Ardune\\Ardune_RegisterDeviceChanges", "Ptr", window, "UInt", message, "Cdecl Int")',
     '"Ardune\\Ardune_RegisterDeviceChanges", "Ptr", window, "UInt", message, "Int")',
     "Ardune_RegisterDeviceChanges: not declared cdecl"),
    ("AutoHotkey: no name for the id's room", AHK, "ArduneDeviceIdCapacity := 128",
     "IdCapacity := 128", "examples/autohotkey: no name for ARDUNE_DEVICE_ID_CAPACITY (128)"),
    ("Pascal: an id as PChar", PAS, "function Ardune_SetDeviceVolumeLevel(Id: PWideChar;",
     "function Ardune_SetDeviceVolumeLevel(Id: PChar;",
     "Ardune_SetDeviceVolumeLevel: argument 1 is PChar"),
    ("Pascal: a device's unregistering without cdecl", PAS,
     "function Ardune_UnregisterDevice(Id: PWideChar; Window: Pointer; MessageId: Cardinal): "
     "LongInt;\n  cdecl; external ArduneDll;",
     "function Ardune_UnregisterDevice(Id: PWideChar; Window: Pointer; MessageId: Cardinal): "
     "LongInt;\n  external ArduneDll;", "Ardune_UnregisterDevice: not declared cdecl"),
    ("Pascal: the microphones' side by another value", PAS, "ArduneSideMicrophone = 1;",
     "ArduneSideMicrophone = 0;",
     "examples/pascal: the name for ARDUNE_SIDE_MICROPHONE is 0, the header's is 1"),
    ("the .def: two ordinals of every device swapped", DEF,
     "Ardune_GetDefaultDeviceId @24\n    Ardune_GetDeviceMute @25",
     "Ardune_GetDefaultDeviceId @25\n    Ardune_GetDeviceMute @24",
     "Ardune_GetDefaultDeviceId has ordinal 25, expected 24"),
    ("the .def: an export of every device among those of 0.2.0", DEF,
     "Ardune_UnregisterMicrophone @23\n    Ardune_GetDefaultDeviceId @24",
     "Ardune_GetDefaultDeviceId @23\n    Ardune_UnregisterMicrophone @24",
     "Ardune_UnregisterMicrophone has ordinal 24, expected 23"),
    ("C#: the list of process ids into an out uint", CS,
     "Ardune_ListApplications([Out] uint[] processIds,", "Ardune_ListApplications(out uint processIds,",
     "Ardune_ListApplications: argument 1 is a pointer to a 32-bit value, the header has a buffer "
     "of 32-bit values"),
    ("C#: an application's name without CharSet.Unicode", CS,
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]\n"
     "        public static extern int Ardune_GetApplicationName(",
     "[DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_GetApplicationName(",
     "Ardune_GetApplicationName: argument 2 is an ANSI text"),
    ("C#: the applications' registration without its list message", CS,
     "Ardune_RegisterApplications(IntPtr window, uint volumeMessage,\n"
     "                                                             uint listMessage);",
     "Ardune_RegisterApplications(IntPtr window, uint volumeMessage);",
     "Ardune_RegisterApplications: 2 arguments, the header has 3"),
    ("C#: the list message's 'list again' by another value", CS, "ApplicationsChanged = 2;",
     "ApplicationsChanged = 3;",
     "examples/csharp: the name for ARDUNE_APPLICATIONS_CHANGED is 3, the header's is 2"),
    ("Python: a pointer-sized process id", PY,
     '("Ardune_GetApplicationMute", ctypes.c_int, [ctypes.c_uint,',
     '("Ardune_GetApplicationMute", ctypes.c_int, [ctypes.c_size_t,',
     "Ardune_GetApplicationMute: argument 1 is ctypes.c_size_t"),
    ("Python: an export of every application left out", PY,
     '    ("Ardune_SetApplicationMute", ctypes.c_int, [ctypes.c_uint, ctypes.c_int]),\n', "",
     "examples/python: Ardune_SetApplicationMute is missing"),
    ("Python: an application's coming by another value", PY, "ARDUNE_APPLICATION_ADDED = 1",
     "ARDUNE_APPLICATION_ADDED = 0",
     "examples/python: the name for ARDUNE_APPLICATION_ADDED is 0, the header's is 1"),
    ("AutoHotkey: the list of process ids into UInt*", AHK,
     '"Ardune\\Ardune_ListApplications", "Ptr", buffer,',
     '"Ardune\\Ardune_ListApplications", "UInt*", buffer,',
     "Ardune_ListApplications: argument 1 is a pointer to a 32-bit value, the header has a buffer "
     "of 32-bit values"),
    ("AutoHotkey: a process id as Ptr", AHK,
     '"Ardune\\Ardune_SetApplicationVolumeLevel", "UInt", processId,',
     '"Ardune\\Ardune_SetApplicationVolumeLevel", "Ptr", processId,',
     "Ardune_SetApplicationVolumeLevel: argument 1 is a pointer-sized value, the header has a "
     "32-bit integer"),
    ("AutoHotkey: an application's handler without Critical", AHK,
     "OnApplicationVolumeMessage(wParam, lParam, msg, hwnd) {\n    Critical\n",
     "OnApplicationVolumeMessage(wParam, lParam, msg, hwnd) {\n",
     "the message handler OnApplicationVolumeMessage does not start with Critical"),
    ("Pascal: the list of process ids as a var", PAS,
     "function Ardune_ListApplications(ProcessIds: PCardinal;",
     "function Ardune_ListApplications(var ProcessIds: Cardinal;",
     "Ardune_ListApplications: argument 1 is a pointer to a 32-bit value, the header has a buffer "
     "of 32-bit values"),
    ("Pascal: a pointer-sized process id", PAS,
     "function Ardune_GetApplicationMute(ProcessId: Cardinal;",
     "function Ardune_GetApplicationMute(ProcessId: NativeUInt;",
     "Ardune_GetApplicationMute: argument 1 is a pointer-sized window, the header has a 32-bit "
     "integer"),
    ("Pascal: the applications' unregistering without cdecl", PAS,
     "  ListMessage: Cardinal): LongInt; cdecl; external ArduneDll;\n\n",
     "  ListMessage: Cardinal): LongInt; external ArduneDll;\n\n",
     "Ardune_UnregisterApplications: not declared cdecl"),
    ("the .def: two ordinals of every application swapped", DEF,
     "Ardune_GetApplicationMute @35\n    Ardune_GetApplicationName @36",
     "Ardune_GetApplicationMute @36\n    Ardune_GetApplicationName @35",
     "Ardune_GetApplicationMute has ordinal 36, expected 35"),
    ("the .def: an export of every application among those of every device", DEF,
     "Ardune_UnregisterDeviceChanges @34\n    Ardune_GetApplicationMute @35",
     "Ardune_GetApplicationMute @34\n    Ardune_UnregisterDeviceChanges @35",
     "Ardune_UnregisterDeviceChanges has ordinal 35, expected 34"),
    ("the header: a list of process ids without its capacity", HEADER,
     "Ardune_ListApplications(unsigned int* processIds, unsigned int capacity,",
     "Ardune_ListApplications(unsigned int* processIds, unsigned int room,",
     "Ardune_ListApplications: argument 1 is a buffer of 32-bit values, the header has a pointer "
     "to a 32-bit value"),
    ("the header: an export that no example has", HEADER,
     "ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void);",
     "ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void);\n"
     "ARDUNE_API int ARDUNE_CALL Ardune_GetBalance(unsigned int* balance);",
     "examples/pascal: Ardune_GetBalance is missing"),
]


# A copy of the C# declarations outside the example, as the NuGet package ships one, checked alone
# (check-declarations.py --csharp): each case breaks the copy, as above.
BINDING = "binding/Ardune.cs"
BINDING_CASES = [
    ("the packaged C#: an export left out", BINDING,
     "        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]\n"
     "        public static extern int Ardune_VolumeLevelStepDown();\n", "",
     "Ardune_VolumeLevelStepDown is missing"),
    ("the packaged C#: a constant's value", BINDING, "DeviceNameCapacity = 256",
     "DeviceNameCapacity = 255", "the name for ARDUNE_DEVICE_NAME_CAPACITY is 255"),
    ("the packaged C#: the mute flag from the low word", BINDING,
     "((wParam.ToInt64() >> 16) & 0xFFFF) != 0", "(wParam.ToInt64() & 0xFFFF) != 0",
     "(LevelOf, MutedOf): the volume message"),
]


def scratch_copy(folder):
    shutil.copytree(ROOT / "include", folder / "include")
    shutil.copytree(ROOT / "examples", folder / "examples",
                    ignore=shutil.ignore_patterns("__pycache__"))
    for path in (DEF, E2E):
        (folder / path).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / path, folder / path)
    (folder / BINDING).parent.mkdir()
    shutil.copy(ROOT / CS, folder / BINDING)


def check_all(folder):
    """The faults of the examples and of the binding's copy."""
    return checker.check(folder)[1] + checker.check_csharp_binding(folder, folder / BINDING)[1]


def run_case(folder, path, old, new):
    """The check's faults with one replacement made; the file is restored afterwards."""
    target = folder / path
    original = target.read_text()
    if old not in original:
        raise AssertionError("the text to break is no longer in %s: %r" % (path, old))
    target.write_text(original.replace(old, new, 1))
    try:
        return check_all(folder)
    finally:
        target.write_text(original)


def main():
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="ardune-check-declarations.") as scratch:
        folder = pathlib.Path(scratch)
        scratch_copy(folder)
        baseline = check_all(folder)
        if baseline:
            print("FAIL: the unbroken examples: %s" % baseline)
            failed += 1
        else:
            passed += 1
        for description, path, old, new, expected in CASES + BINDING_CASES:
            try:
                faults = run_case(folder, path, old, new)
            except AssertionError as error:
                print("FAIL: %s: %s" % (description, error))
                failed += 1
                continue
            if any(expected in fault for fault in faults):
                passed += 1
            else:
                print("FAIL: %s: expected a fault with %r, got %s" % (description, expected,
                                                                       faults))
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

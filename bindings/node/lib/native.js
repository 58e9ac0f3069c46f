'use strict';
// Ardune.dll's 42 exports, declared for koffi, and the Windows functions that the binding needs
// beside them. Nothing is loaded until the first call, so that requiring the package never fails:
// tools that only read its types may require it on any system.

const path = require('node:path');

// The folder of the DLL built for each architecture that Windows Node runs on.
const DLL_FOLDERS = {
    ia32: 'win32-ia32',
    x64: 'win32-x64'
};

// Every export is cdecl on x86 (the declarations say so; on x64 the word is ignored). A window is
// pointer-sized and passed as a number (intptr_t); a device id is a UTF-16 string (str16); a text
// the library writes goes into a Buffer, passed as its memory.
const ARDUNE_EXPORTS = [
    'int Ardune_Init()',
    'int Ardune_InitEx(intptr_t targetWindow, uint32_t defaultDeviceMessage, uint32_t reserved)',
    'void Ardune_DeInit()',
    'int Ardune_DeviceChanged()',
    'int Ardune_OnDefaultDeviceChanged()',
    'int Ardune_OnDeviceRemoved()',
    'int Ardune_GetMute(_Out_ int *mute)',
    'int Ardune_SetMute(int mute)',
    'int Ardune_GetVolumeLevel(_Out_ uint32_t *level)',
    'int Ardune_SetVolumeLevel(uint32_t level)',
    'int Ardune_VolumeLevelStepUp()',
    'int Ardune_VolumeLevelStepDown()',
    'int Ardune_Register(intptr_t window, uint32_t message)',
    'int Ardune_Unregister(intptr_t window, uint32_t message)',
    'int Ardune_GetMicrophoneMute(_Out_ int *mute)',
    'int Ardune_SetMicrophoneMute(int mute)',
    'int Ardune_GetMicrophoneVolumeLevel(_Out_ uint32_t *level)',
    'int Ardune_SetMicrophoneVolumeLevel(uint32_t level)',
    'int Ardune_RegisterMicrophone(intptr_t window, uint32_t message)',
    'int Ardune_UnregisterMicrophone(intptr_t window, uint32_t message)',
    'int Ardune_GetDeviceName(int microphone, void *name, uint32_t capacity)',
    'int Ardune_GetLastResult()',
    'int Ardune_GetVersion()',
    'int Ardune_GetDefaultDeviceId(int microphone, void *id, uint32_t capacity)',
    'int Ardune_GetDeviceMute(str16 id, _Out_ int *mute)',
    'int Ardune_GetDeviceNameById(str16 id, void *name, uint32_t capacity)',
    'int Ardune_GetDeviceVolumeLevel(str16 id, _Out_ uint32_t *level)',
    'int Ardune_ListDevices(int microphone, void *ids, uint32_t capacity, _Out_ uint32_t *needed)',
    'int Ardune_RegisterDevice(str16 id, intptr_t window, uint32_t message)',
    'int Ardune_RegisterDeviceChanges(intptr_t window, uint32_t message)',
    'int Ardune_SetDeviceMute(str16 id, int mute)',
    'int Ardune_SetDeviceVolumeLevel(str16 id, uint32_t level)',
    'int Ardune_UnregisterDevice(str16 id, intptr_t window, uint32_t message)',
    'int Ardune_UnregisterDeviceChanges(intptr_t window, uint32_t message)',
    'int Ardune_GetApplicationMute(uint32_t processId, _Out_ int *mute)',
    'int Ardune_GetApplicationName(uint32_t processId, void *name, uint32_t capacity)',
    'int Ardune_GetApplicationVolumeLevel(uint32_t processId, _Out_ uint32_t *level)',
    'int Ardune_ListApplications(void *processIds, uint32_t capacity, _Out_ uint32_t *count)',
    'int Ardune_RegisterApplications(intptr_t window, uint32_t volumeMessage, uint32_t list)',
    'int Ardune_SetApplicationMute(uint32_t processId, int mute)',
    'int Ardune_SetApplicationVolumeLevel(uint32_t processId, uint32_t level)',
    'int Ardune_UnregisterApplications(intptr_t window, uint32_t volumeMessage, uint32_t list)',
];

// The Windows functions of the message-only window, its thread and the reasons' texts: stdcall on
// x86, as every Windows API is.
const WINDOWS_FUNCTIONS = {
    user32: [
        'intptr_t CreateWindowExW(uint32_t exStyle, str16 className, str16 windowName, ' +
            'uint32_t style, int x, int y, int width, int height, intptr_t parent, ' +
            'intptr_t menu, intptr_t instance, intptr_t param)',
        'int DestroyWindow(intptr_t window)',
        'int GetMessageW(_Out_ ARDUNE_MSG *message, intptr_t window, uint32_t first, ' +
            'uint32_t last)',
        'intptr_t DispatchMessageW(const ARDUNE_MSG *message)',
        'int PostMessageW(intptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)',
    ],
    kernel32: [
        'uint32_t GetCurrentThreadId()',
        'uint32_t GetLastError()',
        'uint32_t FormatMessageW(uint32_t flags, intptr_t source, uint32_t messageId, ' +
            'uint32_t languageId, void *buffer, uint32_t size, intptr_t arguments)',
    ],
};

function dllPath(arch = process.arch) {
    const folder = DLL_FOLDERS[arch];
    if (process.platform !== 'win32' || folder === undefined) {
        throw new Error(
            `ardune runs on Windows, in 32-bit (ia32) or 64-bit (x64) Node, ` +
            `not on ${process.platform}-${arch}`);
    }
    return path.join(__dirname, '..', folder, 'Ardune.dll');
}

// Declares each prototype of a list on a loaded library, under the function's name.
function declareAll(library, convention, prototypes) {
    const functions = {};
    for (const prototype of prototypes) {
        const name = prototype.match(/(\w+)\(/)[1];
        functions[name] = library.func(prototype.replace(`${name}(`, `${convention} ${name}(`));
    }
    return functions;
}

let koffi = null;
function loadKoffi() {
    if (koffi === null) {
        koffi = require('koffi');
        const point = koffi.struct('ARDUNE_POINT', {x: 'int32_t', y: 'int32_t'});
        koffi.struct('ARDUNE_MSG', {
            hwnd: 'intptr_t',
            message: 'uint32_t',
            wParam: 'uintptr_t',
            lParam: 'intptr_t',
            time: 'uint32_t',
            pt: point,
            lPrivate: 'uint32_t',
        });
    }
    return koffi;
}

let ardune = null;
// The library's exports, by their names (Ardune_Init, ...), loaded on the first call.
function library() {
    if (ardune === null) {
        const file = dllPath();
        ardune = declareAll(loadKoffi().load(file), '__cdecl', ARDUNE_EXPORTS);
    }
    return ardune;
}

let windows = null;
// The Windows functions above, by their names, loaded on the first call (once per thread).
function windowsFunctions() {
    if (windows === null) {
        const k = loadKoffi();
        windows = {};
        for (const [dll, prototypes] of Object.entries(WINDOWS_FUNCTIONS)) {
            Object.assign(windows, declareAll(k.load(`${dll}.dll`), '__stdcall', prototypes));
        }
    }
    return windows;
}

module.exports = {
    ARDUNE_EXPORTS,
    dllPath,
    library,
    windowsFunctions
};

'use strict';
// The master volume and mute of the default output and microphone, of every device by its id and
// of every application by its process id, with events for their changes, on Ardune.dll.
//
// Every call runs on the thread that required the package (the library initialises COM there and
// must be torn down there): Node's main thread, or Electron's main process. The library posts its
// messages to a message-only window that a worker thread owns; each becomes an event here.

const {EventEmitter} = require('node:events');
const native = require('./lib/native');
const {ArduneError} = require('./lib/errors');
const {EventWindow} = require('./lib/event-window');
const {MESSAGE, FIRST_DEVICE_MESSAGE, WM_APP_LAST} = require('./lib/event-protocol');

const NAME_CAPACITY = 256;
const ID_CAPACITY = 128;
const BUFFER_TOO_SMALL = 0x8007007a;
// A device or an application that went between the list and the reads of its entry.
const GONE = new Set([0x80070490, 0x88890004]);
// A list that changes between the call for its size and the next grows at most this often.
const LIST_ATTEMPTS = 8;

const SIDES = {
    output: 0,
    microphone: 1
};
const DEVICE_CHANGE_KINDS = {
    1: 'added',
    2: 'removed',
    3: 'default',
    4: 'renamed'
};
const APPLICATION_LIST_KINDS = {
    0: 'removed',
    1: 'added',
    2: 'changed'
};

// Each event's registration with the library, on the event window.
const EVENT_REGISTRATIONS = {
    volume: {
        register: (lib, window) => lib.Ardune_Register(window, MESSAGE.volume),
        unregister: (lib, window) => lib.Ardune_Unregister(window, MESSAGE.volume),
    },
    microphone: {
        register: (lib, window) => lib.Ardune_RegisterMicrophone(window, MESSAGE.microphone),
        unregister: (lib, window) => lib.Ardune_UnregisterMicrophone(window, MESSAGE.microphone),
    },
    devicechange: {
        register: (lib, window) => lib.Ardune_RegisterDeviceChanges(window, MESSAGE.devicechange),
        unregister: (lib, window) =>
            lib.Ardune_UnregisterDeviceChanges(window, MESSAGE.devicechange),
    },
    application: {
        register: (lib, window) => lib.Ardune_RegisterApplications(window, MESSAGE.application, 0),
        unregister: (lib, window) =>
            lib.Ardune_UnregisterApplications(window, MESSAGE.application, 0),
    },
    applicationlist: {
        register: (lib, window) =>
            lib.Ardune_RegisterApplications(window, 0, MESSAGE.applicationlist),
        unregister: (lib, window) =>
            lib.Ardune_UnregisterApplications(window, 0, MESSAGE.applicationlist),
    },
};

// The level and mute flag of a volume message's WPARAM.
function volumeState(wParam) {
    return {level: wParam & 0xffff, muted: ((wParam >>> 16) & 0xffff) !== 0};
}

// The text before the first NUL of a buffer of UTF-16 code units.
function wideText(buffer) {
    const text = buffer.toString('utf16le');
    const end = text.indexOf('\0');
    return end < 0 ? text : text.slice(0, end);
}

function checkLevel(level) {
    if (!Number.isInteger(level) || level < 0 || level > 0xffffffff) {
        throw new TypeError(`a level is a whole number from 0 to 100, not ${String(level)}`);
    }
}

function checkMuted(muted) {
    if (typeof muted !== 'boolean') {
        throw new TypeError(`a mute state is true or false, not ${String(muted)}`);
    }
}

// The DLL reads an id up to its first NUL: an id with one inside would name another device.
function checkId(id) {
    if (typeof id !== 'string' || id === '' || id.includes('\0')) {
        throw new TypeError(
            `a device id is a non-empty string without NUL characters, not ${JSON.stringify(id)}`);
    }
}

function checkProcessId(processId) {
    if (!Number.isInteger(processId) || processId < 0 || processId > 0xffffffff) {
        throw new TypeError(`a process id is a whole number, not ${String(processId)}`);
    }
}

function sideNumber(side) {
    if (!Object.hasOwn(SIDES, side)) {
        throw new TypeError(`a side is 'output' or 'microphone', not ${String(side)}`);
    }
    return SIDES[side];
}

class Ardune extends EventEmitter {
    constructor() {
        super();
        this._initialised = false;
        this._closing = false;
        this._messageWindow = null;
        this._devices = new Map();         // id -> {id, message, callbacks}
        this._deviceMessages = new Map();  // message -> the same entry
        this._nextDeviceMessage = FIRST_DEVICE_MESSAGE;
        this.on('newListener', (name) => this._listenerAdded(name));
        this.on('removeListener', (name) => this._listenerRemoved(name));
    }

    // --- Starting and stopping

    // Initialises the library; every other call does it when it is needed.
    init() {
        if (this._initialised)
            return;
        const lib = native.library();
        if (!lib.Ardune_Init())
            throw new ArduneError('init', lib.Ardune_GetLastResult());
        this._initialised = true;
    }

    // Tears the library down, ends the event window's thread and removes every listener. A later
    // call initialises again.
    close() {
        if (this._closing)
            return;
        this._closing = true;
        try {
            // After the teardown nothing is posted any more: the window can go.
            if (this._initialised)
                native.library().Ardune_DeInit();
            this._initialised = false;
            if (this._messageWindow !== null)
                this._messageWindow.close();
            this._messageWindow = null;
            this._devices.clear();
            this._deviceMessages.clear();
            for (const name of Object.keys(EVENT_REGISTRATIONS))
                this.removeAllListeners(name);
        } finally {
            this._closing = false;
        }
    }

    // "major.minor.patch" of the loaded DLL.
    get version() {
        const word = native.library().Ardune_GetVersion();
        return `${(word >> 16) & 0xff}.${(word >> 8) & 0xff}.${word & 0xff}`;
    }

    // Every export of the DLL, by its name, as declared for koffi: for what the methods leave
    // out (Ardune_InitEx and its hand-off, say). Mixing them with the methods is the caller's
    // risk.
    get native() { return native.library(); }

    // --- The default output

    getVolume() { return this._read('getVolume', 'Ardune_GetVolumeLevel'); }

    setVolume(level) {
        checkLevel(level);
        this._call('setVolume', 'Ardune_SetVolumeLevel', [level], {tookLevel: true});
    }

    // One step of the device's own size, as the volume keys do; returns the new level.
    stepVolumeUp() {
        this._call('stepVolumeUp', 'Ardune_VolumeLevelStepUp', []);
        return this.getVolume();
    }

    stepVolumeDown() {
        this._call('stepVolumeDown', 'Ardune_VolumeLevelStepDown', []);
        return this.getVolume();
    }

    isMuted() { return this._read('isMuted', 'Ardune_GetMute') !== 0; }

    setMuted(muted) {
        checkMuted(muted);
        this._call('setMuted', 'Ardune_SetMute', [muted ? 1 : 0]);
    }

    // --- The default microphone

    getMicrophoneVolume() {
        return this._read('getMicrophoneVolume', 'Ardune_GetMicrophoneVolumeLevel');
    }

    setMicrophoneVolume(level) {
        checkLevel(level);
        this._call(
            'setMicrophoneVolume', 'Ardune_SetMicrophoneVolumeLevel', [level], {tookLevel: true});
    }

    isMicrophoneMuted() {
        return this._read('isMicrophoneMuted', 'Ardune_GetMicrophoneMute') !== 0;
    }

    setMicrophoneMuted(muted) {
        checkMuted(muted);
        this._call('setMicrophoneMuted', 'Ardune_SetMicrophoneMute', [muted ? 1 : 0]);
    }

    // --- Every device, by its id

    // The friendly name of the default output or microphone.
    getDefaultDeviceName(side = 'output') {
        const microphone = sideNumber(side);
        return this._text(
            'getDefaultDeviceName', 'Ardune_GetDeviceName', [microphone], NAME_CAPACITY);
    }

    getDefaultDeviceId(side = 'output') {
        const microphone = sideNumber(side);
        return this._text(
            'getDefaultDeviceId', 'Ardune_GetDefaultDeviceId', [microphone], ID_CAPACITY);
    }

    // Every active device of that side, in the audio system's order, the default marked.
    listDevices(side = 'output') {
        const microphone = sideNumber(side);
        const defaultId = this._unlessGone(() => this.getDefaultDeviceId(side));
        const devices = [];
        for (const id of this._deviceIds(microphone)) {
            const device = this._unlessGone(() => ({
                                                id,
                                                side,
                                                name: this.getDeviceName(id),
                                                level: this.getDeviceVolume(id),
                                                muted: this.isDeviceMuted(id),
                                                isDefault: id === defaultId,
                                            }));
            if (device !== null)
                devices.push(device);
        }
        return devices;
    }

    getDeviceName(id) {
        checkId(id);
        return this._text('getDeviceName', 'Ardune_GetDeviceNameById', [id], NAME_CAPACITY);
    }

    getDeviceVolume(id) {
        checkId(id);
        return this._read('getDeviceVolume', 'Ardune_GetDeviceVolumeLevel', [id]);
    }

    setDeviceVolume(id, level) {
        checkId(id);
        checkLevel(level);
        this._call(
            'setDeviceVolume', 'Ardune_SetDeviceVolumeLevel', [id, level], {tookLevel: true});
    }

    isDeviceMuted(id) {
        checkId(id);
        return this._read('isDeviceMuted', 'Ardune_GetDeviceMute', [id]) !== 0;
    }

    setDeviceMuted(id, muted) {
        checkId(id);
        checkMuted(muted);
        this._call('setDeviceMuted', 'Ardune_SetDeviceMute', [id, muted ? 1 : 0]);
    }

    // Calls callback({id, level, muted}) on every change of that device's level or mute state,
    // whoever made it; the device need not be present yet. Returns the function that stops it.
    onDevice(id, callback) {
        checkId(id);
        if (typeof callback !== 'function')
            throw new TypeError('the callback is a function');
        const entry = this._devices.get(id) ?? this._registerDevice(id);
        entry.callbacks.add(callback);
        this._messageWindow.keepAlive(true);
        return () => this._stopDeviceCallback(entry, callback);
    }

    // --- Every application, by its process id

    // Every application that plays on the default output, by ascending process id. name is null
    // when Windows will not name the process (one of another user's, say).
    listApplications() {
        const applications = [];
        for (const processId of this._processIds()) {
            const application = this._unlessGone(() => ({
                                                     processId,
                                                     name: this._applicationNameOrNull(processId),
                                                     level: this.getApplicationVolume(processId),
                                                     muted: this.isApplicationMuted(processId),
                                                 }));
            if (application !== null)
                applications.push(application);
        }
        return applications;
    }

    getApplicationName(processId) {
        checkProcessId(processId);
        return this._text(
            'getApplicationName', 'Ardune_GetApplicationName', [processId], NAME_CAPACITY);
    }

    getApplicationVolume(processId) {
        checkProcessId(processId);
        return this._read('getApplicationVolume', 'Ardune_GetApplicationVolumeLevel', [processId]);
    }

    setApplicationVolume(processId, level) {
        checkProcessId(processId);
        checkLevel(level);
        this._call(
            'setApplicationVolume', 'Ardune_SetApplicationVolumeLevel', [processId, level],
            {tookLevel: true});
    }

    isApplicationMuted(processId) {
        checkProcessId(processId);
        return this._read('isApplicationMuted', 'Ardune_GetApplicationMute', [processId]) !== 0;
    }

    setApplicationMuted(processId, muted) {
        checkProcessId(processId);
        checkMuted(muted);
        this._call('setApplicationMuted', 'Ardune_SetApplicationMute', [processId, muted ? 1 : 0]);
    }

    // --- The calls

    // Calls an export that answers 1 or 0, and throws the reason for a 0.
    _call(operation, exportName, args, options) {
        this.init();
        const lib = native.library();
        if (!lib[exportName](...args)) {
            throw new ArduneError(operation, lib.Ardune_GetLastResult(), options);
        }
    }

    // The value an export writes to its last argument.
    _read(operation, exportName, args = []) {
        const value = [0];
        this._call(operation, exportName, [...args, value]);
        return value[0];
    }

    // The text an export writes to a buffer of that capacity, its last two arguments.
    _text(operation, exportName, args, capacity) {
        const buffer = Buffer.alloc(capacity * 2);
        this._call(operation, exportName, [...args, buffer, capacity]);
        return wideText(buffer);
    }

    // What read() gives, or null when the device or application it reads has gone.
    _unlessGone(read) {
        try {
            return read();
        } catch (error) {
            if (error instanceof ArduneError && GONE.has(error.code))
                return null;
            throw error;
        }
    }

    _applicationNameOrNull(processId) {
        try {
            return this.getApplicationName(processId);
        } catch (error) {
            if (error instanceof ArduneError && !GONE.has(error.code))
                return null;
            throw error;
        }
    }

    // Calls a list export with a buffer of the size it last asked for, until the list fits.
    _list(operation, call, unitBytes) {
        this.init();
        const lib = native.library();
        const size = [0];
        let buffer = null;
        for (let attempt = 0; attempt < LIST_ATTEMPTS; attempt++) {
            const capacity = buffer === null ? 0 : buffer.length / unitBytes;
            if (call(lib, buffer, capacity, size))
                return {buffer, size: size[0]};
            const code = lib.Ardune_GetLastResult() >>> 0;
            if (code !== BUFFER_TOO_SMALL)
                throw new ArduneError(operation, code);
            buffer = Buffer.alloc(Math.max(size[0], 1) * unitBytes);
        }
        throw new ArduneError(operation, BUFFER_TOO_SMALL);
    }

    _deviceIds(microphone) {
        const {buffer} = this._list(
            'listDevices',
            (lib, ids, capacity, needed) =>
                lib.Ardune_ListDevices(microphone, ids, capacity, needed),
            2);
        if (buffer === null)
            return [];
        const ids = buffer.toString('utf16le').split('\0');
        return ids.slice(0, ids.indexOf(''));
    }

    _processIds() {
        const {buffer, size} = this._list(
            'listApplications',
            (lib, ids, capacity, count) => lib.Ardune_ListApplications(ids, capacity, count), 4);
        const processIds = [];
        for (let index = 0; index < size; index++)
            processIds.push(buffer.readUInt32LE(index * 4));
        return processIds;
    }

    // --- The events

    _eventWindow() {
        this.init();
        if (this._messageWindow === null) {
            this._messageWindow = new EventWindow(
                (message, wParam, lParam) => this._dispatch(message, wParam, lParam),
                (error) => this._eventsFailed(error));
        }
        return this._messageWindow.window;
    }

    // An 'error' event for whoever listens for one; a warning rather than a crash otherwise.
    _eventsFailed(error) {
        if (this.listenerCount('error') > 0) {
            this.emit('error', error);
        } else {
            process.emitWarning(`ardune: no more events will come: ${error.message}`);
        }
    }

    _listening() {
        return this._devices.size > 0 ||
            Object.keys(EVENT_REGISTRATIONS).some((name) => this.listenerCount(name) > 0);
    }

    // Registers the event window for an event before its first listener is added; a refusal
    // throws from on(), and the listener is not added.
    _listenerAdded(name) {
        const registration = EVENT_REGISTRATIONS[name];
        if (registration === undefined || this.listenerCount(name) > 0)
            return;
        const window = this._eventWindow();
        const lib = native.library();
        if (!registration.register(lib, window)) {
            throw new ArduneError(`on('${name}')`, lib.Ardune_GetLastResult());
        }
        this._messageWindow.keepAlive(true);
    }

    _listenerRemoved(name) {
        const registration = EVENT_REGISTRATIONS[name];
        if (registration === undefined || this._closing || this.listenerCount(name) > 0)
            return;
        if (this._initialised && this._messageWindow !== null) {
            registration.unregister(native.library(), this._messageWindow.window);
        }
        if (this._messageWindow !== null)
            this._messageWindow.keepAlive(this._listening());
    }

    _registerDevice(id) {
        const window = this._eventWindow();
        const message = this._nextDeviceMessage;
        if (message > WM_APP_LAST)
            throw new RangeError('too many devices were listened to');
        this._call('onDevice', 'Ardune_RegisterDevice', [id, window, message]);
        this._nextDeviceMessage++;
        const entry = {id, message, callbacks: new Set()};
        this._devices.set(id, entry);
        this._deviceMessages.set(message, entry);
        return entry;
    }

    _stopDeviceCallback(entry, callback) {
        if (!entry.callbacks.delete(callback) || entry.callbacks.size > 0)
            return;
        if (this._devices.get(entry.id) !== entry)
            return;
        this._devices.delete(entry.id);
        this._deviceMessages.delete(entry.message);
        if (this._initialised && this._messageWindow !== null) {
            native.library().Ardune_UnregisterDevice(
                entry.id, this._messageWindow.window, entry.message);
            this._messageWindow.keepAlive(this._listening());
        }
    }

    _dispatch(message, wParam, lParam) {
        switch (message) {
            case MESSAGE.volume:
                this.emit('volume', volumeState(wParam));
                break;
            case MESSAGE.microphone:
                this.emit('microphone', volumeState(wParam));
                break;
            case MESSAGE.devicechange:
                this.emit('devicechange', {
                    kind: DEVICE_CHANGE_KINDS[wParam] ?? 'unknown',
                    side: lParam === SIDES.microphone ? 'microphone' : 'output',
                });
                break;
            case MESSAGE.application:
                this.emit('application', {processId: lParam >>> 0, ...volumeState(wParam)});
                break;
            case MESSAGE.applicationlist:
                this.emit('applicationlist', {
                    kind: APPLICATION_LIST_KINDS[wParam] ?? 'unknown',
                    processId: lParam >>> 0,
                });
                break;
            default:
                this._dispatchToDevice(message, wParam);
        }
    }

    _dispatchToDevice(message, wParam) {
        const entry = this._deviceMessages.get(message);
        if (entry === undefined)
            return;
        for (const callback of [...entry.callbacks])
            callback({id: entry.id, ...volumeState(wParam)});
    }
}

const ardune = new Ardune();
// The library is torn down on the thread that initialised it, before Node stops the worker: its
// thread blocks in GetMessageW, which a worker's termination alone cannot interrupt.
process.on('exit', () => ardune.close());

module.exports = ardune;
module.exports.ArduneError = ArduneError;

'use strict';
// What the main thread and the event worker share: the slots of their shared Int32Array, the
// worker's states, and the messages of the window.

const WM_APP = 0x8000;
// The last message of the application's range; RegisterWindowMessageW's values lie above it.
const WM_APP_LAST = 0xbfff;
const SLOT = {
    state: 0,
    window: 1,
    thread: 2,
    error: 3
};
const STATE = {
    starting: 0,
    ready: 1,
    failed: 2,
    ended: 3
};
const MESSAGE = {
    volume: WM_APP + 1,
    microphone: WM_APP + 2,
    devicechange: WM_APP + 3,
    application: WM_APP + 4,
    applicationlist: WM_APP + 5,
};
// Asks the worker to end its loop.
const QUIT_MESSAGE = WM_APP + 0x10;
// Each device registered with onDevice gets a message of its own, from here on.
const FIRST_DEVICE_MESSAGE = WM_APP + 0x100;

module.exports = {
    WM_APP,
    WM_APP_LAST,
    SLOT,
    STATE,
    MESSAGE,
    QUIT_MESSAGE,
    FIRST_DEVICE_MESSAGE
};

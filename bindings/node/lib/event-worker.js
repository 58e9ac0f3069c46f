'use strict';
// The worker thread that owns the message-only window the library posts to. It blocks in
// GetMessageW, which stops only this thread, and hands each message of the application's range to
// the main thread as [message, wParam, lParam]. The main thread ends it with the private quit
// message (or WM_QUIT); the window goes with it.

const {parentPort, workerData} = require('node:worker_threads');
const {windowsFunctions} = require('./native');
const {SLOT, STATE, QUIT_MESSAGE, WM_APP, WM_APP_LAST} = require('./event-protocol');

// The parent of a message-only window, which is never shown and hears no broadcast.
const HWND_MESSAGE = -3;

const shared = new Int32Array(workerData.shared);

function tellMainThread(state, values = {}) {
    for (const [slot, value] of Object.entries(values))
        shared[SLOT[slot]] = value;
    Atomics.store(shared, SLOT.state, state);
    Atomics.notify(shared, SLOT.state);
}

// A window of a predefined class needs no window procedure of ours: the library only posts, and
// the posted messages are read below before any procedure would see them.
function createWindow(windows) {
    return windows.CreateWindowExW(
        0, 'STATIC', 'Ardune events', 0, 0, 0, 0, 0, HWND_MESSAGE, 0, 0, 0);
}

function readMessages(windows, window) {
    const message = {};
    for (;;) {
        const result = windows.GetMessageW(message, 0, 0, 0);
        // 0 is WM_QUIT, -1 a failure of the call itself: either way the loop is over.
        if (result === 0 || result === -1)
            return;
        if (message.hwnd === window && message.message === QUIT_MESSAGE)
            return;
        if (message.hwnd === window && message.message >= WM_APP &&
            message.message <= WM_APP_LAST) {
            parentPort.postMessage(
                [message.message, Number(message.wParam), Number(message.lParam)]);
        } else {
            windows.DispatchMessageW(message);
        }
    }
}

function run() {
    let windows;
    try {
        windows = windowsFunctions();
    } catch {
        tellMainThread(STATE.failed, {error: -1});
        return;
    }
    const window = createWindow(windows);
    if (!window) {
        tellMainThread(STATE.failed, {error: windows.GetLastError()});
        return;
    }
    tellMainThread(STATE.ready, {window, thread: windows.GetCurrentThreadId()});
    try {
        readMessages(windows, window);
    } finally {
        windows.DestroyWindow(window);
        tellMainThread(STATE.ended);
    }
}

run();

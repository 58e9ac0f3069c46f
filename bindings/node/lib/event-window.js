'use strict';
// The main thread's side of the event worker: starts it, waits until its window exists, hands
// each message it reads to a callback on the main thread, and ends it.

const path = require('node:path');
const {Worker} = require('node:worker_threads');
const {windowsFunctions} = require('./native');
const {SLOT, STATE, QUIT_MESSAGE} = require('./event-protocol');

// Bounds on the two waits of the main thread, so that a worker that cannot start or end makes a
// call fail rather than hang; a worker takes a few hundred milliseconds at most, under Wine too.
const START_TIMEOUT_MS = 15000;
const END_TIMEOUT_MS = 5000;

function waitWhile(shared, state, timeout) {
    const deadline = Date.now() + timeout;
    while (Atomics.load(shared, SLOT.state) === state) {
        const left = deadline - Date.now();
        if (left <= 0)
            return false;
        Atomics.wait(shared, SLOT.state, state, left);
    }
    return true;
}

class EventWindow {
    // onMessage(message, wParam, lParam) is called on the main thread for each message, and
    // onFailure(error) if the worker fails after its window was made: no message comes after it.
    constructor(onMessage, onFailure) {
        this.shared = new Int32Array(new SharedArrayBuffer(4 * Int32Array.BYTES_PER_ELEMENT));
        this.worker = new Worker(
            path.join(__dirname, 'event-worker.js'), {workerData: {shared: this.shared.buffer}});
        this.worker.on('message', ([message, wParam, lParam]) => {
            if (this.window !== null)
                onMessage(message, wParam, lParam);
        });
        this.worker.on('error', (error) => {
            if (this.window === null)
                return;
            this.window = null;
            onFailure(error);
        });
        this.worker.unref();
        this.window = null;
        if (!waitWhile(this.shared, STATE.starting, START_TIMEOUT_MS)) {
            this.worker.terminate();
            throw new Error('the event window\'s thread did not start');
        }
        if (Atomics.load(this.shared, SLOT.state) !== STATE.ready) {
            const error = this.shared[SLOT.error] >>> 0;
            throw new Error(`the event window could not be created (error ${error})`);
        }
        this.window = this.shared[SLOT.window];
        this.thread = this.shared[SLOT.thread] >>> 0;
    }

    // Whether the worker keeps Node running: only while someone listens.
    keepAlive(yes) {
        if (yes) {
            this.worker.ref();
        } else {
            this.worker.unref();
        }
    }

    // Ends the worker's loop and waits for it to destroy its window. Messages it read before are
    // dropped: the caller has stopped listening.
    close() {
        if (this.window === null)
            return;
        const window = this.window;
        this.window = null;
        windowsFunctions().PostMessageW(window, QUIT_MESSAGE, 0, 0);
        waitWhile(this.shared, STATE.ready, END_TIMEOUT_MS);
        this.worker.unref();
    }
}

module.exports = {EventWindow};

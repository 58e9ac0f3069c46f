'use strict';
// The error that every failed call throws: the library's result code, as an unsigned 32-bit
// number and in hex in the message, and a reason a person can read. The library's own codes are
// explained here; any other code is the platform's, which Windows explains itself.

const {windowsFunctions} = require('./native');

// The library's own reasons for a 0 (the ARDUNE_E_ codes of Ardune.h).
const LIBRARY_REASONS = new Map([
    [0x8004a001, 'the library is not initialised, or was torn down meanwhile'],
    [0x8004a002, 'a default-device change waits for its hand-off'],
    [0x8004a003, 'there was no default-device change to take over'],
    [0x80004003, 'a place for a result was null'],
    [0x80070057, 'the level is above 100'],
    [0x8007007a, 'the buffer was too small for the text'],
    [0x8007000e, 'there was no memory'],
    [0x800705b4, 'the audio system did not answer in time'],
    [0x8004a004, 'devices came or went and the library is taking its device again: try again'],
    [0x88890004, 'the device is not active: disabled, unplugged or not present'],
]);

// E_INVALIDARG is the library's code for a level above 100 only where a level was given: an
// unknown device id answers it too, on Wine.
const LEVEL_TOO_HIGH = 0x80070057;

const FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
const FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
const REASON_CAPACITY = 512;

function hex(code) { return `0x${code.toString(16).toUpperCase().padStart(8, '0')}`; }

// Windows' own text for a code, without its final full stop and line break; null when it has none.
function platformReason(code) {
    let windows;
    try {
        windows = windowsFunctions();
    } catch {
        return null;
    }
    const buffer = Buffer.alloc(REASON_CAPACITY * 2);
    const length = windows.FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, code, 0, buffer,
        REASON_CAPACITY, 0);
    if (length === 0)
        return null;
    const text = buffer.toString('utf16le', 0, length * 2).trim().replace(/\.$/, '');
    return text === '' ? null : text;
}

// The reason for code; tookLevel says whether the failed call was given a level.
function reasonFor(code, {tookLevel = false} = {}) {
    if (code === LEVEL_TOO_HIGH && !tookLevel) {
        return platformReason(code) ?? 'an argument was not accepted';
    }
    return LIBRARY_REASONS.get(code) ?? platformReason(code) ?? 'the reason is not known';
}

class ArduneError extends Error {
    // operation: what failed, e.g. "setVolume"; code: the result code, signed or not.
    constructor(operation, code, options = {}) {
        const unsigned = code >>> 0;
        const reason = reasonFor(unsigned, options);
        super(`${operation} failed: ${reason} (${hex(unsigned)})`);
        this.name = 'ArduneError';
        this.operation = operation;
        this.code = unsigned;
        this.reason = reason;
    }
}

module.exports = {
    ArduneError,
    hex,
    reasonFor
};

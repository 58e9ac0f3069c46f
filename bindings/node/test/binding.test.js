'use strict';
// What holds on any audio: the exports, the version, the arguments refused before any call, the
// codes and reasons of the errors, and the event thread's end.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {spawnSync} = require('node:child_process');
const ardune = require('..');
const {ARDUNE_EXPORTS} = require('../lib/native');
const packageJson = require('../package.json');

const packageFolder = path.join(__dirname, '..');

test.after(() => ardune.close());

test('the 42 exports are declared and found in the DLL of this architecture', () => {
    const names = ARDUNE_EXPORTS.map((prototype) => prototype.match(/(\w+)\(/)[1]);
    assert.equal(new Set(names).size, 42);
    for (const name of names)
        assert.equal(typeof ardune.native[name], 'function', name);
});

test('the package carries the version of the DLL inside it', () => {
    assert.equal(ardune.version, packageJson.version);
});

test('bad arguments are refused before any call, with the argument in the message', () => {
    const id = '{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}';
    const refusals = [
        [() => ardune.setVolume(-1), /-1/],
        [() => ardune.setVolume(12.5), /12\.5/],
        [() => ardune.setVolume('50'), /50/],
        [() => ardune.setMicrophoneVolume(NaN), /NaN/],
        [() => ardune.setMuted('true'), /true/],
        [() => ardune.setMicrophoneMuted(1), /1/],
        [() => ardune.getDeviceVolume(''), /device id/],
        // A NUL would end the id early: the call would reach another device.
        [() => ardune.getDeviceVolume('{x}\0{y}'), /NUL/],
        [() => ardune.onDevice('\0', () => {}), /NUL/],
        [() => ardune.setDeviceMuted(undefined, true), /undefined/],
        [() => ardune.setDeviceVolume(id, 2 ** 32), /4294967296/],
        [() => ardune.getApplicationVolume(-5), /-5/],
        [() => ardune.listDevices('speakers'), /speakers/],
        [() => ardune.onDevice(id, 'callback'), /function/],
    ];
    for (const [refused, names] of refusals) {
        assert.throws(
            refused, (error) => error instanceof TypeError && names.test(error.message),
            String(refused));
    }
});

test('a level above 100 is the library\'s refusal, with its own reason', () => {
    for (const set of [() => ardune.setVolume(101), () => ardune.setMicrophoneVolume(1000)]) {
        assert.throws(set, {
            name: 'ArduneError',
            code: 0x80070057,
            reason: 'the level is above 100',
            message: /failed: the level is above 100 \(0x80070057\)$/,
        });
    }
});

test('a code is kept unsigned and explained by the library\'s table, then by Windows', () => {
    const cases = [
        // As Ardune_GetLastResult gives them: signed 32-bit values.
        [0x8004a001 | 0, 0x8004a001, /not initialised/, '0x8004A001'],
        [0x88890004 | 0, 0x88890004, /not active/, '0x88890004'],
        [0x80004001 | 0, 0x80004001, /implemented/i, '0x80004001'],
        [0x80070005, 0x80070005, /denied/i, '0x80070005'],
        [0x2000abcd, 0x2000abcd, /not known/, '0x2000ABCD'],
    ];
    for (const [given, code, reason, shown] of cases) {
        const error = new ardune.ArduneError('someCall', given);
        assert.equal(error.code, code);
        assert.match(error.reason, reason);
        assert.equal(error.message, `someCall failed: ${error.reason} (${shown})`);
        assert.ok(error instanceof Error);
    }
});

test('each message the library posts becomes its event, with its values', async () => {
    const {windowsFunctions} = require('../lib/native');
    const {MESSAGE} = require('../lib/event-protocol');
    const {nextEvent} = require('./helpers');
    const highProcessId = 0xfffffff0;  // negative as an LPARAM on x86
    const cases = [
        ['volume', MESSAGE.volume, 0x10064, 0, {level: 100, muted: true}],
        ['volume', MESSAGE.volume, 0x00000, 0, {level: 0, muted: false}],
        ['microphone', MESSAGE.microphone, 0x10000, 0, {level: 0, muted: true}],
        ['devicechange', MESSAGE.devicechange, 1, 0, {kind: 'added', side: 'output'}],
        ['devicechange', MESSAGE.devicechange, 2, 1, {kind: 'removed', side: 'microphone'}],
        ['devicechange', MESSAGE.devicechange, 3, 1, {kind: 'default', side: 'microphone'}],
        ['devicechange', MESSAGE.devicechange, 4, 0, {kind: 'renamed', side: 'output'}],
        [
            'application', MESSAGE.application, 0x1002a, highProcessId,
            {processId: highProcessId, level: 42, muted: true}
        ],
        [
            'applicationlist', MESSAGE.applicationlist, 1, highProcessId,
            {kind: 'added', processId: highProcessId}
        ],
        ['applicationlist', MESSAGE.applicationlist, 0, 77, {kind: 'removed', processId: 77}],
        ['applicationlist', MESSAGE.applicationlist, 2, 0, {kind: 'changed', processId: 0}],
    ];
    const {PostMessageW} = windowsFunctions();
    for (const [name, message, wParam, lParam, expected] of cases) {
        const event = nextEvent(ardune, name);
        const signedLParam = lParam | 0;  // as the library's LPARAM of a process id arrives on x86
        assert.ok(PostMessageW(ardune._eventWindow(), message, wParam, signedLParam), name);
        assert.deepEqual(await event, expected, `${name} ${wParam} ${lParam}`);
    }
});

// Runs a script in a Node process of its own; a process that does not end by itself within the
// bound is killed, and the result says so.
function runNode(script) {
    return spawnSync(process.execPath, ['-e', script], {
        cwd: packageFolder,
        encoding: 'utf8',
        timeout: 60000,
        env: {...process.env, ARDUNE_PACKAGE: packageFolder},
    });
}

test('a process ends by itself once nothing listens, closed or not', () => {
    const scripts = {
        'closed': `const a = require(process.env.ARDUNE_PACKAGE);
                   a.on('volume', () => {}); a.onDevice('{x}', () => {}); a.close();
                   console.log('closed', a.listenerCount('volume'));`,
        'listener removed': `const a = require(process.env.ARDUNE_PACKAGE); const f = () => {};
                             a.on('microphone', f); const stop = a.onDevice('{x}', f);
                             a.off('microphone', f); stop(); console.log('removed');`,
        'never closed': `const a = require(process.env.ARDUNE_PACKAGE);
                         a.on('devicechange', () => {}); a.removeAllListeners('devicechange');
                         setTimeout(() => console.log('timer ran'), 100);`,
        'closed, then listening again': `const a = require(process.env.ARDUNE_PACKAGE);
                         const f = () => {}; a.on('volume', f); a.close(); a.on('volume', f);
                         a.off('volume', f); console.log('again', a.getVolume() >= 0);`,
    };
    const expected = {
        'closed': 'closed 0',
        'listener removed': 'removed',
        'never closed': 'timer ran',
        'closed, then listening again': 'again true',
    };
    for (const [name, script] of Object.entries(scripts)) {
        const result = runNode(script);
        assert.equal(result.signal, null, `${name}: it did not end by itself`);
        assert.equal(result.status, 0, `${name}: ${result.stderr}`);
        assert.equal(result.stdout.trim(), expected[name], name);
    }
});

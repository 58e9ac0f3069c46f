'use strict';
// The binding on Wine 8's own audio, with a private PulseAudio server of two null sinks and a null
// source: every level reads 100, setting or stepping one answers E_NOTIMPL, mute works, and the
// session manager offers no applications.

const test = require('node:test');
const assert = require('node:assert/strict');
const ardune = require('..');
const {onWineAudio} = require('./helpers');

const E_NOTIMPL = 0x80004001;
const skip = onWineAudio ? false : 'runs on Wine\'s own audio (ARDUNE_TEST_AUDIO=wine)';

test.after(() => ardune.close());

test(
    'the output and the microphone read their level and set and read back their mute state', {skip},
    () => {
        const sides = [
            {get: 'getVolume', isMuted: 'isMuted', setMuted: 'setMuted'},
            {
                get: 'getMicrophoneVolume',
                isMuted: 'isMicrophoneMuted',
                setMuted: 'setMicrophoneMuted',
            },
        ];
        for (const side of sides) {
            assert.equal(ardune[side.get](), 100, side.get);
            const before = ardune[side.isMuted]();
            for (const muted of [!before, before]) {
                ardune[side.setMuted](muted);
                assert.equal(ardune[side.isMuted](), muted, `${side.setMuted}(${muted})`);
            }
        }
    });

test('a level that Wine will not set is thrown with its code and reason', {skip}, () => {
    const refusals = [
        ['setVolume', () => ardune.setVolume(50)],
        ['stepVolumeUp', () => ardune.stepVolumeUp()],
        ['stepVolumeDown', () => ardune.stepVolumeDown()],
        ['setMicrophoneVolume', () => ardune.setMicrophoneVolume(50)],
    ];
    for (const [operation, refused] of refusals) {
        assert.throws(refused, (error) => {
            assert.ok(error instanceof ardune.ArduneError, `${operation}: ${error}`);
            assert.equal(error.code, E_NOTIMPL);
            assert.equal(error.operation, operation);
            assert.match(error.message, new RegExp(`^${operation} failed: .+ \\(0x80004001\\)$`));
            assert.match(error.reason, /implemented/i);
            return true;
        });
    }
    assert.equal(ardune.getVolume(), 100, 'the refused calls left the level as it was');
});

test('the device lists mark the default, and each device answers by its id', {skip}, () => {
    const expected = {
        output: {count: 3, defaultName: 'PulseAudio', names: ['Null Output', 'Null Output']},
        microphone: {count: 4, defaultName: 'PulseAudio', names: ['Null Input']},
    };
    for (const [side, {count, defaultName, names}] of Object.entries(expected)) {
        const devices = ardune.listDevices(side);
        assert.equal(devices.length, count, `${side}: ${JSON.stringify(devices)}`);
        const defaults = devices.filter((device) => device.isDefault);
        assert.equal(defaults.length, 1, `${side}: one default`);
        assert.equal(defaults[0].id, ardune.getDefaultDeviceId(side));
        assert.equal(defaults[0].name, defaultName);
        assert.equal(ardune.getDefaultDeviceName(side), defaultName);
        for (const name of names)
            assert.ok(devices.some((device) => device.name === name), name);
        for (const device of devices) {
            assert.equal(device.side, side);
            assert.equal(device.level, 100, device.name);
            assert.equal(ardune.getDeviceName(device.id), device.name);
            assert.equal(ardune.getDeviceVolume(device.id), device.level);
            assert.equal(ardune.isDeviceMuted(device.id), device.muted);
        }
    }
});

test('a device by its id is muted and unmuted, and refuses a level', {skip}, () => {
    const [device] = ardune.listDevices('output').filter((each) => !each.isDefault);
    for (const muted of [true, false]) {
        ardune.setDeviceMuted(device.id, muted);
        assert.equal(ardune.isDeviceMuted(device.id), muted);
        assert.equal(
            ardune.listDevices('output').find((each) => each.id === device.id).muted, muted);
    }
    assert.throws(() => ardune.setDeviceVolume(device.id, 40), {code: E_NOTIMPL});
});

test(
    'an id that the audio system does not know is thrown with Windows\' own reason', {skip}, () => {
        const unknown = '{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}';
        for (const read of [ardune.getDeviceVolume, ardune.isDeviceMuted, ardune.getDeviceName]) {
            assert.throws(() => read.call(ardune, unknown), (error) => {
                assert.ok(error instanceof ardune.ArduneError, String(error));
                // Wine answers E_INVALIDARG, Windows element-not-found; neither is about a level.
                assert.ok([0x80070057, 0x80070490].includes(error.code), error.message);
                assert.doesNotMatch(error.reason, /level/);
                return true;
            });
        }
    });

test('every function of applications is thrown as not implemented', {skip}, () => {
    const calls = [
        () => ardune.listApplications(),
        () => ardune.getApplicationVolume(process.pid),
        () => ardune.isApplicationMuted(process.pid),
        () => ardune.getApplicationName(process.pid),
        () => ardune.setApplicationVolume(process.pid, 10),
        () => ardune.setApplicationMuted(process.pid, true),
    ];
    for (const call of calls)
        assert.throws(call, {name: 'ArduneError', code: E_NOTIMPL});
    // The registration is kept where there are no sessions: listening does not throw.
    const listener = () => {};
    ardune.on('applicationlist', listener);
    ardune.off('applicationlist', listener);
});

'use strict';
// The events end to end, on the end-to-end suite's fake audio system (ArduneFakeAudio.dll),
// installed into this process before the library initialises: each change that the fake reports,
// as another program or the user makes it, arrives as an event with its values.

const test = require('node:test');
const assert = require('node:assert/strict');
const koffi = require('koffi');
const ardune = require('..');
const {fakeAudioDll, nextEvent} = require('./helpers');

const skip = fakeAudioDll ? false : 'runs on the fake audio system (ARDUNE_FAKE_AUDIO_DLL)';

const FIRST_OUTPUT = '{fake}.first';
const SECOND_OUTPUT = '{fake}.second';
const FOURTH_OUTPUT = '{fake}.fourth';
const SECOND_MICROPHONE = '{fake}.second-microphone';

function loadFake() {
    const library = koffi.load(fakeAudioDll);
    const fake = {};
    for (const prototype
             of ['int FakeAudio_Install()',
                 'int FakeAudio_Uninstall()',
                 'int FakeAudio_SetOutputVolume(uint32_t level, int muted)',
                 'int FakeAudio_SetMicrophoneVolume(uint32_t level, int muted)',
                 'int FakeAudio_SetDeviceVolume(str16 id, uint32_t level, int muted)',
                 'int FakeAudio_AddDevice(str16 id)',
                 'int FakeAudio_RemoveDevice(str16 id)',
                 'int FakeAudio_SetDefaultOutput(str16 id)',
                 'int FakeAudio_SetDefaultMicrophone(str16 id)',
                 'int FakeAudio_AddSession(uint32_t processId, uint32_t level, int muted)',
                 'int FakeAudio_SetSessionVolume(uint32_t processId, uint32_t level, int muted)',
                 'int FakeAudio_ExpireSession(uint32_t processId)',
                 'int FakeAudio_WaitForReports()',
                 'const char *FakeAudio_LastFailure()',
    ]) {
        const name = prototype.match(/(\w+)\(/)[1];
        const call = library.func(prototype.replace(`${name}(`, `__cdecl ${name}(`));
        fake[name] = (...args) => {
            const result = call(...args);
            if (name !== 'FakeAudio_LastFailure' && result !== 1) {
                throw new Error(`${name} failed: ${fake.FakeAudio_LastFailure()}`);
            }
            return result;
        };
    }
    return fake;
}

// The fake is found only by an initialisation after its installation, on the same thread.
let fake = null;
test.before(() => {
    if (skip)
        return;
    fake = loadFake();
    fake.FakeAudio_Install();
    ardune.init();
});

// An event that a change, made by the fake, causes: listened for before the change is made.
async function eventOf(name, matches, change) {
    const event = nextEvent(ardune, name, matches);
    change();
    fake.FakeAudio_WaitForReports();
    return event;
}

test('the output\'s and the microphone\'s changes arrive as events', {skip}, async () => {
    const cases = [
        ['volume', () => fake.FakeAudio_SetOutputVolume(30, 1), {level: 30, muted: true}],
        ['volume', () => fake.FakeAudio_SetOutputVolume(75, 0), {level: 75, muted: false}],
        ['microphone', () => fake.FakeAudio_SetMicrophoneVolume(20, 1), {level: 20, muted: true}],
        ['microphone', () => fake.FakeAudio_SetMicrophoneVolume(0, 0), {level: 0, muted: false}],
    ];
    for (const [name, change, expected] of cases) {
        const listener = () => {};
        ardune.on(name, listener);
        const event = await eventOf(name, (value) => value.level === expected.level, change);
        assert.deepEqual(event, expected, name);
        ardune.off(name, listener);
    }
    assert.equal(ardune.getVolume(), 75);
    assert.equal(ardune.isMicrophoneMuted(), false);
});

// The first call of a device's callback whose event matches, and the function that stops it.
function deviceEvent(id, matches) {
    let stop;
    const event = new Promise((resolve) => {
        stop = ardune.onDevice(id, (value) => matches(value) && resolve(value));
    });
    return {event, stop};
}

test('a device\'s changes reach its own callbacks, and no other device\'s', {skip}, async () => {
    const heardByFirst = [];
    const stopFirst = ardune.onDevice(FIRST_OUTPUT, (event) => heardByFirst.push(event));
    const second = deviceEvent(SECOND_OUTPUT, (event) => event.level === 64);
    fake.FakeAudio_SetDeviceVolume(SECOND_OUTPUT, 64, 1);
    fake.FakeAudio_WaitForReports();
    assert.deepEqual(await second.event, {id: SECOND_OUTPUT, level: 64, muted: true});
    second.stop();
    stopFirst();
    assert.deepEqual(heardByFirst, []);
    assert.equal(ardune.getDeviceVolume(SECOND_OUTPUT), 64);
});

test('a device listened to before it is plugged in is heard once it is', {skip}, async () => {
    const fourth = deviceEvent(FOURTH_OUTPUT, (event) => event.level === 33);
    fake.FakeAudio_AddDevice(FOURTH_OUTPUT);
    fake.FakeAudio_SetDeviceVolume(FOURTH_OUTPUT, 33, 0);
    fake.FakeAudio_WaitForReports();
    assert.deepEqual(await fourth.event, {id: FOURTH_OUTPUT, level: 33, muted: false});
    fourth.stop();
    fake.FakeAudio_RemoveDevice(FOURTH_OUTPUT);
    fake.FakeAudio_WaitForReports();
});

test(
    'devices that come and go and a default that switches arrive as devicechange', {skip},
    async () => {
        const changes = [
            [() => fake.FakeAudio_AddDevice(FOURTH_OUTPUT), {kind: 'added', side: 'output'}],
            [
                () => fake.FakeAudio_SetDefaultOutput(SECOND_OUTPUT),
                {kind: 'default', side: 'output'}
            ],
            [
                () => fake.FakeAudio_SetDefaultMicrophone(SECOND_MICROPHONE),
                {kind: 'default', side: 'microphone'}
            ],
        ];
        // One listener throughout, so that one registration hears every change.
        let listener = () => {};
        ardune.on('devicechange', listener);
        for (const [change, expected] of changes) {
            const event = await eventOf(
                'devicechange',
                (value) => value.kind === expected.kind && value.side === expected.side, change);
            assert.deepEqual(event, expected);
        }
        // The library learns the devices' sides when it registers, and the fake's absent devices
        // are unknown to it: the fourth's removal is heard by a registration made since it came.
        ardune.off('devicechange', listener);
        listener = () => {};
        ardune.on('devicechange', listener);
        const removed = await eventOf(
            'devicechange', (value) => value.kind === 'removed',
            () => fake.FakeAudio_RemoveDevice(FOURTH_OUTPUT));
        assert.deepEqual(removed, {kind: 'removed', side: 'output'});
        const outputs = ardune.listDevices('output');
        assert.deepEqual(
            outputs.filter((device) => device.isDefault).map((device) => device.id),
            [SECOND_OUTPUT]);
        assert.ok(!outputs.some((device) => device.id === FOURTH_OUTPUT), 'the fourth went');
        ardune.removeAllListeners('devicechange');
    });

test('an application that appears, changes and goes arrives as events', {skip}, async () => {
    const processId = process.pid;
    assert.deepEqual(ardune.listApplications(), []);
    const levels = [];
    ardune.on('application', (event) => levels.push(event));
    const added = await eventOf(
        'applicationlist', (value) => value.kind === 'added',
        () => fake.FakeAudio_AddSession(processId, 40, 0));
    assert.deepEqual(added, {kind: 'added', processId});
    const [application] = ardune.listApplications();
    assert.equal(application.processId, processId);
    assert.match(application.name, /^node(\.exe)?$/i);
    assert.equal(application.level, 40);
    assert.equal(application.muted, false);

    const changed = await eventOf(
        'application', (value) => value.level === 60,
        () => fake.FakeAudio_SetSessionVolume(processId, 60, 1));
    assert.deepEqual(changed, {processId, level: 60, muted: true});
    const removed = await eventOf(
        'applicationlist', (value) => value.kind === 'removed',
        () => fake.FakeAudio_ExpireSession(processId));
    assert.deepEqual(removed, {kind: 'removed', processId});
    assert.deepEqual(ardune.listApplications(), []);
    const switched = await eventOf(
        'applicationlist', (value) => value.kind === 'changed',
        () => fake.FakeAudio_SetDefaultOutput(FIRST_OUTPUT));
    assert.deepEqual(switched, {kind: 'changed', processId: 0});
    ardune.removeAllListeners('application');
    ardune.removeAllListeners('applicationlist');
    assert.ok(levels.every((event) => event.processId === processId), JSON.stringify(levels));
});

test('after close the library has given back every object of the fake\'s', {skip}, () => {
    ardune.on('volume', () => {});
    ardune.close();
    assert.equal(ardune.listenerCount('volume'), 0);
    assert.equal(fake.FakeAudio_Uninstall(), 1);
});

'use strict';
// What the test files share: which audio they run on, and a bounded wait for an event.

const {once} = require('node:events');

// The tests of Wine's own audio run when ARDUNE_TEST_AUDIO is "wine"; the events' tests when
// ARDUNE_FAKE_AUDIO_DLL names the end-to-end suite's fake audio system. The package's check sets
// both; elsewhere those tests are skipped, and say why.
const onWineAudio = process.env.ARDUNE_TEST_AUDIO === 'wine';
const fakeAudioDll = process.env.ARDUNE_FAKE_AUDIO_DLL ?? '';

// A wait is bounded only so that a fault fails the test rather than hanging it.
const EVENT_TIMEOUT_MS = 10000;

// The first event of that name whose value matches, or a rejection naming what did not come.
async function nextEvent(emitter, name, matches = () => true) {
    const signal = AbortSignal.timeout(EVENT_TIMEOUT_MS);
    const seen = [];
    try {
        for (;;) {
            const [value] = await once(emitter, name, {signal});
            if (matches(value))
                return value;
            seen.push(value);
        }
    } catch (error) {
        if (error.name !== 'AbortError')
            throw error;
        throw new Error(`no matching '${name}' event came; came instead: ${JSON.stringify(seen)}`);
    }
}

module.exports = {
    onWineAudio,
    fakeAudioDll,
    nextEvent
};

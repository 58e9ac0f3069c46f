'use strict';
// What a message costs from its post to its event: posts volume messages to the binding's event
// window one at a time, as the library posts them, and times each from PostMessageW to the
// 'volume' listener on the main thread. Prints the median, the 95th and 99th percentiles and the
// slowest, in microseconds; and how long the first listener waited for the events' thread to
// start, and close() for it to end.
//
//   node bench/message-latency.js [MESSAGES]     (default 2000, after 100 to warm up)

const {performance} = require('node:perf_hooks');
const ardune = require('..');
const {windowsFunctions} = require('../lib/native');
const {MESSAGE} = require('../lib/event-protocol');

const WARM_UP = 100;

function percentile(sorted, fraction) {
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

async function main() {
    const count = Number(process.argv[2] ?? 2000);
    if (!Number.isInteger(count) || count < 1)
        throw new Error('MESSAGES is a whole number');
    let arrived = null;
    ardune.init();
    const starting = performance.now();
    ardune.on('volume', () => arrived());
    const started = performance.now() - starting;
    const window = ardune._eventWindow();
    const {PostMessageW} = windowsFunctions();
    const samples = [];
    for (let index = 0; index < WARM_UP + count; index++) {
        const event = new Promise((resolve) => (arrived = resolve));
        const posted = performance.now();
        if (!PostMessageW(window, MESSAGE.volume, index % 101, 0))
            throw new Error('no post');
        await event;
        if (index >= WARM_UP)
            samples.push((performance.now() - posted) * 1000);
    }
    const closing = performance.now();
    ardune.close();
    const closed = performance.now() - closing;
    samples.sort((a, b) => a - b);
    const round = (microseconds) => Math.round(microseconds);
    console.log(
        `${process.arch} ${process.version}: ${count} messages, post to event: ` +
        `median ${round(percentile(samples, 0.5))} us, ` +
        `95th percentile ${round(percentile(samples, 0.95))} us, ` +
        `99th ${round(percentile(samples, 0.99))} us, ` +
        `slowest ${round(samples[samples.length - 1])} us`);
    console.log(
        `${process.arch}: the first listener waited ${started.toFixed(1)} ms for the events' ` +
        `thread and its window; close() took ${closed.toFixed(1)} ms`);
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});

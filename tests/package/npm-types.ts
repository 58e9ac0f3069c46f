// A TypeScript program as a Node developer writes it against the installed package: it compiles
// with --strict, and each line marked @ts-expect-error must be refused by the declarations.
import ardune = require('ardune');

const level: number = ardune.getVolume();
const muted: boolean = ardune.isMuted();
ardune.setVolume(level);
ardune.setMuted(!muted);
const stepped: number = ardune.stepVolumeUp();
const microphone: number = ardune.getMicrophoneVolume();
ardune.setMicrophoneMuted(ardune.isMicrophoneMuted());
const version: string = ardune.version;

for (const device of ardune.listDevices('microphone')) {
    const id: string = device.id;
    const isDefault: boolean = device.isDefault;
    const name: string = ardune.getDeviceName(id);
    ardune.setDeviceMuted(id, !device.muted || isDefault || name === '');
}
for (const application of ardune.listApplications()) {
    const name: string|null = application.name;
    ardune.setApplicationVolume(application.processId, application.level);
    void name;
}

ardune.on('volume', ({level, muted}) => void (level + Number(muted)));
ardune.on('devicechange', ({kind, side}) => {
    const known: 'added'|'removed'|'default'|'renamed' = kind;
    const which: 'output'|'microphone' = side;
    void [known, which];
});
ardune.on('applicationlist', ({kind, processId}) => void [kind, processId]);
ardune.on('application', ({processId, level, muted}) => void [processId, level, muted]);
const stop: () => void = ardune.onDevice('{id}', ({id, level, muted}) => void [id, level, muted]);
stop();

try {
    ardune.setVolume(50);
} catch (error) {
    if (error instanceof ardune.ArduneError) {
        const code: number = error.code;
        const reason: string = error.reason;
        void [code, reason, error.operation];
    }
}
ardune.close();

// @ts-expect-error a mute state is a boolean
ardune.setMuted('yes');
// @ts-expect-error a side is 'output' or 'microphone'
ardune.listDevices('speakers');
// @ts-expect-error the volume event has no id
ardune.on('volume', ({id}) => void id);
// @ts-expect-error there is no such event
ardune.on('volumes', () => {});
// @ts-expect-error an application's name may be null
const name: string = ardune.listApplications()[0].name;

void [stepped, microphone, version, name];

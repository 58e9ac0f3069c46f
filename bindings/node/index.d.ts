// The types of the ardune package: the master volume and mute of the default output and
// microphone, of every device by its id and of every application by its process id, on Windows.

import {EventEmitter} from 'node:events';

declare namespace ardune {
    /** Which default device: the output (render) or the microphone (capture). */
    type Side = 'output'|'microphone';

    /** A level, a whole percentage from 0 to 100, and the mute state. */
    interface VolumeState {
        level: number;
        muted: boolean;
    }

    /** An active device of one side, as listDevices() gives it. */
    interface Device extends VolumeState {
        /** The audio system's endpoint id, the same across restarts. */
        id: string;
        side: Side;
        /** The friendly name, as Windows shows it. */
        name: string;
        /** Whether it is that side's default device. */
        isDefault: boolean;
    }

    /** A program with an audio session on the default output, as listApplications() gives it. */
    interface Application extends VolumeState {
        processId: number;
        /** The executable's file name ("player.exe"); null when Windows will not name it. */
        name: string|null;
    }

    interface DeviceVolumeEvent extends VolumeState {
        id: string;
    }

    interface ApplicationVolumeEvent extends VolumeState {
        processId: number;
    }

    interface DeviceChangeEvent {
        /** Added (or became active), removed (or stopped being active), a new default, renamed. */
        kind: 'added'|'removed'|'default'|'renamed';
        side: Side;
    }

    interface ApplicationListEvent {
        /** "changed" after the default output switched (processId 0): list them again. */
        kind: 'added'|'removed'|'changed';
        processId: number;
    }

    /** What every failed call throws: the library's or Windows' result code, and why. */
    interface ArduneError extends Error {
        readonly name: 'ArduneError';
        /** The method that failed, e.g. "setVolume". */
        readonly operation: string;
        /** The 32-bit result code, unsigned: 0x80004001, say. */
        readonly code: number;
        /** A reason a person can read. */
        readonly reason: string;
    }

    interface ArduneErrorConstructor {
        new(operation: string, code: number, options?: {tookLevel?: boolean}): ArduneError;
        readonly prototype: ArduneError;
    }

    interface ArduneEvents {
        volume: [VolumeState];
        microphone: [VolumeState];
        devicechange: [DeviceChangeEvent];
        application: [ApplicationVolumeEvent];
        applicationlist: [ApplicationListEvent];
        /** The events' thread failed: no event comes after it. */
        error: [Error];
    }

    interface Ardune extends EventEmitter {
        /** The class of the errors that every failed call throws. */
        readonly ArduneError: ArduneErrorConstructor;

        /** Initialises the library; every other call does it when it is needed. */
        init(): void;
        /** Tears the library down, ends the events' thread and removes every listener. */
        close(): void;
        /** The DLL's version, "major.minor.patch". */
        readonly version: string;
        /**
         * The DLL's exports by their names (Ardune_InitEx, ...), for what the methods leave out.
         */
        readonly native: Record<string, (...args: any[]) => any>;

        getVolume(): number;
        setVolume(level: number): void;
        /** One step of the device's own size; returns the new level. */
        stepVolumeUp(): number;
        stepVolumeDown(): number;
        isMuted(): boolean;
        setMuted(muted: boolean): void;

        getMicrophoneVolume(): number;
        setMicrophoneVolume(level: number): void;
        isMicrophoneMuted(): boolean;
        setMicrophoneMuted(muted: boolean): void;

        getDefaultDeviceName(side?: Side): string;
        getDefaultDeviceId(side?: Side): string;
        listDevices(side?: Side): Device[];
        getDeviceName(id: string): string;
        getDeviceVolume(id: string): number;
        setDeviceVolume(id: string, level: number): void;
        isDeviceMuted(id: string): boolean;
        setDeviceMuted(id: string, muted: boolean): void;
        /** Calls callback on every change of that device; returns the function that stops it. */
        onDevice(id: string, callback: (event: DeviceVolumeEvent) => void): () => void;

        listApplications(): Application[];
        getApplicationName(processId: number): string;
        getApplicationVolume(processId: number): number;
        setApplicationVolume(processId: number, level: number): void;
        isApplicationMuted(processId: number): boolean;
        setApplicationMuted(processId: number, muted: boolean): void;

        on<K extends keyof ArduneEvents>(event: K, listener: (...args: ArduneEvents[K]) => void):
            this;
        once<K extends keyof ArduneEvents>(event: K, listener: (...args: ArduneEvents[K]) => void):
            this;
        off<K extends keyof ArduneEvents>(event: K, listener: (...args: ArduneEvents[K]) => void):
            this;
        addListener<K extends keyof ArduneEvents>(
            event: K, listener: (...args: ArduneEvents[K]) => void): this;
        removeListener<K extends keyof ArduneEvents>(
            event: K, listener: (...args: ArduneEvents[K]) => void): this;
    }
}

declare const ardune: ardune.Ardune;

export = ardune;

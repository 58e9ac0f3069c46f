/* ArduneFakeAudio.dll: the end-to-end suite's fake audio system, for a host that loads it beside
 * Ardune.dll (with LoadLibrary, or a foreign-function layer) and makes it report what another
 * program or the user would do: volume changes, devices that come and go, a default that
 * switches, applications that start to play and stop. It is a test artefact, never shipped.
 *
 * THE FAKE
 *   Four outputs and two microphones, with these ids (as Ardune_ListDevices gives them too), the
 *   first of each the default, every level at 50 and nothing muted when installed:
 *     FAKEAUDIO_FIRST_OUTPUT .. FAKEAUDIO_FOURTH_OUTPUT, FAKEAUDIO_FIRST_MICROPHONE and
 *     FAKEAUDIO_SECOND_MICROPHONE below. The fourth output is absent (unknown to the audio
 *     system) until FakeAudio_AddDevice adds it.
 *   No device has an audio session until FakeAudio_AddSession adds one.
 *   Every change is reported to the library on the fake's own report thread, one report after
 *   another, as the platform reports them: a function returns once its report is queued, and
 *   FakeAudio_WaitForReports waits until it has reached the library. A device's level and mute
 *   state set to what they are already is not reported (nor is it by the platform); a session's
 *   always is.
 *
 * RESULTS AND CALLING CONVENTION
 *   Every function returns 1 on success and 0 on failure, but FakeAudio_LastFailure, which
 *   returns the reason for the last 0. Every function is cdecl on x86, exported by its
 *   undecorated name; levels are whole percentages, 0 to 100, and a mute flag is 0 (not muted)
 *   or anything else (muted). Ids are UTF-16, zero-terminated.
 *
 * THREADS
 *   Install on the thread that calls Ardune_Init (or Ardune_InitEx), before it: the library
 *   creates its device enumerator there, and the fake is found only in that thread's COM
 *   apartment. COM need not be initialised first: FakeAudio_Install initialises it on that thread
 *   (single-threaded, as Ardune_Init would) when the thread has not, and FakeAudio_Uninstall gives
 *   it back. The other functions may be called from any thread, one at a time.
 *
 * WHAT THE LIBRARY HEARS
 *   - A change of the fake's is made at once and reported later, and the library looks a device up
 *     as its report arrives: call FakeAudio_WaitForReports between changes that the library must
 *     see one by one (a device added, then removed, say).
 *   - The library takes the applications when one of its application functions is first called
 *     (Ardune_ListApplications, say), and hears of new sessions only from then on.
 *   - The removal of a device that was absent when Ardune_RegisterDeviceChanges was called posts
 *     nothing: an absent device is unknown to the fake, so the library cannot tell its side.
 *
 * This header compiles as C and C++ and includes no other header. */
#ifndef ARDUNE_FAKE_AUDIO_H
#define ARDUNE_FAKE_AUDIO_H

#if defined(_WIN32)
#define FAKEAUDIO_CALL __cdecl
#else
#define FAKEAUDIO_CALL
#endif

#if defined(__cplusplus)
#define FAKEAUDIO_WCHAR wchar_t
#else
#define FAKEAUDIO_WCHAR unsigned short
#endif

/* The devices' ids. */
#define FAKEAUDIO_FIRST_OUTPUT L"{fake}.first"
#define FAKEAUDIO_SECOND_OUTPUT L"{fake}.second"
#define FAKEAUDIO_THIRD_OUTPUT L"{fake}.third"
#define FAKEAUDIO_FOURTH_OUTPUT L"{fake}.fourth"
#define FAKEAUDIO_FIRST_MICROPHONE L"{fake}.first-microphone"
#define FAKEAUDIO_SECOND_MICROPHONE L"{fake}.second-microphone"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the fake into the calling thread's COM apartment, so that the library's next
 * Ardune_Init on this thread finds it (see THREADS); the fake starts as described in THE FAKE.
 * From then on the DLL stays loaded until the process ends, whatever FreeLibrary is called.
 * 0 when it is installed already, or COM refused the registration. */
int FAKEAUDIO_CALL FakeAudio_Install(void);

/* After Ardune_DeInit, on the thread that installed: delivers every report still queued, checks
 * that the library gave back every object of the fake's and unregistered every callback and
 * client, then removes the fake and gives back COM. The library's breaches of the platform's rules
 * inside the fake's callbacks are printed on stdout as lines starting "FAIL:".
 * 0 when the fake is not installed, when this is not the installing thread, or when the library
 * still holds any of the fake's objects or broke a rule: the fake then stays installed (nothing it
 * handed out may go while the library holds it), and a later call tries again. */
int FAKEAUDIO_CALL FakeAudio_Uninstall(void);

/* The default output's level and mute state, changed as another program changes them.
 * 0 when the fake is not installed or level is above 100. */
int FAKEAUDIO_CALL FakeAudio_SetOutputVolume(unsigned int level, int muted);

/* The same for the default microphone; 0 also when there is none. */
int FAKEAUDIO_CALL FakeAudio_SetMicrophoneVolume(unsigned int level, int muted);

/* The same for the device of that id, present or not.
 * 0 when the fake is not installed, id is null or names no device of the fake's, or level is
 * above 100. */
int FAKEAUDIO_CALL FakeAudio_SetDeviceVolume(const FAKEAUDIO_WCHAR* id, unsigned int level,
                                             int muted);

/* Makes an absent device present (plugged in), reported as added.
 * 0 when the fake is not installed, id is null or no device of the fake's, or it is present. */
int FAKEAUDIO_CALL FakeAudio_AddDevice(const FAKEAUDIO_WCHAR* id);

/* Makes a present device absent (unplugged), reported as removed. The defaults stay as they were:
 * to move one away from the device first, call FakeAudio_SetDefaultOutput.
 * 0 when the fake is not installed, id is null or no device of the fake's, or it is absent. */
int FAKEAUDIO_CALL FakeAudio_RemoveDevice(const FAKEAUDIO_WCHAR* id);

/* Makes the present output of that id the default for every role, reported as the platform
 * reports a switch (also when it was the default already).
 * 0 when the fake is not installed, id is null or no output of the fake's, or it is absent. */
int FAKEAUDIO_CALL FakeAudio_SetDefaultOutput(const FAKEAUDIO_WCHAR* id);

/* The same for the default microphone: id must name a present microphone. */
int FAKEAUDIO_CALL FakeAudio_SetDefaultMicrophone(const FAKEAUDIO_WCHAR* id);

/* A new, active audio session of that process on the current default output, with that level and
 * mute state, reported to the clients that hear of new sessions. The process must be running (the
 * library watches it and forgets its sessions when it ends): pass the caller's own id, say.
 * 0 when the fake is not installed, processId is 0 or names no running process, or level is
 * above 100. */
int FAKEAUDIO_CALL FakeAudio_AddSession(unsigned int processId, unsigned int level, int muted);

/* The level and mute state of every session of that process still listed, changed as another
 * program (the mixer) changes them, and reported to the session's registrations.
 * 0 when the fake is not installed, level is above 100, or the process has no listed session. */
int FAKEAUDIO_CALL FakeAudio_SetSessionVolume(unsigned int processId, unsigned int level,
                                              int muted);

/* Every listed session of that process expires, as a stream that ends, reported to the session's
 * registrations; the sessions are listed no more.
 * 0 when the fake is not installed or the process has no listed session. */
int FAKEAUDIO_CALL FakeAudio_ExpireSession(unsigned int processId);

/* Waits until every report made so far has reached the library, so that the library's messages
 * for them are posted once it returns (a message still needs its window's thread to read it).
 * 0 when the fake is not installed. */
int FAKEAUDIO_CALL FakeAudio_WaitForReports(void);

/* The reason for the last 0 that a function of the fake's returned, in English, on any thread;
 * an empty text when none has. The text stays valid until the next call of the fake's. */
const char* FAKEAUDIO_CALL FakeAudio_LastFailure(void);

#ifdef __cplusplus
}
#endif

#endif /* ARDUNE_FAKE_AUDIO_H */

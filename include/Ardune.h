/* Ardune: the master volume and mute of the default audio output and of the default microphone,
 * of every other audio device by its id, and of every application that plays sound, the friendly
 * names of the devices, word of devices that come and go, and the reason behind each failure, for
 * any host that can call a plain C function: 42 functions. It runs on Windows 7 and later (it is built for
 * _WIN32_WINNT 0x0601), 32-bit x86 and x64.
 *
 * THE LIBRARY
 *   Ardune.dll works on the default output device (render, multimedia role). It reads and sets
 *   the master volume as a whole percentage, 0 to 100, and the mute state, steps the volume, and
 *   posts window messages to the host: one to every registered window on each change of the
 *   volume or mute state, whoever made it, and one to the host's window when the default output
 *   device changes. It follows the new default device, and rebuilds its hold on the device when
 *   devices come and go, keeping every registration. It has no file, setting or thread of its own:
 *   what a device change replaced it gives back soon after, on a thread of the process's thread
 *   pool.
 *   The same, but for the hand-off, is offered for the default microphone (capture, console role),
 *   and the friendly name of either default device can be read. Every active device can be listed
 *   and reached by its id, whatever the defaults are, with its own registrations; and the host can
 *   be told when devices come and go, when a default changes and when a device is renamed.
 *   The volume and mute of each application that plays on the default output can be read and set
 *   by its process id, and the host told when they change and when applications come and go.
 *
 * RESULTS
 *   Every function returns 1 on success and 0 on failure, except Ardune_DeInit, which returns
 *   nothing, and Ardune_GetLastResult and Ardune_GetVersion, which return a value. A function that
 *   fails leaves its output unwritten. Ardune_GetLastResult then tells why, on the thread that
 *   called it: the platform's failure code, or one of the ARDUNE_E_ codes below.
 *
 * CALLING CONVENTION
 *   32-bit x86: every function is cdecl (the caller removes the arguments from the stack) and
 *   every argument is 32 bits wide. Declare them cdecl in the host's language: CallingConvention.
 *   Cdecl in C#, ctypes.CDLL in Python, "Cdecl" in AutoHotkey's DllCall, cdecl in Pascal. A
 *   stdcall declaration seems to work at first and then corrupts the caller's stack.
 *   x64: there is only the one x64 calling convention, and ARDUNE_CALL means nothing there. The
 *   window arguments are 64 bits wide (a pointer, an IntPtr, a "Ptr"); all the others stay 32
 *   bits. A 32-bit process loads only the x86 DLL and a 64-bit process only the x64 one.
 *   The functions are exported by their undecorated names, and also by ordinals: 1 to 14 for the
 *   first fourteen in the alphabetical order of their names (Ardune_DeInit 1 ...
 *   Ardune_VolumeLevelStepUp 14), and 15 to 23 for the nine added later, again in alphabetical
 *   order (Ardune_GetDeviceName 15 ... Ardune_UnregisterMicrophone 23), and 24 to 34 for the
 *   eleven functions of every device, again in alphabetical order (Ardune_GetDefaultDeviceId 24
 *   ... Ardune_UnregisterDeviceChanges 34), and 35 to 42 for the eight of every application, in
 *   alphabetical order too (Ardune_GetApplicationMute 35 ... Ardune_UnregisterApplications 42).
 *
 * THREADS
 *   Every function may be called from any thread, at any time, also while another thread
 *   initialises or tears down, and none of them ever waits for a window. None waits for another
 *   thread's initialisation or teardown either (it answers 0 at once, ARDUNE_E_NOT_INITIALISED),
 *   but Ardune_Init, Ardune_InitEx and Ardune_DeInit, which wait for each other. Two rules matter:
 *   - Tear down on the thread that initialised: the library initialises COM on the thread that
 *     calls Ardune_Init or Ardune_InitEx and can give it back only on that thread.
 *   - Call Ardune_OnDefaultDeviceChanged on the thread that received the default-device message,
 *     usually from the window procedure. It waits only while the library is still taking the
 *     new device (at most 3 seconds); with nothing to take over it returns 0 at once.
 *   The messages are posted (PostMessageW), never sent, from the audio system's own threads: they
 *   arrive through the message queue of each window's thread, like any posted message.
 *
 * THE VOLUME MESSAGE
 *   Posted to each registered window with the message identifier it was registered with, on every
 *   change of the volume or mute state:
 *     WPARAM  bits 0-15: the level, 0 to 100; bits 16-31: the mute flag, 1 muted, 0 not muted.
 *             No other bit is set. ARDUNE_LEVEL(wParam) and ARDUNE_MUTED(wParam) take it apart.
 *     LPARAM  0.
 *   When a window's queue is full, that window misses the message; the others still get theirs.
 *   Register a message of the range that is the application's own: WM_APP (0x8000) to 0xBFFF, or
 *   a value from RegisterWindowMessageW. Any other value is posted as given, so a registered
 *   WM_QUIT, say, ends the window thread's message loop.
 *
 * THE DEFAULT-DEVICE MESSAGE AND THE HAND-OFF
 *   Posted, with WPARAM 0 and LPARAM 0, to the window given to Ardune_InitEx, with the message
 *   identifier given there, each time the default output device changes. Answer it by calling
 *   Ardune_OnDefaultDeviceChanged. Until then the volume functions return 0 (the old device is
 *   gone); afterwards they and every registration work on the new device.
 *   A host that is never told (initialised with Ardune_Init, with a defaultDeviceMessage of 0,
 *   or with a null window or HWND_BROADCAST, to which the library never posts) needs no hand-off:
 *   the library moves the volume functions and every registration to the new device by itself,
 *   and Ardune_OnDefaultDeviceChanged then changes nothing. When the message cannot be posted (the
 *   window was destroyed, say), the library does the same rather than wait for an answer that
 *   will not come; a call of Ardune_OnDefaultDeviceChanged then still takes the change over.
 *
 * THIS HEADER
 *   It compiles as C89, C99 and C++, includes no other header, and defines no macro but those
 *   named ARDUNE_ and its include guard. Windows types are spelt in plain C: void* for an HWND,
 *   unsigned int for a message identifier (UINT). */
#ifndef ARDUNE_H
#define ARDUNE_H

#if defined(_WIN32)
#define ARDUNE_CALL __cdecl
#if defined(ARDUNE_BUILDING_LIBRARY)
#define ARDUNE_API
#else
#define ARDUNE_API __declspec(dllimport)
#endif
#elif defined(ARDUNE_BUILDING_LIBRARY)
#define ARDUNE_CALL
#define ARDUNE_API __attribute__((visibility("default")))
#else
#define ARDUNE_CALL
#define ARDUNE_API
#endif

/* The conversion in the two macros, spelt as each language's strictest warnings want it. */
#ifdef __cplusplus
#define ARDUNE_CAST_(type, value) (static_cast<type>(value))
#else
#define ARDUNE_CAST_(type, value) ((type)(value))
#endif

/* The level of a volume message, 0 to 100, from its WPARAM, as an unsigned int. */
#define ARDUNE_LEVEL(wParam) ARDUNE_CAST_(unsigned int, (wParam)&0xFFFFu)
/* The mute flag of a volume message, 1 muted or 0 not muted, from its WPARAM, as an int. */
#define ARDUNE_MUTED(wParam) ARDUNE_CAST_(int, ((wParam) >> 16) & 0xFFFFu)

/* The message identifier that makes Ardune_Unregister remove every registration of every window. */
#define ARDUNE_ALL_MESSAGES 0xFFFFFFFFu

/* A capacity, in characters, that holds every device name that Windows shows, with its NUL. */
#define ARDUNE_DEVICE_NAME_CAPACITY 256u
/* A capacity, in characters, that holds every device id that Windows makes, with its NUL (they
 * are 55 characters long). */
#define ARDUNE_DEVICE_ID_CAPACITY 128u

/* The WPARAM of the device-changes message (see Ardune_RegisterDeviceChanges). */
/* A device was added, or became active. */
#define ARDUNE_DEVICE_ADDED 1u
/* A device was removed, or stopped being active (disabled, unplugged, not present). */
#define ARDUNE_DEVICE_REMOVED 2u
/* The default output (render, multimedia role) or the default microphone (capture, console role)
 * changed. */
#define ARDUNE_DEFAULT_DEVICE_CHANGED 3u
/* A device's friendly name changed. */
#define ARDUNE_DEVICE_RENAMED 4u
/* The LPARAM of the device-changes message: the side of the device it is about. */
#define ARDUNE_SIDE_OUTPUT 0
#define ARDUNE_SIDE_MICROPHONE 1

/* The WPARAM of the applications' list message (see Ardune_RegisterApplications). */
#define ARDUNE_APPLICATION_REMOVED 0u
#define ARDUNE_APPLICATION_ADDED 1u
#define ARDUNE_APPLICATIONS_CHANGED 2u

/* The library's own reasons for a 0, as Ardune_GetLastResult gives them (HRESULT values). Any
 * other value is the audio system's own failure code: 0x80070490 (element not found), for
 * instance, when there is no such default device. */
/* The library is not initialised, or Ardune_DeInit ran meanwhile. */
#define ARDUNE_E_NOT_INITIALISED ARDUNE_CAST_(int, 0x8004A001u)
/* A default-device change waits for Ardune_OnDefaultDeviceChanged. */
#define ARDUNE_E_HAND_OFF_PENDING ARDUNE_CAST_(int, 0x8004A002u)
/* Ardune_OnDefaultDeviceChanged found no change to take over. */
#define ARDUNE_E_NOTHING_TO_TAKE_OVER ARDUNE_CAST_(int, 0x8004A003u)
/* A place for a result was null (E_POINTER). */
#define ARDUNE_E_NULL_PLACE ARDUNE_CAST_(int, 0x80004003u)
/* A level above 100 (E_INVALIDARG). */
#define ARDUNE_E_LEVEL_TOO_HIGH ARDUNE_CAST_(int, 0x80070057u)
/* A buffer too small for the text (ERROR_INSUFFICIENT_BUFFER as an HRESULT). */
#define ARDUNE_E_BUFFER_TOO_SMALL ARDUNE_CAST_(int, 0x8007007Au)
/* No memory (E_OUTOFMEMORY). */
#define ARDUNE_E_NO_MEMORY ARDUNE_CAST_(int, 0x8007000Eu)
/* Ardune_OnDefaultDeviceChanged waited its 3 seconds in vain (ERROR_TIMEOUT as an HRESULT). */
#define ARDUNE_E_TIMEOUT ARDUNE_CAST_(int, 0x800705B4u)
/* Devices came or went, and the library is taking its device again; a call a moment later
 * finds it (or the audio system's reason why there is none). */
#define ARDUNE_E_REBUILDING ARDUNE_CAST_(int, 0x8004A004u)
/* The device of that id is known to the audio system but not active: disabled, unplugged or not
 * present (AUDCLNT_E_DEVICE_INVALIDATED, the audio system's own code for it). */
#define ARDUNE_E_DEVICE_NOT_ACTIVE ARDUNE_CAST_(int, 0x88890004u)

/* A UTF-16 code unit: wchar_t on Windows, spelt so that C needs no header for it. */
#if defined(__cplusplus)
#define ARDUNE_WCHAR wchar_t
#else
#define ARDUNE_WCHAR unsigned short
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Starting and stopping ------------------------------------------------------------------ */

/* Initialises the library, without a window for default-device changes, and initialises COM on
 * the calling thread (an apartment the thread already has is kept).
 * 1 when the library is initialised, by this call or an earlier one.
 * 0 when it could not be: the audio system's device enumerator could not be created, or there
 *   was no memory. A later call tries again.
 * A machine without an output device still initialises; the volume functions then return 0 until
 * a device appears. */
ARDUNE_API int ARDUNE_CALL Ardune_Init(void);

/* As Ardune_Init, and also names the host's window for default-device changes: each time the
 * default output device changes, defaultDeviceMessage is posted to targetWindow with WPARAM 0
 * and LPARAM 0, and the host answers it with Ardune_OnDefaultDeviceChanged.
 * targetWindow      an HWND of the host's, of a window whose thread reads its messages. A null
 *                   window or HWND_BROADCAST is nobody to tell (see THE DEFAULT-DEVICE MESSAGE
 *                   AND THE HAND-OFF above).
 * defaultDeviceMessage  the message identifier, e.g. WM_APP + 1; 0 posts nothing.
 * reservedMessage   has no effect; pass 0.
 * 1 and 0 as for Ardune_Init. When the library is already initialised, the call returns 1 and
 * keeps the window and message it was initialised with. */
ARDUNE_API int ARDUNE_CALL Ardune_InitEx(void* targetWindow, unsigned int defaultDeviceMessage,
                                         unsigned int reservedMessage);

/* Tears the library down: wakes an Ardune_OnDefaultDeviceChanged that is waiting, unregisters
 * every window, waits for every call into the library already running, gives back every object
 * of the audio system and, on the thread that initialised, COM. Does nothing when the library is
 * not initialised.
 * Once it has returned, nothing is posted any more and no call of the audio system's is running
 * in the library (but see WHEN A CALL DOES NOT RETURN). The host may then unload the library
 * (FreeLibrary), initialise it again, or call any other function, which answers 0 until then.
 * WHEN A CALL DOES NOT RETURN
 *   It waits at most 2 seconds in all for the calls in flight (the host's own and the audio
 *   system's). When one is still running then, it leaves that call everything it may reach: the
 *   library's objects of that initialisation stay alive, cut off (nothing more is posted, but a
 *   call that was still running may post once more), the DLL stays loaded until the process ends,
 *   and the function returns. The library can be initialised again.
 * UNLOADING
 *   The library holds a reference on its own DLL while it is initialised and while the audio
 *   system still holds any of its callback objects, which it may call or give back late. This
 *   function gives that reference back before it returns when the audio system holds none any
 *   more: the DLL then leaves the process at the host's FreeLibrary. Otherwise the reference goes
 *   a moment after the audio system gives back the last object, from a thread of the process's
 *   thread pool; until then a LoadLibrary finds the same copy, torn down.
 *   Unloading does not tear down, but cannot crash the process either: without a teardown the DLL
 *   stays loaded, initialised and posting, until the process ends. It also stays loaded for good
 *   when the audio system refused to let go of the library's device client, which the library
 *   then keeps alive, cut off from everything.
 *   Loading and unloading as often as the host likes uses up nothing (no TLS index, handle or
 *   memory is left behind), with or without an initialisation and a teardown in between.
 * INSIDE A DllMain
 *   It may be called from a DLL's DllMain (a plug-in's, as it is unloaded, say), and does the same
 *   there: it unregisters from the audio system, gives back COM objects and calls FreeLibrary on
 *   its own reference, all of which Windows' rules for DllMain advise against, since they may need
 *   the loader's lock or threads that wait for it. What it does not do there is wait for good: a
 *   call in flight that needs the loader's lock makes it give up after its 2 seconds, as above.
 *   Prefer to tear down before unloading, outside any DllMain: from the plug-in's own shutdown
 *   function, or before the host's FreeLibrary.
 * AT PROCESS EXIT (from a DllMain or static destructor run by ExitProcess): the exit has ended
 *   every other thread wherever it was, the audio system's too, so this function waits for
 *   nothing and gives nothing back (the process does): it marks the library not initialised and
 *   returns at once. */
ARDUNE_API void ARDUNE_CALL Ardune_DeInit(void);

/* --- The volume and the mute state ---------------------------------------------------------- */

/* Writes the mute state, 1 muted or 0 not muted (whatever non-zero state the device answers), to
 * *mute. This and Ardune_GetVolumeLevel ask the device each time; they never wait for each
 * other.
 * 0, with *mute unwritten, when mute is null, the library is not initialised, there is no output
 * device (also between a default-device message and its hand-off, ARDUNE_E_HAND_OFF_PENDING, and
 * while the library takes its device again after devices came or went, ARDUNE_E_REBUILDING) or
 * the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetMute(int* mute);

/* Mutes (mute not 0, whatever its value) or unmutes (mute 0) the output. 1 also when the state
 * was already in force.
 * 0 when the library is not initialised, there is no output device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetMute(int mute);

/* Writes the master volume, a whole percentage from 0 to 100 (rounded to the nearest), to
 * *level.
 * 0, with *level unwritten, when level is null, the library is not initialised, there is no
 * output device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetVolumeLevel(unsigned int* level);

/* Sets the master volume to level, a whole percentage from 0 to 100.
 * 0, with the volume untouched, when level is above 100, the library is not initialised, there
 * is no output device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetVolumeLevel(unsigned int level);

/* Move the master volume one step of the device's own size up or down, as the volume keys do.
 * 0 when the library is not initialised, there is no output device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepUp(void);
ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepDown(void);

/* --- Being told of changes ------------------------------------------------------------------ */

/* Asks for messageId to be posted to window on every change of the volume or the mute state,
 * whoever made it (see THE VOLUME MESSAGE above). A registration outlives default-device changes
 * and rebuilds; it ends with Ardune_Unregister or Ardune_DeInit. The same pair may be registered
 * more than once and is then posted to as often. A null window, HWND_BROADCAST (0xFFFF) or a
 * message of 0 is accepted and never posted to. Use a message of WM_APP to 0xBFFF, or one from
 * RegisterWindowMessageW (see THE VOLUME MESSAGE above). Unregister a window before destroying
 * it: a post to a destroyed window is lost harmlessly, but its handle may be given to a new window
 * later.
 * 0 when the library is not initialised or there was no memory. */
ARDUNE_API int ARDUNE_CALL Ardune_Register(void* window, unsigned int messageId);

/* Removes every registration of the pair (window, messageId). A messageId of ARDUNE_ALL_MESSAGES
 * (0xFFFFFFFF) removes every registration of every window, whatever window is given.
 * 1 also when nothing was registered. 0 when the library is not initialised, or found no memory
 * for its list of registrations when it was. */
ARDUNE_API int ARDUNE_CALL Ardune_Unregister(void* window, unsigned int messageId);

/* Completes a default-device change; call it in answer to the message given to Ardune_InitEx, on
 * the thread that received it. Waits at most 3 seconds for the library to have taken the new
 * device, then moves the volume functions and every registration to it.
 * 1 when a change was taken over.
 * 0 at once when there is nothing to take over: no report of a default-device change, of any
 *   device (the microphone's included), came since the initialisation or since the last call that
 *   took one over (the later messages of quick switches, or a stray call), or the library follows
 *   changes by itself (initialised without a default-device message). After a report of another
 *   device only, a call takes it over all the same: it answers 1 and stays on the same output.
 * 0 after the 3 seconds when a change that had begun did not finish; 0 when the library is not
 *   initialised, or Ardune_DeInit ran meanwhile. */
ARDUNE_API int ARDUNE_CALL Ardune_OnDefaultDeviceChanged(void);

/* --- Kept for hosts that call them ---------------------------------------------------------- */

/* Does nothing and returns 1, also before initialisation. */
ARDUNE_API int ARDUNE_CALL Ardune_DeviceChanged(void);

/* Changes nothing: the library follows devices that come and go by itself. 1 once the library is
 * initialised, else 0. */
ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void);

/* --- The microphone ------------------------------------------------------------------------- */

/* The microphone is the default capture device in the console role. The library takes it when a
 * microphone function is first called (while that first call is still taking it, a microphone
 * call on another thread answers 0 at once, ARDUNE_E_NOT_INITIALISED), and from then on follows a
 * switch of that default by itself: there is no hand-off and no message to the window of
 * Ardune_InitEx, and after a switch every microphone registration is posted one volume message
 * with the new device's level and mute state. A machine without a microphone still initialises;
 * these functions then return 0 (Ardune_GetLastResult tells why) until one appears. The
 * microphone and the output never disturb each other. */

/* Writes the microphone's mute state, 1 muted or 0 not muted, to *mute.
 * 0, with *mute unwritten, when mute is null, the library is not initialised, there is no
 * microphone or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetMicrophoneMute(int* mute);

/* Mutes (mute not 0, whatever its value) or unmutes (mute 0) the microphone. 1 also when the
 * state was already in force.
 * 0 when the library is not initialised, there is no microphone or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetMicrophoneMute(int mute);

/* Writes the microphone's level, a whole percentage from 0 to 100 (rounded to the nearest), to
 * *level.
 * 0, with *level unwritten, when level is null, the library is not initialised, there is no
 * microphone or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetMicrophoneVolumeLevel(unsigned int* level);

/* Sets the microphone's level to level, a whole percentage from 0 to 100.
 * 0, with the level untouched, when level is above 100, the library is not initialised, there is
 * no microphone or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetMicrophoneVolumeLevel(unsigned int level);

/* As Ardune_Register, for the microphone's changes of level and mute state, whoever made them:
 * the same message, with the same WPARAM, and the same rules for the pair. The microphone's list
 * is its own: Ardune_Unregister does not reach it.
 * 0 when the library is not initialised or there was no memory. */
ARDUNE_API int ARDUNE_CALL Ardune_RegisterMicrophone(void* window, unsigned int messageId);

/* As Ardune_Unregister, for the microphone's list; ARDUNE_ALL_MESSAGES empties it.
 * 0 when the library is not initialised, or there was no memory to take the microphone. */
ARDUNE_API int ARDUNE_CALL Ardune_UnregisterMicrophone(void* window, unsigned int messageId);

/* --- Names, reasons and the version ---------------------------------------------------------- */

/* Writes the friendly name of the current default output (microphone 0) or microphone (microphone
 * not 0), as Windows shows it, in UTF-16 with its terminating NUL, to name, which has room for
 * capacity characters; ARDUNE_DEVICE_NAME_CAPACITY is always enough.
 * 1 when the name and its NUL fitted.
 * 0, with nothing written, when name is null, the name does not fit (ARDUNE_E_BUFFER_TOO_SMALL),
 *   the library is not initialised, there is no such device or the device would not tell. */
ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceName(int microphone, ARDUNE_WCHAR* name,
                                                unsigned int capacity);

/* The reason behind the result of the last other function that this thread called: 0 (S_OK)
 * after a 1; after a 0, the audio system's failure code or one of the ARDUNE_E_ codes above.
 * Kept per thread: another thread's calls do not change it. 0 before this thread called any. */
ARDUNE_API int ARDUNE_CALL Ardune_GetLastResult(void);

/* The library's version, as (major << 16) | (minor << 8) | patch: 0x000300 for 0.3.0, the first
 * with every device by its id and every application (0x000200 for 0.2.0). */
ARDUNE_API int ARDUNE_CALL Ardune_GetVersion(void);

/* --- Every device, by its id ---------------------------------------------------------------- */

/* A device is named by the audio system's endpoint id, a string such as
 * "{0.0.0.00000000}.{8f0e1a5c-...}", which stays the same across restarts: a host may keep it in
 * its settings and reach the same device with it later (Ardune_ListDevices gives the ids, and
 * Ardune_GetDefaultDeviceId the default's). "microphone" picks a side: 0 for the outputs (render
 * devices), any other value for the microphones (capture devices).
 * The functions below work on the device of that id whatever the defaults are, and never follow
 * a default. The library takes a device when a function first names it, and holds it from then on:
 * later calls on it make one call of the audio system's each, as the default output's do. It
 * gives back what it holds when the device goes away, and takes it again when it comes back; all
 * of it at Ardune_DeInit.
 * For every function that takes an id:
 * - a null id answers 0 with ARDUNE_E_NULL_PLACE;
 * - an id that the audio system does not know answers 0 with the audio system's code for it
 *   (Windows answers 0x80070490, element not found; Wine 8 answers 0x80070057), and one of a
 *   device that is not active (disabled, unplugged, not present) ARDUNE_E_DEVICE_NOT_ACTIVE;
 *   nothing is written;
 * - while the library takes the device again after it came back, a call answers 0 with
 *   ARDUNE_E_REBUILDING, and one a moment later finds it. */

/* Writes the id of the default device that the library follows on that side (microphone 0: the
 * default output, render, multimedia role; not 0: the default microphone, capture, console role),
 * with its NUL, to id, which has room for capacity characters; ARDUNE_DEVICE_ID_CAPACITY is
 * always enough. Between a default-device message and its hand-off it is the new device's id.
 * 1 when the id and its NUL fitted.
 * 0, with nothing written, when id is null, the id does not fit (ARDUNE_E_BUFFER_TOO_SMALL), the
 *   library is not initialised or there is no such default device. */
ARDUNE_API int ARDUNE_CALL Ardune_GetDefaultDeviceId(int microphone, ARDUNE_WCHAR* id,
                                                     unsigned int capacity);

/* Writes that device's mute state, 1 muted or 0 not muted, to *mute.
 * 0, with *mute unwritten, when id or mute is null, the library is not initialised, there is no
 * such active device (see above) or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceMute(const ARDUNE_WCHAR* id, int* mute);

/* Writes that device's friendly name, as Windows shows it, with its NUL, to name, which has room
 * for capacity characters; ARDUNE_DEVICE_NAME_CAPACITY is always enough.
 * 1 when the name and its NUL fitted.
 * 0, with nothing written, when id or name is null, the name does not fit
 * (ARDUNE_E_BUFFER_TOO_SMALL), the library is not initialised, there is no such active device or
 * the device would not tell. */
ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceNameById(const ARDUNE_WCHAR* id, ARDUNE_WCHAR* name,
                                                    unsigned int capacity);

/* Writes that device's level, a whole percentage from 0 to 100 (rounded to the nearest), to
 * *level.
 * 0, with *level unwritten, when id or level is null, the library is not initialised, there is no
 * such active device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceVolumeLevel(const ARDUNE_WCHAR* id,
                                                       unsigned int* level);

/* Writes the ids of every active device of that side, in the audio system's order, each followed
 * by its NUL, and then one more NUL, to ids, which has room for capacity characters: an empty
 * list is a single NUL. Writes the characters that the whole list takes, both NULs included, to
 * *needed, also when it did not fit. ids may be null with a capacity of 0, to ask for the size.
 * 1 when the list fitted.
 * 0 with ids unwritten and *needed written when it did not fit (ARDUNE_E_BUFFER_TOO_SMALL); the
 *   list may change between two calls, so a host asks again with the size it was given.
 * 0 with nothing written when needed is null, ids is null with a capacity above 0, the library is
 *   not initialised, the audio system would not list the devices or there was no memory. */
ARDUNE_API int ARDUNE_CALL Ardune_ListDevices(int microphone, ARDUNE_WCHAR* ids,
                                              unsigned int capacity, unsigned int* needed);

/* As Ardune_Register, for that device's changes of level and mute state, whoever made them: the
 * same message, with the same WPARAM, LPARAM 0, and the same rules for the pair. Each device's
 * list is its own, apart from the default output's and the microphone's: a registration names the
 * device, not a role, and stays with it when a default changes. An id that is not present now
 * (a headset that is unplugged, say) is accepted and heard once it is. When the device comes back
 * after it went away, each of its registrations is posted one message with its level and mute
 * state. A registration outlives the device going away and rebuilds; it ends with
 * Ardune_UnregisterDevice or Ardune_DeInit.
 * 0 when id is null, the library is not initialised or there was no memory. */
ARDUNE_API int ARDUNE_CALL Ardune_RegisterDevice(const ARDUNE_WCHAR* id, void* window,
                                                 unsigned int message);

/* Asks for message to be posted to window whenever a device of either side is added or becomes
 * active (WPARAM ARDUNE_DEVICE_ADDED, 1), is removed or stops being active (ARDUNE_DEVICE_REMOVED,
 * 2), when the default output or the default microphone that the library follows changes
 * (ARDUNE_DEFAULT_DEVICE_CHANGED, 3), and when a device's friendly name changes
 * (ARDUNE_DEVICE_RENAMED, 4). LPARAM is the side of the device: ARDUNE_SIDE_OUTPUT (0) or
 * ARDUNE_SIDE_MICROPHONE (1). The message carries no id: list the devices again to see what
 * changed.
 * The message is posted once for each report of the audio system, from its thread, as it comes:
 * several reports may come for one change (a device that is added and then becomes active, say).
 * A report of a device that is gone already, which the audio system can no longer place on a
 * side, is posted with the side the library last knew for that id (it learns the sides of every
 * device the audio system knows, active or not, at each call of this function); a report of a
 * device it never knew is not posted. Reports of the defaults of the other roles, and of the
 * devices' other properties, are not posted.
 * The same rules for the pair as Ardune_Register. The list is its own; it ends with
 * Ardune_UnregisterDeviceChanges or Ardune_DeInit.
 * 0 when the library is not initialised or there was no memory. */
ARDUNE_API int ARDUNE_CALL Ardune_RegisterDeviceChanges(void* window, unsigned int message);

/* Mutes (mute not 0, whatever its value) or unmutes (mute 0) that device. 1 also when the state
 * was already in force.
 * 0 when id is null, the library is not initialised, there is no such active device or the
 * device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetDeviceMute(const ARDUNE_WCHAR* id, int mute);

/* Sets that device's level to level, a whole percentage from 0 to 100.
 * 0, with the level untouched, when id is null, level is above 100, the library is not
 * initialised, there is no such active device or the device refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetDeviceVolumeLevel(const ARDUNE_WCHAR* id, unsigned int level);

/* As Ardune_Unregister, for that device's list: removes every registration of the pair, and with
 * ARDUNE_ALL_MESSAGES every registration of that device. A null id with ARDUNE_ALL_MESSAGES
 * empties every device's list (the default output's and the microphone's are not among them).
 * 1 also when nothing was registered, for that id or for any. 0 when id is null with another
 * message, or the library is not initialised. */
ARDUNE_API int ARDUNE_CALL Ardune_UnregisterDevice(const ARDUNE_WCHAR* id, void* window,
                                                   unsigned int message);

/* As Ardune_Unregister, for the device-changes list; ARDUNE_ALL_MESSAGES empties it.
 * 1 also when nothing was registered. 0 when the library is not initialised. */
ARDUNE_API int ARDUNE_CALL Ardune_UnregisterDeviceChanges(void* window, unsigned int message);

/* --- Every application ---------------------------------------------------------------------- */

/* An application is a process, named by its process id, with at least one audio session on the
 * default output that the library follows that has not expired, whether it plays now or is idle
 * (as the system's volume mixer lists it); the system sounds session is left out. The
 * applications are those of the current default output: after a switch (taken over by the
 * hand-off, or followed by itself) they are the new device's, and a registration is told to list
 * them again. Windows keeps a volume and a mute state per session, and a program may have several
 * sessions; the functions below take the process's sessions as one:
 * - its level is the level of its first session, in the audio system's order; setting the level or
 *   the mute state sets it on every session of the process;
 * - it is muted when every one of its sessions is muted.
 * The library follows the sessions by the audio system's reports (new sessions, each session's
 * level, mute and state, its disconnection, and the end of its process), so a call finds an
 * application's sessions without listing them all. It takes them when a function of applications
 * is first called, on a thread of the process's thread pool (the audio system tells of new
 * sessions only a thread of the multithreaded apartment, which a host's thread may not be): that
 * first call waits for it, at most 2 seconds (ARDUNE_E_TIMEOUT), and a few milliseconds as a rule.
 * For every function that takes a process id:
 * - a process without a session on the default output answers 0 with 0x80070490 (element not
 *   found), and so does process id 0; nothing is written;
 * - where the audio system offers no sessions (Wine 8, whose session manager answers E_NOTIMPL,
 *   0x80004001), every function of applications answers 0 with the audio system's code, and
 *   nothing else changes;
 * - while the library takes the applications of a new default output, a call answers 0 with
 *   ARDUNE_E_REBUILDING, and one a moment later finds them;
 * - when the audio system refused the taking, or a session or the report of new sessions could not
 *   be followed (no memory, say), the next call takes the applications again and waits for it as
 *   the first call does; while the audio system keeps refusing, 1, 3, 7 ... and at most 1024
 *   calls pass between two such takings. Once a taking mends, registrations are told to list
 *   them again. */

/* Writes the application's mute state, 1 when every session of the process is muted, else 0, to
 * *mute.
 * 0, with *mute unwritten, when mute is null, the library is not initialised, there is no such
 * application (see above) or the audio system refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationMute(unsigned int processId, int* mute);

/* Writes the file name of the process's executable, with its extension and without its folder
 * ("player.exe"), with its NUL, to name, which has room for capacity characters;
 * ARDUNE_DEVICE_NAME_CAPACITY is always enough.
 * 1 when the name and its NUL fitted.
 * 0, with nothing written, when name is null, the name does not fit (ARDUNE_E_BUFFER_TOO_SMALL),
 *   the library is not initialised, there is no such application, or Windows would not name the
 *   process (its own code: a process of another user that this one may not open, say). */
ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationName(unsigned int processId, ARDUNE_WCHAR* name,
                                                     unsigned int capacity);

/* Writes the application's level, the level of its first session as a whole percentage from 0 to
 * 100 (rounded to the nearest), to *level.
 * 0, with *level unwritten, when level is null, the library is not initialised, there is no such
 * application or the audio system refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationVolumeLevel(unsigned int processId,
                                                            unsigned int* level);

/* Writes the process id of every application, each once, in ascending order, to processIds, which
 * has room for capacity ids, and how many there are to *count, also when they did not fit.
 * processIds may be null with a capacity of 0, to ask for the number.
 * 1 when they fitted (an empty list included).
 * 0 with processIds unwritten and *count written when they did not fit
 *   (ARDUNE_E_BUFFER_TOO_SMALL); the list may change between two calls, so a host asks again.
 * 0 with nothing written when count is null, processIds is null with a capacity above 0, the
 *   library is not initialised, there is no default output, or the audio system offers no
 *   sessions. */
ARDUNE_API int ARDUNE_CALL Ardune_ListApplications(unsigned int* processIds, unsigned int capacity,
                                                   unsigned int* count);

/* Asks for two messages to be posted to window:
 * volumeMessage  on every change of an application's level or mute state, whoever made it (the
 *                library's own changes included): WPARAM the application's volume word as the
 *                getters give it (ARDUNE_LEVEL and ARDUNE_MUTED take it apart, as for the output),
 *                LPARAM its process id;
 * listMessage    when an application appears (WPARAM ARDUNE_APPLICATION_ADDED, 1) or goes, its
 *                last session expired or disconnected or its process ended
 *                (ARDUNE_APPLICATION_REMOVED, 0), LPARAM its process id; and, after the default
 *                output changed, once with WPARAM ARDUNE_APPLICATIONS_CHANGED (2) and LPARAM 0:
 *                list them again (also after the library took them again once the audio system
 *                had refused, see above).
 * Either message may be 0, and is then not posted. The same rules for the window as
 * Ardune_Register. A registration outlives default-device changes and rebuilds; it ends with
 * Ardune_UnregisterApplications or Ardune_DeInit.
 * 0 when the library is not initialised or there was no memory. Where the audio system offers no
 * sessions the registration is kept all the same (answering 1), and nothing is posted. */
ARDUNE_API int ARDUNE_CALL Ardune_RegisterApplications(void* window, unsigned int volumeMessage,
                                                       unsigned int listMessage);

/* Mutes (mute not 0, whatever its value) or unmutes (mute 0) every session of the process.
 * 0 when the library is not initialised, there is no such application or the audio system refused
 * one of them (the sessions before it in its order are changed). */
ARDUNE_API int ARDUNE_CALL Ardune_SetApplicationMute(unsigned int processId, int mute);

/* Sets the level of every session of the process to level, a whole percentage from 0 to 100.
 * 0, with the level untouched, when level is above 100; 0 when the library is not initialised,
 * there is no such application or the audio system refused one of its sessions (those before it
 * are changed). */
ARDUNE_API int ARDUNE_CALL Ardune_SetApplicationVolumeLevel(unsigned int processId,
                                                            unsigned int level);

/* Removes every registration of the triple (window, volumeMessage, listMessage). A volumeMessage
 * of ARDUNE_ALL_MESSAGES removes every registration of applications, whatever window is given.
 * 1 also when nothing was registered. 0 when the library is not initialised. */
ARDUNE_API int ARDUNE_CALL Ardune_UnregisterApplications(void* window, unsigned int volumeMessage,
                                                         unsigned int listMessage);

#ifdef __cplusplus
}
#endif

#endif /* ARDUNE_H */

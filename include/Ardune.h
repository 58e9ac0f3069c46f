/* Ardune: the master volume and mute of the default audio output, for any host that can call a
 * plain C function.
 *
 * Every function returns 1 on success and 0 on failure (Ardune_DeInit returns nothing). On x86
 * every function uses the cdecl calling convention: the caller removes the arguments. */
#ifndef ARDUNE_H
#define ARDUNE_H

#if defined(_WIN32)
#define ARDUNE_CALL __cdecl
#define ARDUNE_API
#elif defined(ARDUNE_BUILDING_LIBRARY)
#define ARDUNE_CALL
#define ARDUNE_API __attribute__((visibility("default")))
#else
#define ARDUNE_CALL
#define ARDUNE_API
#endif

/* Take apart the WPARAM of the volume message: the level, 0 to 100, and the mute flag, 1 or 0. */
#define ARDUNE_LEVEL(wParam) ((unsigned int)((wParam)&0xFFFFu))
#define ARDUNE_MUTED(wParam) ((int)(((wParam) >> 16) & 0xFFFFu))

#ifdef __cplusplus
extern "C" {
#endif

/* Initialises the library on the calling thread, without a window for default-device changes.
 * 1 when the library is initialised (by this call or an earlier one); 0 when it could not be
 * (no device enumerator, no memory), and a later call tries again. A machine without an output
 * device still initialises; the volume functions then return 0 until a device appears. */
ARDUNE_API int ARDUNE_CALL Ardune_Init(void);

/* As Ardune_Init, and when the library was not yet initialised, posts defaultDeviceMessage
 * (WPARAM 0, LPARAM 0) to targetWindow whenever the default output device changes; the host
 * answers it with Ardune_OnDefaultDeviceChanged. A message of 0 posts nothing. reservedMessage
 * has no effect. */
ARDUNE_API int ARDUNE_CALL Ardune_InitEx(void* targetWindow, unsigned int defaultDeviceMessage,
                                         unsigned int reservedMessage);

/* Tears the library down: unregisters every window and gives back every platform object. Call it
 * before unloading the library; afterwards the library can be initialised again. Does nothing when
 * the library is not initialised. */
ARDUNE_API void ARDUNE_CALL Ardune_DeInit(void);

/* Writes the mute state (1 muted, 0 not) to *mute. 0, with nothing written, when mute is null, the
 * library is not initialised, there is no output device or the platform refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetMute(int* mute);

/* Sets the mute state; the value is passed to the platform as given. 1 also when the state was
 * already in force. 0 when the library is not initialised, there is no output device or the
 * platform refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetMute(int mute);

/* Writes the master volume as a whole percentage, 0 to 100, to *level. 0, with nothing written,
 * when level is null, the library is not initialised, there is no output device or the platform
 * refused. */
ARDUNE_API int ARDUNE_CALL Ardune_GetVolumeLevel(unsigned int* level);

/* Sets the master volume to a whole percentage. 0, with the volume untouched, for a level above
 * 100, when the library is not initialised, there is no output device or the platform refused. */
ARDUNE_API int ARDUNE_CALL Ardune_SetVolumeLevel(unsigned int level);

/* Moves the master volume one step of the platform's own size up or down. 0 when the library is
 * not initialised, there is no output device or the platform refused. */
ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepUp(void);
ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepDown(void);

/* Asks for messageId to be posted to window on every change of the volume or mute state, whoever
 * made it: WPARAM holds the level (0 to 100) in its low word and the mute flag in its high word,
 * LPARAM is 0. The same pair may be registered more than once and is then posted to as often.
 * A null window or a message of 0 is accepted and never posted to. 0 when the library is not
 * initialised or has no volume callback, or there was no memory for the entry. */
ARDUNE_API int ARDUNE_CALL Ardune_Register(void* window, unsigned int messageId);

/* Removes every registration of the pair; messageId 0xFFFFFFFF removes every registration of
 * every window. 1 also when nothing was registered; 0 when the library is not initialised or has
 * no volume callback. */
ARDUNE_API int ARDUNE_CALL Ardune_Unregister(void* window, unsigned int messageId);

/* Kept for hosts that call it; does nothing and returns 1, before initialisation too. */
ARDUNE_API int ARDUNE_CALL Ardune_DeviceChanged(void);

/* Completes a default-device change, in answer to the message given to Ardune_InitEx: waits at
 * most 3 seconds for the library to have taken the new device, then moves the volume functions
 * and every registration to it. 1 when a change was taken over; 0 when none came in time, or the
 * library was initialised without a window. */
ARDUNE_API int ARDUNE_CALL Ardune_OnDefaultDeviceChanged(void);

/* Kept for hosts that call it; changes nothing. 1 once the library is initialised, else 0. */
ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void);

#ifdef __cplusplus
}
#endif

#endif /* ARDUNE_H */

/* Must not compile for x86 Windows: the exports are cdecl, and a host that declares them stdcall
 * corrupts its stack. The script checks that the compiler refuses each of these, an export of the
 * first fourteen and one of the nine added later. */
#include "Ardune.h"

int(__stdcall* const getMute)(int*) = Ardune_GetMute;
int(__stdcall* const getMicrophoneMute)(int*) = Ardune_GetMicrophoneMute;

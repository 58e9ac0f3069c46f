/* Must not compile for x86 Windows: the exports are cdecl, and a host that declares them stdcall
 * corrupts its stack. The script checks that the compiler refuses this. */
#include "Ardune.h"

int(__stdcall* const getMute)(int*) = Ardune_GetMute;

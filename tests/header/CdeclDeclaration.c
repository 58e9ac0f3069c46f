/* The counterpart of StdcallDeclaration.c: the same pointer, declared cdecl, compiles. */
#include "Ardune.h"

int(__cdecl* const getMute)(int*) = Ardune_GetMute;

// Gives the Core Audio identifiers that the toolchain's headers declare their one definition.
#include <initguid.h>

#include "platform/Platform.h"

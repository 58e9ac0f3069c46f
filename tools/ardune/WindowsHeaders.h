// The Windows headers, as the tool uses them.
#ifndef ARDUNE_TOOL_WINDOWSHEADERS_H
#define ARDUNE_TOOL_WINDOWSHEADERS_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif

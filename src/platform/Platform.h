// The one include through which the library reaches the platform: the Windows headers of the
// toolchain on Windows, our own declarations of the same services everywhere else. No other file
// of the library tests which platform it is built for.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <audiopolicy.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <windows.h>
#else
#include "platform/native/BaseTypes.h"
#include "platform/native/Com.h"
#include "platform/native/CoreAudio.h"
#include "platform/native/Kernel.h"
#endif

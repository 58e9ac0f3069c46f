#include "AudioLibrary.h"

#include "Ardune.h"

namespace ardune_tool {

AudioLibrary::AudioLibrary() : started_(Ardune_Init() == 1) {}

AudioLibrary::AudioLibrary(void* window, unsigned int defaultDeviceMessage)
    : started_(Ardune_InitEx(window, defaultDeviceMessage, 0) == 1) {}

AudioLibrary::~AudioLibrary() {
    // The teardown also removes every window registration, so no message is posted after it.
    if (started_) {
        Ardune_DeInit();
    }
}

}  // namespace ardune_tool

// The tool's hold on the audio library: initialised in the constructor, torn down in the
// destructor, so that every way out of a command gives it back.
#ifndef ARDUNE_TOOL_AUDIOLIBRARY_H
#define ARDUNE_TOOL_AUDIOLIBRARY_H

namespace ardune_tool {

class AudioLibrary {
  public:
    // Without a window: no default-device message, which the one-shot commands do not need.
    AudioLibrary();
    // With the window that is posted defaultDeviceMessage when the default output device changes.
    AudioLibrary(void* window, unsigned int defaultDeviceMessage);
    ~AudioLibrary();

    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    // Whether the initialisation succeeded; when not, nothing else of the library works.
    bool started() const { return started_; }

  private:
    bool started_;
};

}  // namespace ardune_tool

#endif

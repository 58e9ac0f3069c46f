// The example's window, seen from another process as a test sees it: found by its class, its
// controls read and clicked through messages, as a user's clicks would arrive.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace window_probe {

// What the window shows of the microphone.
struct ShownMicrophone {
    std::wstring name;
    std::wstring levelText;
    int levelBar = -1;
    std::wstring muteText;
    bool muteButtonPressed = false;
    bool muteButtonEnabled = false;
};

// One row of the mixer.
struct ShownApplication {
    bool visible = false;
    std::wstring name;
    std::wstring levelText;
    int sliderPosition = -1;
    bool sliderEnabled = false;
    bool muteButtonPressed = false;
    bool muteButtonEnabled = false;
};

// What the window shows at one moment.
struct ShownState {
    std::wstring outputName;
    std::wstring levelText;
    int levelBar = -1;
    std::wstring muteText;
    bool muteButtonPressed = false;
    bool buttonsEnabled = false;
    std::wstring device;
    std::wstring status;
    ShownMicrophone microphone;
    std::wstring applicationsTitle;
    // Every row of the mixer, the hidden ones too.
    std::vector<ShownApplication> applications;
};

class ExampleWindow {
  public:
    // Waits for the window to exist and to show its first state; a null handle when none came.
    static ExampleWindow Find(DWORD timeoutMs);

    bool found() const { return handle_ != nullptr; }
    ShownState Read() const;
    // Clicks the button as a user would, and returns once the window has handled the click.
    void Click(int controlId) const;
    // Moves the slider to the position and lets it go, as the keyboard does, and returns once the
    // window has handled both.
    void MoveSlider(int controlId, int position) const;
    // The window's frame on the screen, as ImageMagick's geometry: WIDTHxHEIGHT+X+Y.
    std::string Geometry() const;
    void Close() const;

  private:
    explicit ExampleWindow(HWND handle) : handle_(handle) {}

    ShownApplication ReadApplication(int row) const;
    std::wstring Text(int controlId) const;
    LRESULT Send(int controlId, UINT message, WPARAM wParam, LPARAM lParam) const;

    HWND handle_;
};

}  // namespace window_probe

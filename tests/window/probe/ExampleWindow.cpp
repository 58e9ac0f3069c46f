/*
 * Reads and drives a window of another process through window messages. Finding it yields an
 * object that holds just the window's handle, and the reading and clicking methods look each
 * control up by its id under that handle. Control messages go through one helper with a time
 * limit, so a window that hangs delays the caller but does not block it for good. Nothing is
 * cached: each read asks the window again.
 */
#include "ExampleWindow.h"

#include <commctrl.h>

#include "volume_window_controls.h"

namespace window_probe {
namespace {

// Long enough for the window to finish a default-device hand-off, which may wait 3 seconds,
// before it answers.
constexpr UINT kAnswerTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;

}  // namespace

ExampleWindow ExampleWindow::Find(DWORD timeoutMs) {
    // Only the sleeps count towards the limit, not the time spent waiting for the window's
    // answers. A limit of 120 gives three looks, at 0, 50 and 100; a limit of 0 gives none.
    for (DWORD waited = 0; waited < timeoutMs; waited += kPollMs) {
        const ExampleWindow window(FindWindowW(VOLUME_WINDOW_CLASS, nullptr));
        // The controls get their first texts while the window is being created.
        if (window.found() && !window.Text(ID_LEVEL_TEXT).empty()) {
            return window;
        }
        Sleep(kPollMs);
    }
    return ExampleWindow(nullptr);
}

LRESULT ExampleWindow::Send(int controlId, UINT message, WPARAM wParam, LPARAM lParam) const {
    // Stays 0 when the control is missing or does not answer in time, so a failed read looks like
    // position 0 or an unpressed button.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(handle_, controlId), message, wParam, lParam, SMTO_NORMAL,
                        kAnswerTimeoutMs, &result);
    return static_cast<LRESULT>(result);
}

std::wstring ExampleWindow::Text(int controlId) const {
    // Zeroed so that a failed read gives an empty string; a text longer than 255 characters is cut
    // to fit. The system copies WM_GETTEXT's buffer between processes, so a local array will do.
    wchar_t text[256] = {};
    Send(controlId, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
    return text;
}

// Each field is a separate query, so a window that changes meanwhile can give a mix of old and new
// values.
ShownState ExampleWindow::Read() const {
    ShownState shown;
    shown.levelText = Text(ID_LEVEL_TEXT);
    shown.levelBar = static_cast<int>(Send(ID_LEVEL_BAR, PBM_GETPOS, 0, 0));
    shown.muteText = Text(ID_MUTE_TEXT);
    shown.muteButtonPressed = Send(ID_MUTE_BUTTON, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown.buttonsEnabled = IsWindowEnabled(GetDlgItem(handle_, ID_MUTE_BUTTON)) &&
                           IsWindowEnabled(GetDlgItem(handle_, ID_STEP_DOWN_BUTTON)) &&
                           IsWindowEnabled(GetDlgItem(handle_, ID_STEP_UP_BUTTON));
    shown.device = Text(ID_DEVICE_TEXT);
    shown.status = Text(ID_STATUS_TEXT);
    shown.outputName = Text(ID_OUTPUT_NAME_TEXT);
    shown.microphone.name = Text(ID_MIC_NAME_TEXT);
    shown.microphone.levelText = Text(ID_MIC_LEVEL_TEXT);
    shown.microphone.levelBar = static_cast<int>(Send(ID_MIC_LEVEL_BAR, PBM_GETPOS, 0, 0));
    shown.microphone.muteText = Text(ID_MIC_MUTE_TEXT);
    shown.microphone.muteButtonPressed = Send(ID_MIC_MUTE_BUTTON, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown.microphone.muteButtonEnabled = IsWindowEnabled(GetDlgItem(handle_, ID_MIC_MUTE_BUTTON));
    shown.applicationsTitle = Text(ID_APPLICATIONS_TEXT);
    // Hidden rows are kept so that an index in the list is also the row's offset from the first
    // control ids.
    for (int row = 0; row < MAX_APPLICATION_ROWS; ++row) {
        shown.applications.push_back(ReadApplication(row));
    }
    return shown;
}

ShownApplication ExampleWindow::ReadApplication(int row) const {
    ShownApplication shown;
    const HWND slider = GetDlgItem(handle_, ID_APPLICATION_SLIDER_FIRST + row);
    const HWND muteButton = GetDlgItem(handle_, ID_APPLICATION_MUTE_FIRST + row);
    shown.visible = IsWindowVisible(GetDlgItem(handle_, ID_APPLICATION_NAME_FIRST + row)) &&
                    IsWindowVisible(slider) &&
                    IsWindowVisible(GetDlgItem(handle_, ID_APPLICATION_LEVEL_FIRST + row)) &&
                    IsWindowVisible(muteButton);
    shown.name = Text(ID_APPLICATION_NAME_FIRST + row);
    shown.levelText = Text(ID_APPLICATION_LEVEL_FIRST + row);
    shown.sliderPosition =
        static_cast<int>(Send(ID_APPLICATION_SLIDER_FIRST + row, TBM_GETPOS, 0, 0));
    shown.sliderEnabled = IsWindowEnabled(slider);
    shown.muteButtonPressed =
        Send(ID_APPLICATION_MUTE_FIRST + row, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown.muteButtonEnabled = IsWindowEnabled(muteButton);
    return shown;
}

void ExampleWindow::Click(int controlId) const {
    Send(controlId, BM_CLICK, 0, 0);
}

// A slider tells its window of a move by WM_HSCROLL with its own handle; TBM_SETPOS alone moves
// only the thumb.
void ExampleWindow::MoveSlider(int controlId, int position) const {
    const HWND slider = GetDlgItem(handle_, controlId);
    DWORD_PTR result = 0;
    Send(controlId, TBM_SETPOS, TRUE, position);
    // The position travels in the high word, above the code: position 30 gives 30 * 65536 +
    // TB_THUMBPOSITION. These go to the window itself, not to the slider, hence not through Send.
    for (const WPARAM code : {MAKEWPARAM(TB_THUMBPOSITION, position), WPARAM{TB_ENDTRACK}}) {
        SendMessageTimeoutW(handle_, WM_HSCROLL, code, reinterpret_cast<LPARAM>(slider),
                            SMTO_NORMAL, kAnswerTimeoutMs, &result);
    }
}

std::string ExampleWindow::Geometry() const {
    RECT frame = {};
    GetWindowRect(handle_, &frame);
    // A frame from (100, 50) to (500, 350) gives "400x300+100+50".
    return std::to_string(frame.right - frame.left) + "x" +
           std::to_string(frame.bottom - frame.top) + "+" + std::to_string(frame.left) + "+" +
           std::to_string(frame.top);
}

void ExampleWindow::Close() const {
    // Posted, not sent, so this returns before the window has closed.
    PostMessageW(handle_, WM_CLOSE, 0, 0);
}

}  // namespace window_probe

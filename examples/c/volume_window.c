/* A window that shows the master volume and mute state of the default audio output through
 * Ardune.dll, changes them with three buttons, and follows every change: the volume messages that
 * the library posts, and a new default output device. */
#include <windows.h>

#include <commctrl.h>
#include <wchar.h>

#include "Ardune.h"
#include "volume_window_controls.h"

/* The two messages that the library posts to this window. */
enum { DEFAULT_DEVICE_MESSAGE = WM_APP + 1, VOLUME_MESSAGE = WM_APP + 2 };

/* The layout, in pixels: the client area and the top of each row. */
enum { CLIENT_WIDTH = 360, CLIENT_HEIGHT = 180, MARGIN = 16 };
enum {
    LEVEL_ROW = MARGIN,
    MUTE_ROW = MARGIN + 30,
    BUTTON_ROW = MARGIN + 62,
    DEVICE_ROW = MARGIN + 102,
    STATUS_ROW = CLIENT_HEIGHT - MARGIN - 20
};

static struct {
    HWND levelBar, levelText, muteText, muteButton, stepDownButton, stepUpButton, deviceText,
        statusText;
    HFONT font;
    int libraryStarted;
    unsigned int defaultDeviceChanges;
} ui;

static HWND AddControl(HWND window, const wchar_t* className, const wchar_t* text, DWORD style,
                       int x, int y, int width, int height, int id) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                           window, (HMENU)(INT_PTR)id, GetModuleHandleW(NULL), NULL);
}

static BOOL CALLBACK UseFont(HWND control, LPARAM font) {
    SendMessageW(control, WM_SETFONT, (WPARAM)font, FALSE);
    return TRUE;
}

/* The font that the user's dialogs use, in place of the old system font that controls start
 * with. */
static void UseMessageFont(HWND window) {
    NONCLIENTMETRICSW metrics;
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        ui.font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (ui.font != NULL) {
        EnumChildWindows(window, UseFont, (LPARAM)ui.font);
    }
}

static void CreateControls(HWND window) {
    const int barLeft = MARGIN + 48, barWidth = 228, buttonWidth = 100, buttonGap = 14;
    const int lineWidth = CLIENT_WIDTH - 2 * MARGIN;
    AddControl(window, L"STATIC", L"Level", SS_LEFT, MARGIN, LEVEL_ROW + 2, 44, 20, -1);
    ui.levelBar = AddControl(window, PROGRESS_CLASSW, NULL, 0, barLeft, LEVEL_ROW, barWidth, 20,
                             ID_LEVEL_BAR);
    SendMessageW(ui.levelBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ui.levelText = AddControl(window, L"STATIC", L"", SS_RIGHT, barLeft + barWidth + 8,
                              LEVEL_ROW + 2, 36, 20, ID_LEVEL_TEXT);
    ui.muteText =
        AddControl(window, L"STATIC", L"", SS_LEFT, barLeft, MUTE_ROW, barWidth, 20, ID_MUTE_TEXT);
    /* A push-like check box: it stays pressed while the output is muted. */
    ui.muteButton = AddControl(window, L"BUTTON", L"Mute", BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP,
                               MARGIN, BUTTON_ROW, buttonWidth, 28, ID_MUTE_BUTTON);
    ui.stepDownButton = AddControl(window, L"BUTTON", L"Step down", BS_PUSHBUTTON | WS_TABSTOP,
                                   MARGIN + buttonWidth + buttonGap, BUTTON_ROW, buttonWidth, 28,
                                   ID_STEP_DOWN_BUTTON);
    ui.stepUpButton = AddControl(window, L"BUTTON", L"Step up", BS_PUSHBUTTON | WS_TABSTOP,
                                 MARGIN + 2 * (buttonWidth + buttonGap), BUTTON_ROW, buttonWidth,
                                 28, ID_STEP_UP_BUTTON);
    ui.deviceText = AddControl(window, L"STATIC", L"Following the default output device", SS_LEFT,
                               MARGIN, DEVICE_ROW, lineWidth, 20, ID_DEVICE_TEXT);
    ui.statusText = AddControl(window, L"STATIC", L"", SS_LEFT | SS_SUNKEN, MARGIN, STATUS_ROW,
                               lineWidth, 20, ID_STATUS_TEXT);
    UseMessageFont(window);
}

static void ShowStatus(const wchar_t* text) {
    SetWindowTextW(ui.statusText, text);
}

static void EnableButtons(BOOL enabled) {
    EnableWindow(ui.muteButton, enabled);
    EnableWindow(ui.stepDownButton, enabled);
    EnableWindow(ui.stepUpButton, enabled);
}

static void ShowState(unsigned int level, int muted) {
    wchar_t number[8];
    swprintf(number, sizeof number / sizeof number[0], L"%u", level);
    SendMessageW(ui.levelBar, PBM_SETPOS, (WPARAM)level, 0);
    SetWindowTextW(ui.levelText, number);
    SetWindowTextW(ui.muteText, muted ? L"Muted" : L"Not muted");
    SendMessageW(ui.muteButton, BM_SETCHECK, muted ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableButtons(TRUE);
}

static void ShowNoState(const wchar_t* reason) {
    SendMessageW(ui.levelBar, PBM_SETPOS, 0, 0);
    SetWindowTextW(ui.levelText, L"-");
    SetWindowTextW(ui.muteText, L"");
    SendMessageW(ui.muteButton, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableButtons(FALSE);
    ShowStatus(reason);
}

/* Reads the state from the device and shows it; 0, and says so, when there is no device. */
static int ShowDeviceState(void) {
    unsigned int level;
    int muted;
    if (!Ardune_GetVolumeLevel(&level) || !Ardune_GetMute(&muted)) {
        ShowNoState(L"No audio output device");
        return 0;
    }
    ShowState(level, muted);
    return 1;
}

/* The library posts no volume message for a change the device refuses, and some audio systems
 * post none at all, so the window reads the state back after each of its own changes. */
static void ChangeVolume(int controlId) {
    int muted = 0;
    int changed = 0;
    switch (controlId) {
        case ID_MUTE_BUTTON:
            changed = Ardune_GetMute(&muted) && Ardune_SetMute(!muted);
            break;
        case ID_STEP_DOWN_BUTTON:
            changed = Ardune_VolumeLevelStepDown();
            break;
        case ID_STEP_UP_BUTTON:
            changed = Ardune_VolumeLevelStepUp();
            break;
        default:
            return;
    }
    if (ShowDeviceState()) {
        ShowStatus(changed ? L"" : L"The device refused the change");
    }
}

/* The library has taken the new default device on a thread of its own; answering its message
 * moves the volume functions and this window's registration over to it. */
static void FollowDefaultDevice(void) {
    wchar_t text[64];
    const int followed = Ardune_OnDefaultDeviceChanged();
    ++ui.defaultDeviceChanges;
    swprintf(
        text, sizeof text / sizeof text[0],
        followed ? L"Default output changed (%u)" : L"Default output changed, not followed (%u)",
        ui.defaultDeviceChanges);
    SetWindowTextW(ui.deviceText, text);
    if (ShowDeviceState()) {
        ShowStatus(L"");
    }
}

static void StartLibrary(HWND window) {
    if (!Ardune_InitEx(window, DEFAULT_DEVICE_MESSAGE, 0)) {
        ShowNoState(L"The audio library could not start");
        return;
    }
    ui.libraryStarted = 1;
    /* Registered before the first read, so that no change after that read is missed. */
    const int registered = Ardune_Register(window, VOLUME_MESSAGE);
    if (ShowDeviceState() && !registered) {
        ShowStatus(L"Changes made elsewhere will not show");
    }
}

static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            CreateControls(window);
            StartLibrary(window);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                ChangeVolume(LOWORD(wParam));
            }
            return 0;
        case VOLUME_MESSAGE:
            ShowState(ARDUNE_LEVEL(wParam), ARDUNE_MUTED(wParam));
            return 0;
        case DEFAULT_DEVICE_MESSAGE:
            FollowDefaultDevice();
            return 0;
        case WM_DESTROY:
            /* Unregisters this window too: nothing is posted to it once it is gone. */
            if (ui.libraryStarted) {
                Ardune_DeInit();
            }
            if (ui.font != NULL) {
                DeleteObject(ui.font);
            }
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

static HWND CreateMainWindow(HINSTANCE instance) {
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    WNDCLASSEXW windowClass = {0};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = VOLUME_WINDOW_CLASS;
    if (!RegisterClassExW(&windowClass)) {
        return NULL;
    }
    AdjustWindowRect(&frame, style, FALSE);
    return CreateWindowExW(0, VOLUME_WINDOW_CLASS, L"Ardune volume", style, CW_USEDEFAULT,
                           CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, NULL,
                           NULL, instance, NULL);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    HWND window;
    MSG message;
    (void)previous;
    (void)commandLine;
    InitCommonControlsEx(&controls);
    window = CreateMainWindow(instance);
    if (window == NULL) {
        return 1;
    }
    ShowWindow(window, showCommand);
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return (int)message.wParam;
}

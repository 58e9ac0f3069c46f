/* A window that shows the master volume and mute state of the default audio output, and the level
 * and mute state of the default microphone, through Ardune.dll, with the names of both devices,
 * below them every output by its id, each with its level and mute state, the default marked, and
 * a mixer: every application (every program with a sound session on the default output) by its
 * name, with a slider for its own level and its own Mute button.
 * Its buttons change the defaults and the applications, and it follows every change: the volume
 * messages that the library posts for either default and for each listed output, a new default
 * output device, devices that come and go, and the applications' changes, comings and goings. */
#include <windows.h>

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "Ardune.h"
#include "volume_window_controls.h"

/* The messages that the library posts to this window. */
enum {
    DEFAULT_DEVICE_MESSAGE = WM_APP + 1,
    VOLUME_MESSAGE = WM_APP + 2,
    MIC_MESSAGE = WM_APP + 3,
    DEVICE_CHANGES_MESSAGE = WM_APP + 4,
    APPLICATION_VOLUME_MESSAGE = WM_APP + 5,
    APPLICATION_LIST_MESSAGE = WM_APP + 6
};
/* Each listed output is registered by its id with a volume message of its own, which tells its
 * row: the first for the first row, and so on. */
enum {
    MAX_LISTED_OUTPUTS = 16,
    OUTPUT_MESSAGE_FIRST = WM_APP + 16,
    OUTPUT_MESSAGE_LAST = OUTPUT_MESSAGE_FIRST + MAX_LISTED_OUTPUTS - 1
};

/* The layout, in pixels: the client area, the two columns (the output on the left, the
 * microphone on the right), the top of each row, and the list of outputs and the mixer across
 * both columns. */
enum { CLIENT_WIDTH = 576, CLIENT_HEIGHT = 510, MARGIN = 16, COLUMN_GAP = 16 };
enum { COLUMN_WIDTH = (CLIENT_WIDTH - 2 * MARGIN - COLUMN_GAP) / 2 };
enum {
    NAME_ROW = MARGIN,
    LEVEL_ROW = MARGIN + 28,
    MUTE_ROW = MARGIN + 56,
    BUTTON_ROW = MARGIN + 86,
    DEVICE_ROW = MARGIN + 128,
    OUTPUTS_ROW = MARGIN + 160,
    OUTPUT_LIST_ROW = OUTPUTS_ROW + 18,
    OUTPUT_LIST_HEIGHT = 84,
    APPLICATIONS_ROW = OUTPUT_LIST_ROW + OUTPUT_LIST_HEIGHT + 12,
    APPLICATION_ROWS_TOP = APPLICATIONS_ROW + 22,
    APPLICATION_ROW_HEIGHT = 30,
    STATUS_ROW = CLIENT_HEIGHT - MARGIN - 20
};
/* Where each column of a mixer's row starts, from the left margin, and how wide it is: the name,
 * the slider, the level and the Mute button. */
enum {
    APPLICATION_NAME_WIDTH = 184,
    APPLICATION_SLIDER_LEFT = APPLICATION_NAME_WIDTH + 4,
    APPLICATION_SLIDER_WIDTH = 244,
    APPLICATION_LEVEL_LEFT = APPLICATION_SLIDER_LEFT + APPLICATION_SLIDER_WIDTH + 4,
    APPLICATION_LEVEL_WIDTH = 32,
    APPLICATION_MUTE_LEFT = APPLICATION_LEVEL_LEFT + APPLICATION_LEVEL_WIDTH + 8,
    APPLICATION_MUTE_WIDTH = CLIENT_WIDTH - 2 * MARGIN - APPLICATION_MUTE_LEFT
};
/* Where each column of the list of outputs starts, from the list's left edge: the name, the
 * level, the mute state and the default's mark. */
enum { OUTPUT_COLUMNS = 4 };
static const int outputColumnLeft[OUTPUT_COLUMNS] = {0, 300, 356, 448};
static const wchar_t* const outputColumnTitle[OUTPUT_COLUMNS] = {L"Outputs", L"Level", L"Mute",
                                                                 L"Default"};

/* What the window shows of one device: its name, its level as a bar and a number, and its mute
 * state as text and as a push-like button. */
struct DevicePanel {
    HWND nameText, levelBar, levelText, muteText, muteButton;
};

/* A row of the list of outputs: its device's id, its name (the id when it would not tell), and
 * whether it was the default when the list was made. */
struct ListedOutput {
    wchar_t id[ARDUNE_DEVICE_ID_CAPACITY];
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
    int isDefault;
};

/* An application of the mixer: its process id and its executable's name ("player.exe"). */
struct ListedApplication {
    unsigned int processId;
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
};
/* The applications that the window keeps, of which the first MAX_APPLICATION_ROWS have a row. */
enum { MAX_LISTED_APPLICATIONS = 64 };

/* The controls of one row of the mixer. */
struct ApplicationRow {
    HWND name, slider, level, mute;
};

static struct {
    struct DevicePanel output, microphone;
    HWND stepDownButton, stepUpButton, deviceText, statusText, outputList, applicationsText;
    HFONT font;
    int libraryStarted;
    unsigned int defaultDeviceChanges;
    struct ListedOutput outputs[MAX_LISTED_OUTPUTS];
    unsigned int outputCount;
    struct ApplicationRow applicationRows[MAX_APPLICATION_ROWS];
    struct ListedApplication applications[MAX_LISTED_APPLICATIONS];
    unsigned int applicationCount;
    /* The row whose slider the user is dragging, or -1: its volume messages do not move it. */
    int draggedRow;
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

/* The identifiers of one panel's controls, in the order of DevicePanel. */
struct PanelIds {
    int name, levelBar, levelText, muteText, muteButton;
};

/* One device's column, its left edge at left: the name, the level, the mute state and the Mute
 * button (a push-like check box: it stays pressed while the device is muted). */
static struct DevicePanel AddPanel(HWND window, int left, struct PanelIds ids) {
    const int labelWidth = 40, numberWidth = 36;
    const int barLeft = left + labelWidth + 4;
    const int barWidth = COLUMN_WIDTH - labelWidth - 4 - numberWidth - 8;
    struct DevicePanel panel;
    panel.nameText = AddControl(window, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX,
                                left, NAME_ROW, COLUMN_WIDTH, 20, ids.name);
    AddControl(window, L"STATIC", L"Level", SS_LEFT, left, LEVEL_ROW + 2, labelWidth, 20, -1);
    panel.levelBar = AddControl(window, PROGRESS_CLASSW, NULL, 0, barLeft, LEVEL_ROW, barWidth, 20,
                                ids.levelBar);
    SendMessageW(panel.levelBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    panel.levelText = AddControl(window, L"STATIC", L"", SS_RIGHT, barLeft + barWidth + 8,
                                 LEVEL_ROW + 2, numberWidth, 20, ids.levelText);
    panel.muteText =
        AddControl(window, L"STATIC", L"", SS_LEFT, barLeft, MUTE_ROW, barWidth, 20, ids.muteText);
    panel.muteButton =
        AddControl(window, L"BUTTON", L"Mute", BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP, left,
                   BUTTON_ROW, (COLUMN_WIDTH - 16) / 3, 28, ids.muteButton);
    return panel;
}

/* The average width of the control's characters, as a list box measures it for its tab stops,
 * which are in quarters of it. */
static int AverageCharWidth(HWND control) {
    static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size = {0, 0};
    HDC context = GetDC(control);
    HGDIOBJ previous = SelectObject(context, (HGDIOBJ)SendMessageW(control, WM_GETFONT, 0, 0));
    GetTextExtentPoint32W(context, letters, 52, &size);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return size.cx > 0 ? (int)((size.cx / 26 + 1) / 2) : 1;
}

/* The list's columns are its tab stops; once the font is in place, since they are measured in
 * its characters. */
static void SetOutputColumns(void) {
    INT stops[OUTPUT_COLUMNS - 1];
    const int characterWidth = AverageCharWidth(ui.outputList);
    int column;
    for (column = 1; column < OUTPUT_COLUMNS; ++column) {
        stops[column - 1] = MulDiv(outputColumnLeft[column], 4, characterWidth);
    }
    SendMessageW(ui.outputList, LB_SETTABSTOPS, OUTPUT_COLUMNS - 1, (LPARAM)stops);
}

/* The list of outputs, under a title for each of its columns. A list box that selects nothing:
 * it only shows. Its rows are separated into columns by tabs. */
static void AddOutputList(HWND window) {
    /* The list box's border and its rows' own margin, before the text of a row. */
    const int textInset = 3;
    int column;
    for (column = 0; column < OUTPUT_COLUMNS; ++column) {
        const int right =
            column + 1 < OUTPUT_COLUMNS ? outputColumnLeft[column + 1] : CLIENT_WIDTH - 2 * MARGIN;
        AddControl(window, L"STATIC", outputColumnTitle[column], SS_LEFT,
                   MARGIN + textInset + outputColumnLeft[column], OUTPUTS_ROW,
                   right - outputColumnLeft[column] - textInset, 18, -1);
    }
    ui.outputList = AddControl(
        window, L"LISTBOX", NULL,
        LBS_NOSEL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL, MARGIN,
        OUTPUT_LIST_ROW, CLIENT_WIDTH - 2 * MARGIN, OUTPUT_LIST_HEIGHT, ID_OUTPUT_LIST);
}

/* The mixer: its title, then its rows, hidden until an application fills them. */
static void AddApplicationRows(HWND window) {
    int row;
    ui.applicationsText =
        AddControl(window, L"STATIC", L"Applications", SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX,
                   MARGIN, APPLICATIONS_ROW, CLIENT_WIDTH - 2 * MARGIN, 18, ID_APPLICATIONS_TEXT);
    for (row = 0; row < MAX_APPLICATION_ROWS; ++row) {
        struct ApplicationRow* controls = &ui.applicationRows[row];
        const int top = APPLICATION_ROWS_TOP + row * APPLICATION_ROW_HEIGHT;
        controls->name =
            AddControl(window, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX, MARGIN,
                       top + 5, APPLICATION_NAME_WIDTH, 20, ID_APPLICATION_NAME_FIRST + row);
        controls->slider = AddControl(
            window, TRACKBAR_CLASSW, NULL, TBS_HORZ | TBS_NOTICKS | TBS_BOTH | WS_TABSTOP,
            MARGIN + APPLICATION_SLIDER_LEFT, top, APPLICATION_SLIDER_WIDTH, 26,
            ID_APPLICATION_SLIDER_FIRST + row);
        SendMessageW(controls->slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
        SendMessageW(controls->slider, TBM_SETPAGESIZE, 0, 10);
        controls->level =
            AddControl(window, L"STATIC", L"", SS_RIGHT, MARGIN + APPLICATION_LEVEL_LEFT, top + 5,
                       APPLICATION_LEVEL_WIDTH, 20, ID_APPLICATION_LEVEL_FIRST + row);
        controls->mute =
            AddControl(window, L"BUTTON", L"Mute", BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP,
                       MARGIN + APPLICATION_MUTE_LEFT, top, APPLICATION_MUTE_WIDTH, 26,
                       ID_APPLICATION_MUTE_FIRST + row);
        ShowWindow(controls->name, SW_HIDE);
        ShowWindow(controls->slider, SW_HIDE);
        ShowWindow(controls->level, SW_HIDE);
        ShowWindow(controls->mute, SW_HIDE);
    }
    ui.draggedRow = -1;
}

static void CreateControls(HWND window) {
    const struct PanelIds outputIds = {ID_OUTPUT_NAME_TEXT, ID_LEVEL_BAR, ID_LEVEL_TEXT,
                                       ID_MUTE_TEXT, ID_MUTE_BUTTON};
    const struct PanelIds microphoneIds = {ID_MIC_NAME_TEXT, ID_MIC_LEVEL_BAR, ID_MIC_LEVEL_TEXT,
                                           ID_MIC_MUTE_TEXT, ID_MIC_MUTE_BUTTON};
    const int buttonWidth = (COLUMN_WIDTH - 16) / 3, buttonGap = 8;
    const int lineWidth = CLIENT_WIDTH - 2 * MARGIN;
    ui.output = AddPanel(window, MARGIN, outputIds);
    ui.microphone = AddPanel(window, MARGIN + COLUMN_WIDTH + COLUMN_GAP, microphoneIds);
    ui.stepDownButton = AddControl(window, L"BUTTON", L"Step down", BS_PUSHBUTTON | WS_TABSTOP,
                                   MARGIN + buttonWidth + buttonGap, BUTTON_ROW, buttonWidth, 28,
                                   ID_STEP_DOWN_BUTTON);
    ui.stepUpButton = AddControl(window, L"BUTTON", L"Step up", BS_PUSHBUTTON | WS_TABSTOP,
                                 MARGIN + 2 * (buttonWidth + buttonGap), BUTTON_ROW, buttonWidth,
                                 28, ID_STEP_UP_BUTTON);
    ui.deviceText = AddControl(window, L"STATIC", L"Following the default output device", SS_LEFT,
                               MARGIN, DEVICE_ROW, lineWidth, 20, ID_DEVICE_TEXT);
    AddOutputList(window);
    AddApplicationRows(window);
    ui.statusText = AddControl(window, L"STATIC", L"", SS_LEFT | SS_SUNKEN, MARGIN, STATUS_ROW,
                               lineWidth, 20, ID_STATUS_TEXT);
    UseMessageFont(window);
    SetOutputColumns();
}

static void ShowStatus(const wchar_t* text) {
    SetWindowTextW(ui.statusText, text);
}

/* The output's buttons; the microphone has only its Mute button. */
static void EnableOutputButtons(BOOL enabled) {
    EnableWindow(ui.output.muteButton, enabled);
    EnableWindow(ui.stepDownButton, enabled);
    EnableWindow(ui.stepUpButton, enabled);
}

static void ShowPanelState(const struct DevicePanel* panel, unsigned int level, int muted) {
    wchar_t number[8];
    swprintf(number, sizeof number / sizeof number[0], L"%u", level);
    SendMessageW(panel->levelBar, PBM_SETPOS, (WPARAM)level, 0);
    SetWindowTextW(panel->levelText, number);
    SetWindowTextW(panel->muteText, muted ? L"Muted" : L"Not muted");
    SendMessageW(panel->muteButton, BM_SETCHECK, muted ? BST_CHECKED : BST_UNCHECKED, 0);
}

static void ShowPanelEmpty(const struct DevicePanel* panel) {
    SendMessageW(panel->levelBar, PBM_SETPOS, 0, 0);
    SetWindowTextW(panel->levelText, L"-");
    SetWindowTextW(panel->muteText, L"");
    SendMessageW(panel->muteButton, BM_SETCHECK, BST_UNCHECKED, 0);
}

static void ShowState(unsigned int level, int muted) {
    ShowPanelState(&ui.output, level, muted);
    EnableOutputButtons(TRUE);
}

static void ShowNoState(const wchar_t* reason) {
    ShowPanelEmpty(&ui.output);
    EnableOutputButtons(FALSE);
    ShowStatus(reason);
}

static void ShowMicrophoneState(unsigned int level, int muted) {
    ShowPanelState(&ui.microphone, level, muted);
    EnableWindow(ui.microphone.muteButton, TRUE);
}

/* A machine without a microphone is common: the column says so, and the status line stays the
 * output's. */
static void ShowNoMicrophone(void) {
    ShowPanelEmpty(&ui.microphone);
    SetWindowTextW(ui.microphone.muteText, L"No microphone");
    EnableWindow(ui.microphone.muteButton, FALSE);
}

/* "Output: Speakers (...)" or "Microphone: none", from the current default device. */
static void ShowDeviceName(int microphone) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
    wchar_t text[ARDUNE_DEVICE_NAME_CAPACITY + 16];
    const wchar_t* label = microphone ? L"Microphone" : L"Output";
    if (Ardune_GetDeviceName(microphone, (ARDUNE_WCHAR*)name, ARDUNE_DEVICE_NAME_CAPACITY)) {
        swprintf(text, sizeof text / sizeof text[0], L"%ls: %ls", label, name);
    } else {
        swprintf(text, sizeof text / sizeof text[0], L"%ls: none", label);
    }
    SetWindowTextW(microphone ? ui.microphone.nameText : ui.output.nameText, text);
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

static int ShowMicrophoneDeviceState(void) {
    unsigned int level;
    int muted;
    if (!Ardune_GetMicrophoneVolumeLevel(&level) || !Ardune_GetMicrophoneMute(&muted)) {
        ShowNoMicrophone();
        return 0;
    }
    ShowMicrophoneState(level, muted);
    return 1;
}

/* --- Every output, by its id ------------------------------------------------------------------ */

/* The ids of every active output, each followed by its NUL and the whole by one more, in memory
 * that the caller frees; NULL when they could not be listed. The first call asks for the size; a
 * device that comes meanwhile makes the list longer than that, and the call is made again with
 * the size it gave, for as long as the list grows. */
static wchar_t* ReadOutputIds(void) {
    wchar_t* ids = NULL;
    unsigned int capacity = 0;
    for (;;) {
        wchar_t* larger;
        unsigned int needed = 0;
        if (Ardune_ListDevices(0, (ARDUNE_WCHAR*)ids, capacity, &needed)) {
            return ids;
        }
        /* Any other reason than a list that did not fit leaves needed as it was. */
        larger = needed > capacity ? (wchar_t*)realloc(ids, needed * sizeof *ids) : NULL;
        if (larger == NULL) {
            free(ids);
            return NULL;
        }
        ids = larger;
        capacity = needed;
    }
}

/* One row of the list: "Speakers (...)<tab>35<tab>Not muted<tab>Yes", with what its
 * device's volume message or the reads by its id gave, or "-" for what could not be read. */
static void ShowOutputRow(unsigned int row, int readable, unsigned int level, int muted) {
    const struct ListedOutput* output = &ui.outputs[row];
    wchar_t text[ARDUNE_DEVICE_NAME_CAPACITY + 32];
    wchar_t levelText[8] = L"-";
    if (readable) {
        swprintf(levelText, sizeof levelText / sizeof levelText[0], L"%u", level);
    }
    swprintf(text, sizeof text / sizeof text[0], L"%ls\t%ls\t%ls\t%ls", output->name, levelText,
             readable ? (muted ? L"Muted" : L"Not muted") : L"-", output->isDefault ? L"Yes" : L"");
    SendMessageW(ui.outputList, LB_DELETESTRING, row, 0);
    SendMessageW(ui.outputList, LB_INSERTSTRING, row, (LPARAM)text);
}

static void ReadOutputRow(unsigned int row) {
    const ARDUNE_WCHAR* id = (const ARDUNE_WCHAR*)ui.outputs[row].id;
    unsigned int level = 0;
    int muted = 0;
    const int readable =
        Ardune_GetDeviceVolumeLevel(id, &level) && Ardune_GetDeviceMute(id, &muted);
    ShowOutputRow(row, readable, level, muted);
}

static void ReadOutputRows(void) {
    unsigned int row;
    for (row = 0; row < ui.outputCount; ++row) {
        ReadOutputRow(row);
    }
}

/* A row's message stands for another device once the list is made again: the ones still queued
 * for the earlier list are dropped with its registrations. */
static void ForgetOutputs(HWND window) {
    MSG queued;
    unsigned int row;
    for (row = 0; row < ui.outputCount; ++row) {
        Ardune_UnregisterDevice((const ARDUNE_WCHAR*)ui.outputs[row].id, window,
                                OUTPUT_MESSAGE_FIRST + row);
    }
    ui.outputCount = 0;
    while (PeekMessageW(&queued, window, OUTPUT_MESSAGE_FIRST, OUTPUT_MESSAGE_LAST, PM_REMOVE)) {
    }
    SendMessageW(ui.outputList, LB_RESETCONTENT, 0, 0);
}

/* The default first, then the others by name, as a user looks for them, and two of one name by
 * their ids: an order that does not change with the order in which the audio system lists them. */
static int CompareOutputs(const void* left, const void* right) {
    const struct ListedOutput* a = (const struct ListedOutput*)left;
    const struct ListedOutput* b = (const struct ListedOutput*)right;
    int order = b->isDefault - a->isDefault;
    if (order == 0) {
        order = wcscmp(a->name, b->name);
    }
    return order != 0 ? order : wcscmp(a->id, b->id);
}

/* The rows of the list, from the ids that the library listed: each with its name and whether it
 * is the default, in the order of CompareOutputs. */
static void TakeOutputs(const wchar_t* ids) {
    wchar_t defaultId[ARDUNE_DEVICE_ID_CAPACITY];
    const wchar_t* id;
    if (!Ardune_GetDefaultDeviceId(0, (ARDUNE_WCHAR*)defaultId, ARDUNE_DEVICE_ID_CAPACITY)) {
        defaultId[0] = L'\0';
    }
    for (id = ids; *id != L'\0' && ui.outputCount < MAX_LISTED_OUTPUTS; id += wcslen(id) + 1) {
        struct ListedOutput* output = &ui.outputs[ui.outputCount++];
        lstrcpynW(output->id, id, ARDUNE_DEVICE_ID_CAPACITY);
        if (!Ardune_GetDeviceNameById((const ARDUNE_WCHAR*)output->id, (ARDUNE_WCHAR*)output->name,
                                      ARDUNE_DEVICE_NAME_CAPACITY)) {
            lstrcpynW(output->name, output->id, ARDUNE_DEVICE_NAME_CAPACITY);
        }
        output->isDefault = wcscmp(output->id, defaultId) == 0;
    }
    qsort(ui.outputs, ui.outputCount, sizeof ui.outputs[0], CompareOutputs);
}

/* Lists every output again, as the device-changes message asks: each row's device registered by
 * its id before its first read, so that no change after it is missed. 0 when a registration
 * failed: that row does not follow its device's changes. */
static int ListOutputs(HWND window) {
    wchar_t* ids;
    unsigned int row;
    int registered = 1;
    ForgetOutputs(window);
    ids = ReadOutputIds();
    if (ids == NULL) {
        wchar_t text[64];
        swprintf(text, sizeof text / sizeof text[0], L"The outputs could not be listed (0x%08X)",
                 (unsigned int)Ardune_GetLastResult());
        SendMessageW(ui.outputList, LB_ADDSTRING, 0, (LPARAM)text);
        return 1;
    }
    TakeOutputs(ids);
    free(ids);
    for (row = 0; row < ui.outputCount; ++row) {
        registered = Ardune_RegisterDevice((const ARDUNE_WCHAR*)ui.outputs[row].id, window,
                                           OUTPUT_MESSAGE_FIRST + row) &&
                     registered;
        ReadOutputRow(row);
    }
    if (ui.outputCount == 0) {
        SendMessageW(ui.outputList, LB_ADDSTRING, 0, (LPARAM)L"No output device");
    }
    return registered;
}

/* A listed output's volume message; one for a row that the list no longer has is none. */
static int IsOutputMessage(UINT message) {
    return message >= OUTPUT_MESSAGE_FIRST && message <= OUTPUT_MESSAGE_LAST &&
           message - OUTPUT_MESSAGE_FIRST < ui.outputCount;
}

/* --- Every application: the mixer ------------------------------------------------------------ */

/* The process id of every application, in ascending order, in memory that the caller frees
 * (*ids NULL when there is none), and their number; 0 when they could not be listed. The first
 * call asks for the number; a program that starts to play meanwhile makes the list longer, and
 * the call is made again with room for the number it gave, for as long as the list grows. */
static int ReadApplicationIds(unsigned int** ids, unsigned int* count) {
    unsigned int capacity = 0;
    *ids = NULL;
    for (;;) {
        unsigned int* larger;
        *count = 0;
        if (Ardune_ListApplications(*ids, capacity, count)) {
            return 1;
        }
        /* Any other reason than a list that did not fit leaves count as it was. */
        larger = *count > capacity ? (unsigned int*)realloc(*ids, *count * sizeof **ids) : NULL;
        if (larger == NULL) {
            free(*ids);
            *ids = NULL;
            return 0;
        }
        *ids = larger;
        capacity = *count;
    }
}

/* The row of the process, or -1 when it has none (not listed, or beyond the rows). */
static int RowOfProcess(unsigned int processId) {
    unsigned int index;
    for (index = 0; index < ui.applicationCount && index < MAX_APPLICATION_ROWS; ++index) {
        if (ui.applications[index].processId == processId) {
            return (int)index;
        }
    }
    return -1;
}

static int IsListedProcess(unsigned int processId) {
    unsigned int index;
    for (index = 0; index < ui.applicationCount; ++index) {
        if (ui.applications[index].processId == processId) {
            return 1;
        }
    }
    return 0;
}

/* By name, as a user looks for a program, and two of one name by their process ids. */
static int CompareApplications(const void* left, const void* right) {
    const struct ListedApplication* a = (const struct ListedApplication*)left;
    const struct ListedApplication* b = (const struct ListedApplication*)right;
    const int order = lstrcmpiW(a->name, b->name);
    if (order != 0) {
        return order;
    }
    return a->processId < b->processId ? -1 : a->processId > b->processId ? 1 : 0;
}

/* Keeps the process, with its name ("Process 1204" when Windows would not name it), in the order
 * of CompareApplications. */
static void TakeApplication(unsigned int processId) {
    struct ListedApplication* application;
    if (ui.applicationCount == MAX_LISTED_APPLICATIONS || IsListedProcess(processId)) {
        return;
    }
    application = &ui.applications[ui.applicationCount++];
    application->processId = processId;
    if (!Ardune_GetApplicationName(processId, (ARDUNE_WCHAR*)application->name,
                                   ARDUNE_DEVICE_NAME_CAPACITY)) {
        swprintf(application->name, ARDUNE_DEVICE_NAME_CAPACITY, L"Process %u", processId);
    }
    qsort(ui.applications, ui.applicationCount, sizeof ui.applications[0], CompareApplications);
}

static void ForgetApplication(unsigned int processId) {
    unsigned int index;
    for (index = 0; index < ui.applicationCount; ++index) {
        if (ui.applications[index].processId == processId) {
            memmove(&ui.applications[index], &ui.applications[index + 1],
                    (ui.applicationCount - index - 1) * sizeof ui.applications[0]);
            --ui.applicationCount;
            return;
        }
    }
}

/* A row's level and mute state, from a volume message or a read. The slider that the user is
 * dragging stays where the user holds it. */
static void ShowApplicationState(int row, unsigned int level, int muted) {
    const struct ApplicationRow* controls = &ui.applicationRows[row];
    wchar_t number[8];
    swprintf(number, sizeof number / sizeof number[0], L"%u", level);
    if (row != ui.draggedRow) {
        SendMessageW(controls->slider, TBM_SETPOS, TRUE, (LPARAM)level);
    }
    SetWindowTextW(controls->level, number);
    SendMessageW(controls->mute, BM_SETCHECK, muted ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(controls->slider, TRUE);
    EnableWindow(controls->mute, TRUE);
}

/* Reads the row's application and shows it; a process that went meanwhile shows "-" until its
 * list message takes the row away. */
static void ReadApplicationRow(int row) {
    const struct ApplicationRow* controls = &ui.applicationRows[row];
    const unsigned int processId = ui.applications[row].processId;
    unsigned int level = 0;
    int muted = 0;
    if (Ardune_GetApplicationVolumeLevel(processId, &level) &&
        Ardune_GetApplicationMute(processId, &muted)) {
        ShowApplicationState(row, level, muted);
        return;
    }
    SetWindowTextW(controls->level, L"-");
    SendMessageW(controls->mute, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(controls->slider, FALSE);
    EnableWindow(controls->mute, FALSE);
}

/* A row for each of the first applications, each read afresh; the rows beyond them hidden. */
static void ShowApplicationRows(void) {
    int row;
    ui.draggedRow = -1;
    for (row = 0; row < MAX_APPLICATION_ROWS; ++row) {
        const struct ApplicationRow* controls = &ui.applicationRows[row];
        const int shown = (unsigned int)row < ui.applicationCount;
        if (shown) {
            SetWindowTextW(controls->name, ui.applications[row].name);
            ReadApplicationRow(row);
        }
        ShowWindow(controls->name, shown ? SW_SHOW : SW_HIDE);
        ShowWindow(controls->slider, shown ? SW_SHOW : SW_HIDE);
        ShowWindow(controls->level, shown ? SW_SHOW : SW_HIDE);
        ShowWindow(controls->mute, shown ? SW_SHOW : SW_HIDE);
    }
}

/* The rows, under a title that counts the applications. */
static void ShowApplications(void) {
    wchar_t title[64];
    if (ui.applicationCount == 0) {
        lstrcpynW(title, L"Applications: none plays on the default output",
                  sizeof title / sizeof title[0]);
    } else if (ui.applicationCount > MAX_APPLICATION_ROWS) {
        swprintf(title, sizeof title / sizeof title[0], L"Applications (%u, the first %d shown)",
                 ui.applicationCount, MAX_APPLICATION_ROWS);
    } else {
        swprintf(title, sizeof title / sizeof title[0], L"Applications (%u)", ui.applicationCount);
    }
    SetWindowTextW(ui.applicationsText, title);
    ShowApplicationRows();
}

/* Lists every application again, at the start and after a switch of the default output. The
 * registration came first, so that no change after the list is missed; a message about a process
 * that the list already holds changes nothing. Where the audio system offers no sessions (Wine)
 * the title says why: 0x80004001. */
static void ListApplications(void) {
    unsigned int* ids;
    unsigned int count;
    unsigned int index;
    ui.applicationCount = 0;
    if (!ReadApplicationIds(&ids, &count)) {
        wchar_t title[64];
        swprintf(title, sizeof title / sizeof title[0],
                 L"Applications could not be listed (0x%08X)",
                 (unsigned int)Ardune_GetLastResult());
        SetWindowTextW(ui.applicationsText, title);
        ShowApplicationRows();
        return;
    }
    for (index = 0; index < count; ++index) {
        TakeApplication(ids[index]);
    }
    free(ids);
    ShowApplications();
}

/* The list message: an application came or went, or the default output changed and every one
 * may have. */
static void FollowApplications(WPARAM change, LPARAM processId) {
    switch (change) {
        case ARDUNE_APPLICATION_ADDED:
            TakeApplication((unsigned int)processId);
            ShowApplications();
            break;
        case ARDUNE_APPLICATION_REMOVED:
            ForgetApplication((unsigned int)processId);
            ShowApplications();
            break;
        default:
            ListApplications();
            break;
    }
}

/* An application's volume message: the row of that process, if it has one. */
static void ShowApplicationMessage(WPARAM volume, LPARAM processId) {
    const int row = RowOfProcess((unsigned int)processId);
    if (row >= 0) {
        ShowApplicationState(row, ARDUNE_LEVEL(volume), ARDUNE_MUTED(volume));
    }
}

/* A slider moved, by the mouse or the keyboard: the level is set on every session of that
 * application as it moves. Once it is let go, the state is read back, since a refused change
 * posts no message. */
static void FollowSlider(HWND slider, int code) {
    const int row = GetDlgCtrlID(slider) - ID_APPLICATION_SLIDER_FIRST;
    unsigned int level;
    if (row < 0 || row >= MAX_APPLICATION_ROWS || (unsigned int)row >= ui.applicationCount) {
        return;
    }
    level = (unsigned int)SendMessageW(slider, TBM_GETPOS, 0, 0);
    if (code == TB_ENDTRACK) {
        ui.draggedRow = -1;
        ReadApplicationRow(row);
        return;
    }
    if (code == TB_THUMBTRACK) {
        ui.draggedRow = row;
    }
    ShowStatus(Ardune_SetApplicationVolumeLevel(ui.applications[row].processId, level)
                   ? L""
                   : L"The application refused the change");
}

static int IsApplicationMuteButton(int controlId) {
    const int row = controlId - ID_APPLICATION_MUTE_FIRST;
    return row >= 0 && row < MAX_APPLICATION_ROWS && (unsigned int)row < ui.applicationCount;
}

/* Mutes or unmutes every session of the row's application, and reads the state back. */
static void ToggleApplicationMute(int controlId) {
    const int row = controlId - ID_APPLICATION_MUTE_FIRST;
    const unsigned int processId = ui.applications[row].processId;
    int muted = 0;
    const int changed = Ardune_GetApplicationMute(processId, &muted) &&
                        Ardune_SetApplicationMute(processId, !muted);
    ReadApplicationRow(row);
    ShowStatus(changed ? L"" : L"The application refused the change");
}

/* The library posts no volume message for a change the device refuses, and some audio systems
 * post none at all, so the window reads the state back after each of its own changes, the list's
 * too, where the default output is listed. */
static void ChangeVolume(int controlId) {
    int muted = 0;
    int changed = 0;
    int shown;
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
        case ID_MIC_MUTE_BUTTON:
            changed = Ardune_GetMicrophoneMute(&muted) && Ardune_SetMicrophoneMute(!muted);
            break;
        default:
            return;
    }
    shown = controlId == ID_MIC_MUTE_BUTTON ? ShowMicrophoneDeviceState() : ShowDeviceState();
    ReadOutputRows();
    if (shown) {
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
    ShowDeviceName(0);
    if (ShowDeviceState()) {
        ShowStatus(L"");
    }
}

/* The library follows a new default microphone by itself and then posts its state like any
 * change: the message cannot tell the two apart, so the name is read again with each. */
static void FollowMicrophone(WPARAM wParam) {
    ShowDeviceName(1);
    ShowMicrophoneState(ARDUNE_LEVEL(wParam), ARDUNE_MUTED(wParam));
}

static void StartLibrary(HWND window) {
    int registered;
    if (!Ardune_InitEx(window, DEFAULT_DEVICE_MESSAGE, 0)) {
        ShowNoState(L"The audio library could not start");
        ShowNoMicrophone();
        return;
    }
    ui.libraryStarted = 1;
    /* Registered before the first reads, so that no change after them is missed. */
    registered = Ardune_Register(window, VOLUME_MESSAGE);
    registered = Ardune_RegisterMicrophone(window, MIC_MESSAGE) && registered;
    registered = Ardune_RegisterDeviceChanges(window, DEVICE_CHANGES_MESSAGE) && registered;
    registered =
        Ardune_RegisterApplications(window, APPLICATION_VOLUME_MESSAGE, APPLICATION_LIST_MESSAGE) &&
        registered;
    ShowDeviceName(0);
    ShowDeviceName(1);
    ShowMicrophoneDeviceState();
    registered = ListOutputs(window) && registered;
    ListApplications();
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
            if (HIWORD(wParam) == BN_CLICKED && IsApplicationMuteButton(LOWORD(wParam))) {
                ToggleApplicationMute(LOWORD(wParam));
            } else if (HIWORD(wParam) == BN_CLICKED) {
                ChangeVolume(LOWORD(wParam));
            }
            return 0;
        case WM_HSCROLL:
            if (lParam != 0) {
                FollowSlider((HWND)lParam, LOWORD(wParam));
            }
            return 0;
        case VOLUME_MESSAGE:
            ShowState(ARDUNE_LEVEL(wParam), ARDUNE_MUTED(wParam));
            return 0;
        case MIC_MESSAGE:
            FollowMicrophone(wParam);
            return 0;
        case DEFAULT_DEVICE_MESSAGE:
            FollowDefaultDevice();
            return 0;
        case APPLICATION_VOLUME_MESSAGE:
            ShowApplicationMessage(wParam, lParam);
            return 0;
        case APPLICATION_LIST_MESSAGE:
            FollowApplications(wParam, lParam);
            return 0;
        case DEVICE_CHANGES_MESSAGE:
            /* An output came or went, was renamed or became the default: the message names no
             * device, so the list is made again. The microphone's column follows by itself. */
            if (lParam == ARDUNE_SIDE_OUTPUT) {
                ListOutputs(window);
            }
            return 0;
        case WM_DESTROY:
            /* Unregisters this window from both lists too: nothing is posted to it once it is
             * gone. */
            if (ui.libraryStarted) {
                Ardune_DeInit();
            }
            if (ui.font != NULL) {
                DeleteObject(ui.font);
            }
            PostQuitMessage(0);
            return 0;
        default:
            if (IsOutputMessage(message)) {
                ShowOutputRow(message - OUTPUT_MESSAGE_FIRST, 1, ARDUNE_LEVEL(wParam),
                              ARDUNE_MUTED(wParam));
                return 0;
            }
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

#ifdef VOLUME_WINDOW_ENTRY
/* The window test builds this file a second time into a program of its own, which installs a
 * fake audio system in its process before it calls the window under this name. */
#define WinMain VOLUME_WINDOW_ENTRY
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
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

/* The window's class name and its controls' identifiers: another program finds the window with
 * FindWindowW and each control with GetDlgItem. */
#ifndef VOLUME_WINDOW_CONTROLS_H
#define VOLUME_WINDOW_CONTROLS_H

#define VOLUME_WINDOW_CLASS L"ArduneVolumeWindow"

enum {
    ID_LEVEL_BAR = 101,
    ID_LEVEL_TEXT,
    ID_MUTE_TEXT,
    ID_MUTE_BUTTON,
    ID_STEP_DOWN_BUTTON,
    ID_STEP_UP_BUTTON,
    ID_DEVICE_TEXT,
    ID_STATUS_TEXT,
    ID_OUTPUT_NAME_TEXT,
    ID_MIC_NAME_TEXT,
    ID_MIC_LEVEL_BAR,
    ID_MIC_LEVEL_TEXT,
    ID_MIC_MUTE_TEXT,
    ID_MIC_MUTE_BUTTON,
    ID_OUTPUT_LIST,
    ID_APPLICATIONS_TEXT
};

/* The mixer's rows, one per application: its name, a slider for its level, the level as a number
 * and a Mute button. The controls of row r are each kind's first identifier plus r. */
enum {
    MAX_APPLICATION_ROWS = 5,
    ID_APPLICATION_NAME_FIRST = 201,
    ID_APPLICATION_SLIDER_FIRST = ID_APPLICATION_NAME_FIRST + MAX_APPLICATION_ROWS,
    ID_APPLICATION_LEVEL_FIRST = ID_APPLICATION_SLIDER_FIRST + MAX_APPLICATION_ROWS,
    ID_APPLICATION_MUTE_FIRST = ID_APPLICATION_LEVEL_FIRST + MAX_APPLICATION_ROWS
};

#endif /* VOLUME_WINDOW_CONTROLS_H */

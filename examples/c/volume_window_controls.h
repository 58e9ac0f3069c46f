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
    ID_OUTPUT_LIST
};

#endif /* VOLUME_WINDOW_CONTROLS_H */

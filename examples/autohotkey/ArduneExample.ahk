; Ardune.dll from AutoHotkey v2: a small window showing the level and mute state, with buttons to
; toggle the mute state and step the volume, and the microphone's state with a button to toggle
; its mute state (push-to-talk), kept up to date by the library's messages; the devices' names in
; the title, every output by name, the default marked, listed again when devices change, and every
; application (every program with a sound session on the default output) by name, with its level
; and mute state, kept up to date by the applications' two messages.
;
; Put Ardune.dll beside this script: the x86 DLL for 32-bit AutoHotkey, the x64 DLL for 64-bit
; AutoHotkey (A_PtrSize says which: 4 or 8).
#Requires AutoHotkey v2.0
#SingleInstance Force

; Every export is cdecl: each DllCall says "Cdecl" in its return type, or 32-bit AutoHotkey would
; call it as stdcall and unbalance the stack. The window is "Ptr" (pointer-sized); every other
; argument is 32 bits ("UInt" or "Int"), and the reads take "UInt*" / "Int*". The device's name
; and the list of ids are UTF-16, written into a Buffer of two bytes per character ("Ptr") and read
; with StrGet; a device's id goes in as "WStr", which the library only reads. A process id is
; "UInt", and the list of them comes back in a Buffer of four bytes per id ("Ptr", never "UInt*",
; which is room for one), read with NumGet.
ArduneDll := A_ScriptDir "\Ardune.dll"
DefaultDeviceMessage := 0x8001  ; WM_APP + 1
VolumeMessage := 0x8002         ; WM_APP + 2
MicrophoneMessage := 0x8003     ; WM_APP + 3
DeviceChangesMessage := 0x8004  ; WM_APP + 4
ApplicationVolumeMessage := 0x8005 ; WM_APP + 5
ApplicationListMessage := 0x8006   ; WM_APP + 6
ArduneAllMessages := 0xFFFFFFFF ; Ardune_Unregister with it removes every registration
ArduneDeviceNameCapacity := 256 ; characters, with the NUL: enough for every name Windows shows
ArduneDeviceIdCapacity := 128   ; characters, with the NUL: enough for every id Windows makes
; The wParam of the applications' list message: an application went or came, or (after a switch of
; the default output) every one may have changed. Its lParam is the process id.
ArduneApplicationRemoved := 0
ArduneApplicationAdded := 1
ArduneApplicationsChanged := 2

Ardune_Init() => DllCall("Ardune\Ardune_Init", "Cdecl Int")
Ardune_InitEx(window, defaultDeviceMessage, reservedMessage) => DllCall("Ardune\Ardune_InitEx", "Ptr", window, "UInt", defaultDeviceMessage, "UInt", reservedMessage, "Cdecl Int")
Ardune_DeInit() => DllCall("Ardune\Ardune_DeInit", "Cdecl")
Ardune_GetMute(&mute) => DllCall("Ardune\Ardune_GetMute", "Int*", &mute := 0, "Cdecl Int")
Ardune_SetMute(mute) => DllCall("Ardune\Ardune_SetMute", "Int", mute, "Cdecl Int")
Ardune_GetVolumeLevel(&level) => DllCall("Ardune\Ardune_GetVolumeLevel", "UInt*", &level := 0, "Cdecl Int")
Ardune_SetVolumeLevel(level) => DllCall("Ardune\Ardune_SetVolumeLevel", "UInt", level, "Cdecl Int")
Ardune_VolumeLevelStepUp() => DllCall("Ardune\Ardune_VolumeLevelStepUp", "Cdecl Int")
Ardune_VolumeLevelStepDown() => DllCall("Ardune\Ardune_VolumeLevelStepDown", "Cdecl Int")
Ardune_Register(window, messageId) => DllCall("Ardune\Ardune_Register", "Ptr", window, "UInt", messageId, "Cdecl Int")
Ardune_Unregister(window, messageId) => DllCall("Ardune\Ardune_Unregister", "Ptr", window, "UInt", messageId, "Cdecl Int")
Ardune_DeviceChanged() => DllCall("Ardune\Ardune_DeviceChanged", "Cdecl Int")
Ardune_OnDefaultDeviceChanged() => DllCall("Ardune\Ardune_OnDefaultDeviceChanged", "Cdecl Int")
Ardune_OnDeviceRemoved() => DllCall("Ardune\Ardune_OnDeviceRemoved", "Cdecl Int")
Ardune_GetMicrophoneMute(&mute) => DllCall("Ardune\Ardune_GetMicrophoneMute", "Int*", &mute := 0, "Cdecl Int")
Ardune_SetMicrophoneMute(mute) => DllCall("Ardune\Ardune_SetMicrophoneMute", "Int", mute, "Cdecl Int")
Ardune_GetMicrophoneVolumeLevel(&level) => DllCall("Ardune\Ardune_GetMicrophoneVolumeLevel", "UInt*", &level := 0, "Cdecl Int")
Ardune_SetMicrophoneVolumeLevel(level) => DllCall("Ardune\Ardune_SetMicrophoneVolumeLevel", "UInt", level, "Cdecl Int")
Ardune_RegisterMicrophone(window, messageId) => DllCall("Ardune\Ardune_RegisterMicrophone", "Ptr", window, "UInt", messageId, "Cdecl Int")
Ardune_UnregisterMicrophone(window, messageId) => DllCall("Ardune\Ardune_UnregisterMicrophone", "Ptr", window, "UInt", messageId, "Cdecl Int")
Ardune_GetDeviceName(microphone, &name) => ArduneDeviceName(microphone, &name)
Ardune_GetLastResult() => DllCall("Ardune\Ardune_GetLastResult", "Cdecl Int")
Ardune_GetVersion() => DllCall("Ardune\Ardune_GetVersion", "Cdecl Int")
; Every device by its id, whatever the defaults are (see ArduneListDevices).
Ardune_GetDefaultDeviceId(microphone, &id) => ArduneDefaultDeviceId(microphone, &id)
Ardune_ListDevices(microphone, &ids) => ArduneListDevices(microphone, &ids)
Ardune_GetDeviceNameById(id, &name) => ArduneDeviceNameById(id, &name)
Ardune_GetDeviceMute(id, &mute) => DllCall("Ardune\Ardune_GetDeviceMute", "WStr", id, "Int*", &mute := 0, "Cdecl Int")
Ardune_SetDeviceMute(id, mute) => DllCall("Ardune\Ardune_SetDeviceMute", "WStr", id, "Int", mute, "Cdecl Int")
Ardune_GetDeviceVolumeLevel(id, &level) => DllCall("Ardune\Ardune_GetDeviceVolumeLevel", "WStr", id, "UInt*", &level := 0, "Cdecl Int")
Ardune_SetDeviceVolumeLevel(id, level) => DllCall("Ardune\Ardune_SetDeviceVolumeLevel", "WStr", id, "UInt", level, "Cdecl Int")
Ardune_RegisterDevice(id, window, message) => DllCall("Ardune\Ardune_RegisterDevice", "WStr", id, "Ptr", window, "UInt", message, "Cdecl Int")
Ardune_UnregisterDevice(id, window, message) => DllCall("Ardune\Ardune_UnregisterDevice", "WStr", id, "Ptr", window, "UInt", message, "Cdecl Int")
Ardune_RegisterDeviceChanges(window, message) => DllCall("Ardune\Ardune_RegisterDeviceChanges", "Ptr", window, "UInt", message, "Cdecl Int")
Ardune_UnregisterDeviceChanges(window, message) => DllCall("Ardune\Ardune_UnregisterDeviceChanges", "Ptr", window, "UInt", message, "Cdecl Int")
; Every application, by its process id (see ArduneListApplications).
Ardune_GetApplicationMute(processId, &mute) => DllCall("Ardune\Ardune_GetApplicationMute", "UInt", processId, "Int*", &mute := 0, "Cdecl Int")
Ardune_GetApplicationName(processId, &name) => ArduneApplicationName(processId, &name)
Ardune_GetApplicationVolumeLevel(processId, &level) => DllCall("Ardune\Ardune_GetApplicationVolumeLevel", "UInt", processId, "UInt*", &level := 0, "Cdecl Int")
Ardune_ListApplications(&processIds) => ArduneListApplications(&processIds)
Ardune_RegisterApplications(window, volumeMessage, listMessage) => DllCall("Ardune\Ardune_RegisterApplications", "Ptr", window, "UInt", volumeMessage, "UInt", listMessage, "Cdecl Int")
Ardune_SetApplicationMute(processId, mute) => DllCall("Ardune\Ardune_SetApplicationMute", "UInt", processId, "Int", mute, "Cdecl Int")
Ardune_SetApplicationVolumeLevel(processId, level) => DllCall("Ardune\Ardune_SetApplicationVolumeLevel", "UInt", processId, "UInt", level, "Cdecl Int")
Ardune_UnregisterApplications(window, volumeMessage, listMessage) => DllCall("Ardune\Ardune_UnregisterApplications", "Ptr", window, "UInt", volumeMessage, "UInt", listMessage, "Cdecl Int")

; The friendly name of the default output (microphone 0) or microphone into name; 1, or 0 with
; name empty.
ArduneDeviceName(microphone, &name) {
    buffer := Buffer(ArduneDeviceNameCapacity * 2)
    done := DllCall("Ardune\Ardune_GetDeviceName", "Int", microphone, "Ptr", buffer, "UInt", ArduneDeviceNameCapacity, "Cdecl Int")
    name := done ? StrGet(buffer, ArduneDeviceNameCapacity, "UTF-16") : ""
    return done
}

; The ids of every active device of that side (microphone 0: the outputs) into ids, an Array; 1,
; or 0 with ids empty. The first call asks for the size; a device that comes meanwhile makes the
; list longer, and the call is made again with the size it gave, as long as the list grows.
ArduneListDevices(microphone, &ids) {
    ids := []
    buffer := 0, capacity := 0
    loop {
        needed := 0
        if DllCall("Ardune\Ardune_ListDevices", "Int", microphone, "Ptr", buffer, "UInt", capacity, "UInt*", &needed, "Cdecl Int")
            break
        if needed <= capacity
            return 0
        capacity := needed
        buffer := Buffer(capacity * 2)
    }
    ; Each id ends with its NUL and the list with one more.
    offset := 0
    while offset < needed && NumGet(buffer, offset * 2, "UShort") {
        id := StrGet(buffer.Ptr + offset * 2, needed - offset, "UTF-16")
        ids.Push(id)
        offset += StrLen(id) + 1
    }
    return 1
}

; The id of the default output (microphone 0) or microphone into id; 1, or 0 with id empty.
ArduneDefaultDeviceId(microphone, &id) {
    buffer := Buffer(ArduneDeviceIdCapacity * 2)
    done := DllCall("Ardune\Ardune_GetDefaultDeviceId", "Int", microphone, "Ptr", buffer, "UInt", ArduneDeviceIdCapacity, "Cdecl Int")
    id := done ? StrGet(buffer, ArduneDeviceIdCapacity, "UTF-16") : ""
    return done
}

; The friendly name of the device of that id into name; 1, or 0 with name empty.
ArduneDeviceNameById(id, &name) {
    buffer := Buffer(ArduneDeviceNameCapacity * 2)
    done := DllCall("Ardune\Ardune_GetDeviceNameById", "WStr", id, "Ptr", buffer, "UInt", ArduneDeviceNameCapacity, "Cdecl Int")
    name := done ? StrGet(buffer, ArduneDeviceNameCapacity, "UTF-16") : ""
    return done
}

; The process id of every application, in ascending order, into processIds, an Array; 1, or 0 with
; processIds empty. The first call asks for the number; a program that starts to play meanwhile
; makes the list longer, and the call is made again with room for the number it gave, as long as
; the list grows.
ArduneListApplications(&processIds) {
    processIds := []
    buffer := 0, capacity := 0
    loop {
        count := 0
        if DllCall("Ardune\Ardune_ListApplications", "Ptr", buffer, "UInt", capacity, "UInt*", &count, "Cdecl Int")
            break
        if count <= capacity
            return 0
        capacity := count
        buffer := Buffer(capacity * 4)
    }
    loop count
        processIds.Push(NumGet(buffer, (A_Index - 1) * 4, "UInt"))
    return 1
}

; The file name of the process's executable ("player.exe") into name; 1, or 0 with name empty.
ArduneApplicationName(processId, &name) {
    buffer := Buffer(ArduneDeviceNameCapacity * 2)
    done := DllCall("Ardune\Ardune_GetApplicationName", "UInt", processId, "Ptr", buffer, "UInt", ArduneDeviceNameCapacity, "Cdecl Int")
    name := done ? StrGet(buffer, ArduneDeviceNameCapacity, "UTF-16") : ""
    return done
}

; The volume message's wParam: the level in its low word, the mute flag in its high word.
LevelOf(wParam) => wParam & 0xFFFF
MutedOf(wParam) => (wParam >> 16) & 0xFFFF

; Loaded once, so that "Ardune\..." above finds it and it stays loaded until the script ends.
if !DllCall("LoadLibrary", "Str", ArduneDll, "Ptr") {
    MsgBox("Cannot load " ArduneDll ": it must be the " (A_PtrSize = 8 ? "x64" : "x86") " DLL.")
    ExitApp(1)
}

ArduneGui := Gui(, "Ardune")
StateText := ArduneGui.Add("Text", "w220", "")
StatusText := ArduneGui.Add("Text", "w220", "")
ArduneGui.Add("Button", "w70", "Mute").OnEvent("Click", (*) => ToggleMute())
ArduneGui.Add("Button", "x+5 w70", "Down").OnEvent("Click", (*) => Step(Ardune_VolumeLevelStepDown))
ArduneGui.Add("Button", "x+5 w70", "Up").OnEvent("Click", (*) => Step(Ardune_VolumeLevelStepUp))
MicrophoneText := ArduneGui.Add("Text", "xm w220", "")
ArduneGui.Add("Button", "w70", "Mic mute").OnEvent("Click", (*) => ToggleMicrophoneMute())
OutputsText := ArduneGui.Add("Text", "xm w220 r5", "")
ApplicationsText := ArduneGui.Add("Text", "xm w220 r6", "")
ArduneGui.OnEvent("Close", (*) => ExitApp())

; The messages reach the script's own thread, where the library expects them answered.
OnMessage(DefaultDeviceMessage, OnDefaultDeviceMessage)
OnMessage(VolumeMessage, OnVolumeMessage)
OnMessage(MicrophoneMessage, OnMicrophoneMessage)
OnMessage(DeviceChangesMessage, OnDeviceChangesMessage)
OnMessage(ApplicationVolumeMessage, OnApplicationVolumeMessage)
OnMessage(ApplicationListMessage, OnApplicationListMessage)
OnExit(TearDown)

if Ardune_InitEx(ArduneGui.Hwnd, DefaultDeviceMessage, 0) != 1 {
    MsgBox("Cannot start the audio library.")
    ExitApp(1)
}
if Ardune_Register(ArduneGui.Hwnd, VolumeMessage) != 1 || Ardune_RegisterMicrophone(ArduneGui.Hwnd, MicrophoneMessage) != 1
    || Ardune_RegisterDeviceChanges(ArduneGui.Hwnd, DeviceChangesMessage) != 1
    || Ardune_RegisterApplications(ArduneGui.Hwnd, ApplicationVolumeMessage, ApplicationListMessage) != 1
    StatusText.Value := "Not registered: changes by others are not shown"
; Each application by its process id: its name, level and mute state, as the list was read and as
; its volume messages have said since.
Applications := Map()
ShowCurrentState()
ShowMicrophoneState()
ShowDeviceNames()
ShowOutputs()
ListApplications()
ArduneGui.Show()

ShowState(level, muted) {
    StateText.Value := "Level " level ", muted " (muted ? "yes" : "no")
}

ShowCurrentState() {
    if Ardune_GetVolumeLevel(&level) && Ardune_GetMute(&mute)
        ShowState(level, mute)
    else
        StateText.Value := "No default output device"
}

ShowMicrophoneState() {
    if Ardune_GetMicrophoneVolumeLevel(&level) && Ardune_GetMicrophoneMute(&mute)
        MicrophoneText.Value := "Microphone " level ", muted " (mute ? "yes" : "no")
    else
        MicrophoneText.Value := Format("No microphone (0x{:08X})", Ardune_GetLastResult() & 0xFFFFFFFF)
}

ShowDeviceNames() {
    output := Ardune_GetDeviceName(0, &name) ? name : "no output"
    microphone := Ardune_GetDeviceName(1, &name) ? name : "no microphone"
    ArduneGui.Title := "Ardune: " output " / " microphone
}

; Every output by its name, the default marked with "*".
ShowOutputs() {
    if !Ardune_ListDevices(0, &ids) {
        OutputsText.Value := Format("Outputs not listed (0x{:08X})", Ardune_GetLastResult() & 0xFFFFFFFF)
        return
    }
    Ardune_GetDefaultDeviceId(0, &defaultId)
    text := "Outputs:"
    for id in ids
        text .= "`n" (id == defaultId ? "* " : "   ") (Ardune_GetDeviceNameById(id, &name) ? name : id)
    OutputsText.Value := text
}

; Every application by name, its level (its first session's) and whether it is muted (every one of
; its sessions is). Where the audio system offers no sessions (Wine) the list says why: 0x80004001.
ListApplications() {
    Applications.Clear()
    if !Ardune_ListApplications(&processIds) {
        ApplicationsText.Value := Format("Applications not listed (0x{:08X})", Ardune_GetLastResult() & 0xFFFFFFFF)
        return
    }
    for processId in processIds {
        if Ardune_GetApplicationName(processId, &name) && Ardune_GetApplicationVolumeLevel(processId, &level)
            && Ardune_GetApplicationMute(processId, &mute)
            Applications[processId] := {name: name, level: level, muted: mute}
    }
    ShowApplications()
}

ShowApplications() {
    text := "Applications:"
    for processId, application in Applications
        text .= "`n   " application.name " " application.level (application.muted ? ", muted" : "")
    ApplicationsText.Value := text
}

; Each button's change is read back, rather than waited for as a volume message: Wine and some
; drivers send none, and a device that refuses a change sends none either.
ToggleMute() {
    done := Ardune_GetMute(&mute) && Ardune_SetMute(mute ? 0 : 1)
    StatusText.Value := done ? "" : "The device refused the mute change"
    ShowCurrentState()
}

ToggleMicrophoneMute() {
    done := Ardune_GetMicrophoneMute(&mute) && Ardune_SetMicrophoneMute(mute ? 0 : 1)
    StatusText.Value := done ? "" : "The microphone refused the mute change"
    ShowMicrophoneState()
}

Step(stepFunction) {
    StatusText.Value := stepFunction() ? "" : "The device refused the step"
    ShowCurrentState()
}

; "Critical" first in both handlers: a message that arrives while its handler runs is otherwise
; dropped, not queued.
OnVolumeMessage(wParam, lParam, msg, hwnd) {
    Critical
    ShowState(LevelOf(wParam), MutedOf(wParam))
    return 0
}

; After a switch of the default microphone, too: the library follows it by itself and posts its
; level and mute state.
OnMicrophoneMessage(wParam, lParam, msg, hwnd) {
    Critical
    MicrophoneText.Value := "Microphone " LevelOf(wParam) ", muted " (MutedOf(wParam) ? "yes" : "no")
    ShowDeviceNames()
    return 0
}

OnDefaultDeviceMessage(wParam, lParam, msg, hwnd) {
    Critical
    ; Moves the volume calls and the registration to the new device; may wait up to 3 seconds.
    takenOver := Ardune_OnDefaultDeviceChanged()
    StatusText.Value := takenOver ? "Default output changed" : "Default output changed; not taken over"
    ShowCurrentState()
    ShowDeviceNames()
    return 0
}

; A device came or went, a default changed or a device was renamed: the message names no device,
; so the outputs are listed again.
OnDeviceChangesMessage(wParam, lParam, msg, hwnd) {
    Critical
    ShowOutputs()
    ShowDeviceNames()
    return 0
}

; An application's level or mute state changed: lParam is its process id, wParam its volume word.
OnApplicationVolumeMessage(wParam, lParam, msg, hwnd) {
    Critical
    processId := lParam & 0xFFFFFFFF
    if Applications.Has(processId) {
        Applications[processId].level := LevelOf(wParam)
        Applications[processId].muted := MutedOf(wParam)
        ShowApplications()
    }
    return 0
}

; An application came (wParam 1) or went (0), or the default output changed (2): the list is read
; again, which covers all three.
OnApplicationListMessage(wParam, lParam, msg, hwnd) {
    Critical
    ListApplications()
    return 0
}

; Before the DLL is unloaded with the script; also removes the registration.
TearDown(*) {
    Ardune_DeInit()
}

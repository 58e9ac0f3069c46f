{ Ardune.dll for Delphi and Free Pascal: the 42 exports. Every export is cdecl: each declaration
  says so (Delphi's and Free Pascal's default on x86, register, and stdcall would both break the
  call). The window is pointer-sized (Pointer, as HWND is); every other argument is 32 bits
  (Cardinal or LongInt, never NativeInt); the reads take a var of a 32-bit value, and the
  device's name, its id and the list of ids a PWideChar (UTF-16; PChar is a byte string in Free
  Pascal and older Delphi). A process id is a Cardinal, and the list of them a PCardinal to room
  for Capacity ids (a var Cardinal would be room for one).
  A win32 program needs the x86 Ardune.dll, a win64 program the x64 one. }
unit Ardune;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
  ArduneDll = 'Ardune.dll';
  { Ardune_Unregister with this message identifier removes every registration of every window. }
  ArduneAllMessages = Cardinal($FFFFFFFF);
  { Room for every device name that Windows shows, with its NUL. }
  ArduneDeviceNameCapacity = 256;
  { Room for every device id that Windows makes, with its NUL. }
  ArduneDeviceIdCapacity = 128;
  { The device-changes message: what happened, in WParam, and the side, in LParam (0 the outputs). }
  ArduneDeviceAdded = 1;
  ArduneDeviceRemoved = 2;
  ArduneDefaultDeviceChanged = 3;
  ArduneDeviceRenamed = 4;
  ArduneSideMicrophone = 1;
  { The applications' list message: in WParam, an application went or came, or, after a switch of
    the default output, every one may have changed (list them again); in LParam, the process id. }
  ArduneApplicationRemoved = 0;
  ArduneApplicationAdded = 1;
  ArduneApplicationsChanged = 2;

type
  TArduneIds = array of UnicodeString;
  TArduneProcessIds = array of Cardinal;

function Ardune_Init: LongInt; cdecl; external ArduneDll;
function Ardune_InitEx(TargetWindow: Pointer; DefaultDeviceMessage: Cardinal;
  ReservedMessage: Cardinal): LongInt; cdecl; external ArduneDll;
procedure Ardune_DeInit; cdecl; external ArduneDll;
function Ardune_GetMute(var Mute: LongInt): LongInt; cdecl; external ArduneDll;
function Ardune_SetMute(Mute: LongInt): LongInt; cdecl; external ArduneDll;
function Ardune_GetVolumeLevel(var Level: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_SetVolumeLevel(Level: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_VolumeLevelStepUp: LongInt; cdecl; external ArduneDll;
function Ardune_VolumeLevelStepDown: LongInt; cdecl; external ArduneDll;
function Ardune_Register(Window: Pointer; MessageId: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_Unregister(Window: Pointer; MessageId: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_DeviceChanged: LongInt; cdecl; external ArduneDll;
function Ardune_OnDefaultDeviceChanged: LongInt; cdecl; external ArduneDll;
function Ardune_OnDeviceRemoved: LongInt; cdecl; external ArduneDll;
function Ardune_GetMicrophoneMute(var Mute: LongInt): LongInt; cdecl; external ArduneDll;
function Ardune_SetMicrophoneMute(Mute: LongInt): LongInt; cdecl; external ArduneDll;
function Ardune_GetMicrophoneVolumeLevel(var Level: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_SetMicrophoneVolumeLevel(Level: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_RegisterMicrophone(Window: Pointer; MessageId: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_UnregisterMicrophone(Window: Pointer; MessageId: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_GetDeviceName(Microphone: LongInt; Name: PWideChar; Capacity: Cardinal): LongInt;
  cdecl; external ArduneDll;
function Ardune_GetLastResult: LongInt; cdecl; external ArduneDll;
function Ardune_GetVersion: LongInt; cdecl; external ArduneDll;

{ Every device by its id, whatever the defaults are (see ArduneListDevices). }
function Ardune_GetDefaultDeviceId(Microphone: LongInt; Id: PWideChar; Capacity: Cardinal): LongInt;
  cdecl; external ArduneDll;
{ Ids: nil with a Capacity of 0 asks for the size; Needed is written also when the list does not
  fit, and left as it was on any other 0. }
function Ardune_ListDevices(Microphone: LongInt; Ids: PWideChar; Capacity: Cardinal;
  var Needed: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_GetDeviceNameById(Id: PWideChar; Name: PWideChar; Capacity: Cardinal): LongInt;
  cdecl; external ArduneDll;
function Ardune_GetDeviceMute(Id: PWideChar; var Mute: LongInt): LongInt; cdecl;
  external ArduneDll;
function Ardune_SetDeviceMute(Id: PWideChar; Mute: LongInt): LongInt; cdecl; external ArduneDll;
function Ardune_GetDeviceVolumeLevel(Id: PWideChar; var Level: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_SetDeviceVolumeLevel(Id: PWideChar; Level: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_RegisterDevice(Id: PWideChar; Window: Pointer; MessageId: Cardinal): LongInt;
  cdecl; external ArduneDll;
function Ardune_UnregisterDevice(Id: PWideChar; Window: Pointer; MessageId: Cardinal): LongInt;
  cdecl; external ArduneDll;
function Ardune_RegisterDeviceChanges(Window: Pointer; MessageId: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_UnregisterDeviceChanges(Window: Pointer; MessageId: Cardinal): LongInt; cdecl;
  external ArduneDll;

{ Every application, by its process id: a program with a sound session on the default output (see
  ArduneListApplications). }
function Ardune_GetApplicationMute(ProcessId: Cardinal; var Mute: LongInt): LongInt; cdecl;
  external ArduneDll;
function Ardune_GetApplicationName(ProcessId: Cardinal; Name: PWideChar;
  Capacity: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_GetApplicationVolumeLevel(ProcessId: Cardinal; var Level: Cardinal): LongInt;
  cdecl; external ArduneDll;
{ ProcessIds: nil with a Capacity of 0 asks for the number; Count is written also when they do
  not fit, and left as it was on any other 0. }
function Ardune_ListApplications(ProcessIds: PCardinal; Capacity: Cardinal;
  var Count: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_RegisterApplications(Window: Pointer; VolumeMessage: Cardinal;
  ListMessage: Cardinal): LongInt; cdecl; external ArduneDll;
function Ardune_SetApplicationMute(ProcessId: Cardinal; Mute: LongInt): LongInt; cdecl;
  external ArduneDll;
function Ardune_SetApplicationVolumeLevel(ProcessId: Cardinal; Level: Cardinal): LongInt; cdecl;
  external ArduneDll;
function Ardune_UnregisterApplications(Window: Pointer; VolumeMessage: Cardinal;
  ListMessage: Cardinal): LongInt; cdecl; external ArduneDll;

{ The volume message's WParam: the level in its low word, the mute flag in its high word. }
function ArduneLevelOf(WParam: NativeUInt): Cardinal;
function ArduneMutedOf(WParam: NativeUInt): Boolean;

{ The friendly name of the default output (Microphone False) or microphone; False without one. }
function ArduneDeviceName(Microphone: Boolean; out Name: UnicodeString): Boolean;

{ The ids of every active device of that side; False when they could not be listed. }
function ArduneListDevices(Microphone: Boolean; out Ids: TArduneIds): Boolean;
{ The id of the default output (Microphone False) or microphone; False without one. }
function ArduneDefaultDeviceId(Microphone: Boolean; out Id: UnicodeString): Boolean;
{ The friendly name of the device of that id; False when there is no such active device. }
function ArduneDeviceNameById(const Id: UnicodeString; out Name: UnicodeString): Boolean;

{ The process id of every application, in ascending order; False when they could not be listed. }
function ArduneListApplications(out ProcessIds: TArduneProcessIds): Boolean;
{ The file name of the process's executable ('player.exe'); False when there is no such
  application. }
function ArduneApplicationName(ProcessId: Cardinal; out Name: UnicodeString): Boolean;

implementation

{ Each id ends with its NUL and the list with one more: 'a'#0'b'#0#0. Count is the characters
  of the list that were written. }
function SplitIds(const List: array of WideChar; Count: Cardinal): TArduneIds;
var
  Start, Stop: Cardinal;
begin
  Result := nil;
  Start := 0;
  while (Start < Count) and (List[Start] <> #0) do
  begin
    Stop := Start;
    while (Stop < Count) and (List[Stop] <> #0) do
      Inc(Stop);
    SetLength(Result, High(Result) + 2);
    SetString(Result[High(Result)], PWideChar(@List[Start]), Stop - Start);
    Start := Stop + 1;
  end;
end;

{ The first call asks for the size; a device that comes meanwhile makes the list longer, and the
  call is made again with the size it gave, as long as the list grows. }
function ArduneListDevices(Microphone: Boolean; out Ids: TArduneIds): Boolean;
var
  Buffer: array of WideChar;
  Capacity, Needed: Cardinal;
begin
  Ids := nil;
  Buffer := nil;
  repeat
    Capacity := Cardinal(Length(Buffer));
    Needed := 0;
    Result := Ardune_ListDevices(Ord(Microphone), PWideChar(Pointer(Buffer)), Capacity, Needed) = 1;
    if Result then
    begin
      if Needed > Capacity then
        Needed := Capacity;
      Ids := SplitIds(Buffer, Needed);
      Exit;
    end;
    SetLength(Buffer, Needed);
  until Needed <= Capacity;
end;

{ The first call asks for the number; a program that starts to play meanwhile makes the list
  longer, and the call is made again with room for the number it gave, as long as the list grows. }
function ArduneListApplications(out ProcessIds: TArduneProcessIds): Boolean;
var
  Capacity, Count: Cardinal;
begin
  ProcessIds := nil;
  repeat
    Capacity := Cardinal(Length(ProcessIds));
    Count := 0;
    Result := Ardune_ListApplications(PCardinal(Pointer(ProcessIds)), Capacity, Count) = 1;
    if Result then
    begin
      if Count < Capacity then
        SetLength(ProcessIds, Count);
      Exit;
    end;
    SetLength(ProcessIds, Count);
  until Count <= Capacity;
  ProcessIds := nil;
end;

function ArduneApplicationName(ProcessId: Cardinal; out Name: UnicodeString): Boolean;
var
  Buffer: array[0..ArduneDeviceNameCapacity - 1] of WideChar;
begin
  Result := Ardune_GetApplicationName(ProcessId, @Buffer[0], ArduneDeviceNameCapacity) = 1;
  if Result then
    Name := PWideChar(@Buffer[0])
  else
    Name := '';
end;

function ArduneDefaultDeviceId(Microphone: Boolean; out Id: UnicodeString): Boolean;
var
  Buffer: array[0..ArduneDeviceIdCapacity - 1] of WideChar;
begin
  Result := Ardune_GetDefaultDeviceId(Ord(Microphone), @Buffer[0], ArduneDeviceIdCapacity) = 1;
  if Result then
    Id := PWideChar(@Buffer[0])
  else
    Id := '';
end;

function ArduneDeviceNameById(const Id: UnicodeString; out Name: UnicodeString): Boolean;
var
  Buffer: array[0..ArduneDeviceNameCapacity - 1] of WideChar;
begin
  Result := Ardune_GetDeviceNameById(PWideChar(Id), @Buffer[0], ArduneDeviceNameCapacity) = 1;
  if Result then
    Name := PWideChar(@Buffer[0])
  else
    Name := '';
end;

function ArduneDeviceName(Microphone: Boolean; out Name: UnicodeString): Boolean;
var
  Buffer: array[0..ArduneDeviceNameCapacity - 1] of WideChar;
begin
  Result := Ardune_GetDeviceName(Ord(Microphone), @Buffer[0], ArduneDeviceNameCapacity) = 1;
  if Result then
    Name := PWideChar(@Buffer[0])
  else
    Name := '';
end;

function ArduneLevelOf(WParam: NativeUInt): Cardinal;
begin
  Result := Cardinal(WParam and $FFFF);
end;

function ArduneMutedOf(WParam: NativeUInt): Boolean;
begin
  Result := ((WParam shr 16) and $FFFF) <> 0;
end;

end.

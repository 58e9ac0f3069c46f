{ Ardune.dll for Delphi and Free Pascal: the 23 exports. Every export is cdecl: each declaration
  says so (Delphi's and Free Pascal's default on x86, register, and stdcall would both break the
  call). The window is pointer-sized (Pointer, as HWND is); every other argument is 32 bits
  (Cardinal or LongInt, never NativeInt); the reads take a var of a 32-bit value, and the
  device's name a PWideChar (UTF-16; PChar is a byte string in Free Pascal and older Delphi).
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

{ The volume message's WParam: the level in its low word, the mute flag in its high word. }
function ArduneLevelOf(WParam: NativeUInt): Cardinal;
function ArduneMutedOf(WParam: NativeUInt): Boolean;

{ The friendly name of the default output (Microphone False) or microphone; False without one. }
function ArduneDeviceName(Microphone: Boolean; out Name: UnicodeString): Boolean;

implementation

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

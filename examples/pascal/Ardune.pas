{ Ardune.dll for Delphi and Free Pascal: the 14 exports. Every export is cdecl: each declaration
  says so (Delphi's and Free Pascal's default on x86, register, and stdcall would both break the
  call). The window is pointer-sized (Pointer, as HWND is); every other argument is 32 bits
  (Cardinal or LongInt, never NativeInt); the two reads take a var of a 32-bit value.
  A win32 program needs the x86 Ardune.dll, a win64 program the x64 one. }
unit Ardune;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
  ArduneDll = 'Ardune.dll';
  { Ardune_Unregister with this message identifier removes every registration of every window. }
  ArduneAllMessages = Cardinal($FFFFFFFF);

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

{ The volume message's WParam: the level in its low word, the mute flag in its high word. }
function ArduneLevelOf(WParam: NativeUInt): Cardinal;
function ArduneMutedOf(WParam: NativeUInt): Boolean;

implementation

function ArduneLevelOf(WParam: NativeUInt): Cardinal;
begin
  Result := Cardinal(WParam and $FFFF);
end;

function ArduneMutedOf(WParam: NativeUInt): Boolean;
begin
  Result := ((WParam shr 16) and $FFFF) <> 0;
end;

end.

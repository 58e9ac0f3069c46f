{ A console host of Ardune.dll: prints the level and mute state, flips the mute state and puts it
  back as it found it, prints the devices' names and the microphone's state, then listens on a
  message-only window for a few seconds, printing every volume message (the microphone's too) and
  answering every default-device message. Or lists every output and microphone by its id, or every
  application (every program with a sound session on the default output) by its process id.

    ArduneExample.exe [SECONDS]
    ArduneExample.exe --devices
    ArduneExample.exe --apps

  Builds with Delphi and with Free Pascal (fpc -Twin64 ArduneExample.dpr, or -Twin32). }
program ArduneExample;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$APPTYPE CONSOLE}

uses
  Windows, Ardune;

const
  DefaultDeviceMessage = WM_APP + 1;
  VolumeMessage = WM_APP + 2;
  MicrophoneMessage = WM_APP + 3;
  StopTimer = 1;
  HwndMessage = HWND(-3);
  WindowClassName: PWideChar = 'ArdunePascalExample';

function Describe(Level: Cardinal; Muted: Boolean): string;
const
  Words: array[Boolean] of string = ('no', 'yes');
var
  LevelText: string;
begin
  Str(Level, LevelText);
  Result := 'level ' + LevelText + ', muted ' + Words[Muted];
end;

{ Both halves, or False when there is no output device. }
function DescribeState(out Text: string): Boolean;
var
  Level: Cardinal;
  Mute: LongInt;
begin
  Result := (Ardune_GetVolumeLevel(Level) = 1) and (Ardune_GetMute(Mute) = 1);
  if Result then
    Text := Describe(Level, Mute <> 0);
end;

{ An HRESULT as the other examples print it: 0x and eight hex digits. }
function Hex(Value: Cardinal): string;
const
  Digits: array[0..15] of Char = '0123456789ABCDEF';
var
  Index: Integer;
begin
  Result := '0x';
  for Index := 7 downto 0 do
    Result := Result + Digits[(Value shr (4 * Index)) and $F];
end;

{ The name as UTF-8, as the console shows it. }
function NameOf(Microphone: Boolean): string;
var
  Name: UnicodeString;
begin
  ArduneDeviceName(Microphone, Name);
  Result := UTF8Encode(Name);
end;

{ Read only: the example leaves the microphone as it found it. A machine without one still runs
  the example, which then says why there is none. }
function DescribeMicrophone: string;
var
  Level: Cardinal;
  Mute: LongInt;
begin
  if (Ardune_GetMicrophoneVolumeLevel(Level) = 1) and (Ardune_GetMicrophoneMute(Mute) = 1) then
    Result := NameOf(True) + ', ' + Describe(Level, Mute <> 0)
  else
    Result := 'none (' + Hex(Cardinal(Ardune_GetLastResult)) + ')';
end;

{ Sets the mute state and reads it back: True when the device took the change. }
function ChangeMute(Mute: LongInt): Boolean;
var
  After: LongInt;
  Text: string;
begin
  Result := (Ardune_SetMute(Mute) = 1) and (Ardune_GetMute(After) = 1) and (After = Mute) and
    DescribeState(Text);
  if Result then
    WriteLn('mute toggled; ', Text);
end;

{ Flips the mute state and puts it back. A change that failed halfway must not leave the user's
  machine muted: the state found is put back in any case. }
function FlipMuteAndBack: Boolean;
var
  Found, Now: LongInt;
begin
  Result := Ardune_GetMute(Found) = 1;
  if not Result then
    Exit;
  Found := Ord(Found <> 0);
  try
    Result := ChangeMute(1 - Found) and ChangeMute(Found);
  finally
    if (Ardune_GetMute(Now) <> 1) or (Ord(Now <> 0) <> Found) then
      Ardune_SetMute(Found);
  end;
end;

function CreateMessageOnlyWindow: HWND;
var
  WindowClass: WNDCLASSW;
begin
  FillChar(WindowClass, SizeOf(WindowClass), 0);
  WindowClass.lpfnWndProc := @DefWindowProcW;
  WindowClass.hInstance := GetModuleHandleW(nil);
  WindowClass.lpszClassName := WindowClassName;
  RegisterClassW(WindowClass);
  Result := CreateWindowExW(0, WindowClassName, '', 0, 0, 0, 0, 0, HwndMessage, 0,
    WindowClass.hInstance, nil);
end;

procedure AnswerDefaultDeviceChange;
var
  Text: string;
begin
  { On the window's own thread, as the library expects; it may wait up to 3 seconds. }
  if (Ardune_OnDefaultDeviceChanged = 1) and DescribeState(Text) then
    WriteLn('default device changed; ', Text)
  else
    WriteLn('default device changed; not taken over');
end;

procedure ListenUntilTimer(Window: HWND);
var
  Message: TMsg;
begin
  { GetMessageW answers -1 on an error, which a Boolean test takes for True: only > 0 goes on. }
  while LongInt(GetMessageW(Message, 0, 0, 0)) > 0 do
  begin
    if Message.hwnd <> Window then
      DispatchMessageW(Message)
    else if (Message.message = WM_TIMER) and (Message.wParam = StopTimer) then
      Exit
    else if Message.message = VolumeMessage then
      WriteLn('volume changed; ',
        Describe(ArduneLevelOf(Message.wParam), ArduneMutedOf(Message.wParam)))
    else if Message.message = MicrophoneMessage then
      WriteLn('microphone changed; ',
        Describe(ArduneLevelOf(Message.wParam), ArduneMutedOf(Message.wParam)))
    else if Message.message = DefaultDeviceMessage then
      AnswerDefaultDeviceChange
    else
      DispatchMessageW(Message);
  end;
end;

function Fail(const Reason: string): LongInt;
begin
  WriteLn(ErrOutput, 'ArduneExample: ', Reason);
  Result := 1;
end;

{ The device of that id, whatever the defaults are: 'Speakers (...), level 35, muted no'. }
function DescribeDevice(const Id: UnicodeString): string;
var
  Name: UnicodeString;
  Level: Cardinal;
  Mute: LongInt;
begin
  if ArduneDeviceNameById(Id, Name) and (Ardune_GetDeviceVolumeLevel(PWideChar(Id), Level) = 1)
    and (Ardune_GetDeviceMute(PWideChar(Id), Mute) = 1) then
    Result := UTF8Encode(Name) + ', ' + Describe(Level, Mute <> 0)
  else
    Result := 'unreadable (' + Hex(Cardinal(Ardune_GetLastResult)) + ')';
end;

{ One side's devices, the default marked; False when they could not be listed. }
function PrintSide(Microphone: Boolean; const Side: string): Boolean;
var
  Ids: TArduneIds;
  DefaultId: UnicodeString;
  Index: Integer;
  Marked: string;
begin
  Result := ArduneListDevices(Microphone, Ids);
  if not Result then
  begin
    Fail('cannot list the ' + Side + ' (' + Hex(Cardinal(Ardune_GetLastResult)) + ')');
    Exit;
  end;
  ArduneDefaultDeviceId(Microphone, DefaultId);
  WriteLn(Side, ': ', Length(Ids));
  for Index := 0 to High(Ids) do
  begin
    Marked := '';
    if Ids[Index] = DefaultId then
      Marked := ' (default)';
    WriteLn('  ', UTF8Encode(Ids[Index]), Marked, ': ', DescribeDevice(Ids[Index]));
  end;
end;

{ Every output and microphone by its id, the defaults marked: the ids that a host keeps in its
  settings to reach the same device at its next start. }
function PrintDevices: LongInt;
begin
  if Ardune_Init <> 1 then
    Exit(Fail('cannot start the audio library'));
  if PrintSide(False, 'outputs') and PrintSide(True, 'microphones') then
    Result := 0
  else
    Result := 1;
  Ardune_DeInit;
end;

{ 'player.exe, level 35, muted no': the level of the process's first session, muted when every one
  of its sessions is. }
function DescribeApplication(ProcessId: Cardinal): string;
var
  Name: UnicodeString;
  Level: Cardinal;
  Mute: LongInt;
begin
  if ArduneApplicationName(ProcessId, Name) and
    (Ardune_GetApplicationVolumeLevel(ProcessId, Level) = 1) and
    (Ardune_GetApplicationMute(ProcessId, Mute) = 1) then
    Result := UTF8Encode(Name) + ', ' + Describe(Level, Mute <> 0)
  else
    Result := 'unreadable (' + Hex(Cardinal(Ardune_GetLastResult)) + ')';
end;

{ Every program with a sound session on the default output, by its process id. Where the audio
  system offers no sessions (Wine), the list cannot be made: 0x80004001. }
function PrintApplications: LongInt;
var
  ProcessIds: TArduneProcessIds;
  Index: Integer;
begin
  if Ardune_Init <> 1 then
    Exit(Fail('cannot start the audio library'));
  if ArduneListApplications(ProcessIds) then
  begin
    WriteLn('applications: ', Length(ProcessIds));
    for Index := 0 to High(ProcessIds) do
      WriteLn('  ', ProcessIds[Index], ': ', DescribeApplication(ProcessIds[Index]));
    Result := 0;
  end
  else
    Result := Fail('cannot list the applications (' + Hex(Cardinal(Ardune_GetLastResult)) + ')');
  Ardune_DeInit;
end;

function UseLibrary(Window: HWND; Seconds: Cardinal): LongInt;
var
  Text: string;
begin
  if not DescribeState(Text) then
    Exit(Fail('no default output device'));
  WriteLn(Text);
  if not FlipMuteAndBack then
    Exit(Fail('the audio device refused the mute change'));
  WriteLn('output: ', NameOf(False));
  WriteLn('microphone: ', DescribeMicrophone);
  if Ardune_Register(Pointer(Window), VolumeMessage) <> 1 then
    Exit(Fail('cannot register for volume changes'));
  { Also without a microphone: its messages start once one is there. }
  if Ardune_RegisterMicrophone(Pointer(Window), MicrophoneMessage) <> 1 then
    Exit(Fail('cannot register for the microphone''s changes'));
  SetTimer(Window, StopTimer, Seconds * 1000, nil);
  WriteLn('listening for ', Seconds, ' seconds');
  ListenUntilTimer(Window);
  WriteLn('done');
  Result := 0;
end;

function Run(Seconds: Cardinal): LongInt;
var
  Window: HWND;
begin
  Window := CreateMessageOnlyWindow;
  if Window = 0 then
    Exit(Fail('cannot create the message window'));
  if Ardune_InitEx(Pointer(Window), DefaultDeviceMessage, 0) <> 1 then
    Result := Fail('cannot start the audio library')
  else
  begin
    Result := UseLibrary(Window, Seconds);
    { Also removes every registration: nothing is posted to the window after this. }
    Ardune_DeInit;
  end;
  DestroyWindow(Window);
end;

var
  Seconds: Cardinal;
  Error: Integer;
begin
  Seconds := 5;
  if (ParamCount = 1) and (ParamStr(1) = '--devices') then
    Halt(PrintDevices);
  if (ParamCount = 1) and (ParamStr(1) = '--apps') then
    Halt(PrintApplications);
  if ParamCount >= 1 then
  begin
    Val(ParamStr(1), Seconds, Error);
    if (Error <> 0) or (Seconds < 1) or (Seconds > 3600) then
    begin
      WriteLn(ErrOutput, 'usage: ArduneExample [SECONDS], 1 to 3600, ArduneExample --devices or ',
        'ArduneExample --apps');
      Halt(2);
    end;
  end;
  Halt(Run(Seconds));
end.

// Ardune.dll for C#: the 23 exports as P/Invoke declarations. Every export is cdecl, so every
// declaration says CallingConvention.Cdecl (the default, StdCall, would unbalance the stack on
// x86). The window is IntPtr, pointer-sized on x86 and x64; every other argument is 32 bits. The
// device's name is UTF-16: its StringBuilder needs CharSet.Unicode (the default, Ansi, would hand
// the DLL a buffer of bytes).
// An x86 process needs the x86 Ardune.dll, an x64 process the x64 one: build for the one you ship.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace ArduneExample
{
    public static class Ardune
    {
        private const string Dll = "Ardune.dll";

        // Ardune_Unregister with this message identifier removes every registration of every
        // window (ARDUNE_ALL_MESSAGES in Ardune.h).
        public const uint AllMessages = 0xFFFFFFFF;

        // Room for every device name that Windows shows, with its NUL (ARDUNE_DEVICE_NAME_CAPACITY).
        public const int DeviceNameCapacity = 256;

        // Two of the reasons that Ardune_GetLastResult gives (the ARDUNE_E_ codes of Ardune.h);
        // any other failure is the audio system's own HRESULT.
        public const int NotInitialised = unchecked((int)0x8004A001);
        public const int BufferTooSmall = unchecked((int)0x8007007A);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_Init();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_InitEx(IntPtr targetWindow, uint defaultDeviceMessage,
                                               uint reservedMessage);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Ardune_DeInit();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetMute(out int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetMute(int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetVolumeLevel(out uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetVolumeLevel(uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_VolumeLevelStepUp();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_VolumeLevelStepDown();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_Register(IntPtr window, uint messageId);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_Unregister(IntPtr window, uint messageId);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_DeviceChanged();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_OnDefaultDeviceChanged();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_OnDeviceRemoved();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetMicrophoneMute(out int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetMicrophoneMute(int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetMicrophoneVolumeLevel(out uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetMicrophoneVolumeLevel(uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_RegisterMicrophone(IntPtr window, uint messageId);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_UnregisterMicrophone(IntPtr window, uint messageId);

        // name: a StringBuilder of DeviceNameCapacity; capacity: its Capacity.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetDeviceName(int microphone, StringBuilder name,
                                                      uint capacity);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetLastResult();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetVersion();

        // The friendly name of the default output (microphone false) or microphone, or null.
        public static string DeviceName(bool microphone)
        {
            var name = new StringBuilder(DeviceNameCapacity);
            return Ardune_GetDeviceName(microphone ? 1 : 0, name, (uint)name.Capacity) == 1
                       ? name.ToString()
                       : null;
        }

        // The volume message's WPARAM: the level in its low word, the mute flag in its high word.
        public static uint LevelOf(IntPtr wParam)
        {
            return (uint)(wParam.ToInt64() & 0xFFFF);
        }

        public static bool MutedOf(IntPtr wParam)
        {
            return ((wParam.ToInt64() >> 16) & 0xFFFF) != 0;
        }
    }
}

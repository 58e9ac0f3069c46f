// Ardune.dll for C#: the 14 exports as P/Invoke declarations. Every export is cdecl, so every
// declaration says CallingConvention.Cdecl (the default, StdCall, would unbalance the stack on
// x86). The window is IntPtr, pointer-sized on x86 and x64; every other argument is 32 bits.
// An x86 process needs the x86 Ardune.dll, an x64 process the x64 one: build for the one you ship.
using System;
using System.Runtime.InteropServices;

namespace ArduneExample
{
    public static class Ardune
    {
        private const string Dll = "Ardune.dll";

        // Ardune_Unregister with this message identifier removes every registration of every
        // window (ARDUNE_ALL_MESSAGES in Ardune.h).
        public const uint AllMessages = 0xFFFFFFFF;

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

// Ardune.dll for C#: the 42 exports as P/Invoke declarations. Every export is cdecl, so every
// declaration says CallingConvention.Cdecl (the default, StdCall, would unbalance the stack on
// x86). The window is IntPtr, pointer-sized on x86 and x64; every other argument is 32 bits. The
// device's name and id are UTF-16: a StringBuilder or string for them needs CharSet.Unicode (the
// default, Ansi, would hand the DLL bytes). A device's id goes in as a string; the list of ids
// comes back in a char[], since a StringBuilder would end it at the first id's NUL. A process id is
// a uint, and the list of them comes back in a uint[] (an out uint would be room for one).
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

        // Room for every device id that Windows makes, with its NUL (ARDUNE_DEVICE_ID_CAPACITY).
        public const int DeviceIdCapacity = 128;

        // The device-changes message (Ardune_RegisterDeviceChanges): what happened, in WPARAM ...
        public const uint DeviceAdded = 1;
        public const uint DeviceRemoved = 2;
        public const uint DefaultDeviceChanged = 3;
        public const uint DeviceRenamed = 4;
        // ... and the side, in LPARAM: 0 the outputs, 1 the microphones.
        public const int SideMicrophone = 1;

        // The applications' list message (Ardune_RegisterApplications): in WPARAM, an application
        // went or came, or, after a switch of the default output, every one may have changed (list
        // them again); in LPARAM, the process id.
        public const uint ApplicationRemoved = 0;
        public const uint ApplicationAdded = 1;
        public const uint ApplicationsChanged = 2;

        // Two of the reasons that Ardune_GetLastResult gives (the ARDUNE_E_ codes of Ardune.h);
        // any other failure is the audio system's own HRESULT.
        public const int NotInitialised = unchecked((int)0x8004A001);
        public const int BufferTooSmall = unchecked((int)0x8007007A);
        // A device that is known but not active now: disabled, unplugged or not present.
        public const int DeviceNotActive = unchecked((int)0x88890004);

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

        // Every device by its id, whatever the defaults are (see ListDevices and DefaultDeviceId).
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetDefaultDeviceId(int microphone, StringBuilder id,
                                                           uint capacity);

        // ids: a char[] of capacity characters, or null with a capacity of 0 to ask for the size;
        // needed is written also when the list does not fit, and left as it was on any other 0.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_ListDevices(int microphone, [Out] char[] ids, uint capacity,
                                                    ref uint needed);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetDeviceNameById(string id, StringBuilder name,
                                                          uint capacity);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetDeviceMute(string id, out int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_SetDeviceMute(string id, int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetDeviceVolumeLevel(string id, out uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_SetDeviceVolumeLevel(string id, uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_RegisterDevice(string id, IntPtr window, uint message);

        // id may be null with AllMessages: every device's list is emptied.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_UnregisterDevice(string id, IntPtr window, uint message);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_RegisterDeviceChanges(IntPtr window, uint message);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_UnregisterDeviceChanges(IntPtr window, uint message);

        // Every application, by its process id: a program with a sound session on the default
        // output (see ListApplications and ApplicationName).
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetApplicationMute(uint processId, out int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
        public static extern int Ardune_GetApplicationName(uint processId, StringBuilder name,
                                                           uint capacity);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_GetApplicationVolumeLevel(uint processId, out uint level);

        // processIds: a uint[] of capacity ids, or null with a capacity of 0 to ask for the number;
        // count is written also when they do not fit, and left as it was on any other 0.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_ListApplications([Out] uint[] processIds, uint capacity,
                                                         ref uint count);

        // Either message may be 0, and is then not posted.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_RegisterApplications(IntPtr window, uint volumeMessage,
                                                             uint listMessage);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetApplicationMute(uint processId, int mute);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_SetApplicationVolumeLevel(uint processId, uint level);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Ardune_UnregisterApplications(IntPtr window, uint volumeMessage,
                                                               uint listMessage);

        // The friendly name of the default output (microphone false) or microphone, or null.
        public static string DeviceName(bool microphone)
        {
            var name = new StringBuilder(DeviceNameCapacity);
            return Ardune_GetDeviceName(microphone ? 1 : 0, name, (uint)name.Capacity) == 1
                       ? name.ToString()
                       : null;
        }

        // The ids of every active device of that side, or null. The first call asks for the size;
        // a device that comes meanwhile makes the list longer, and the call is made again with
        // the size it gave, as long as the list grows.
        public static string[] ListDevices(bool microphone)
        {
            char[] ids = null;
            for (;;)
            {
                uint capacity = ids == null ? 0u : (uint)ids.Length;
                uint needed = 0;
                if (Ardune_ListDevices(microphone ? 1 : 0, ids, capacity, ref needed) == 1)
                    return SplitIds(ids, Math.Min(needed, capacity));
                if (needed <= capacity)
                    return null;
                ids = new char[needed];
            }
        }

        // Each id ends with its NUL and the list with one more: "a\0b\0\0".
        private static string[] SplitIds(char[] ids, uint length)
        {
            string[] parts = new string(ids, 0, (int)length).Split('\0');
            Array.Resize(ref parts, Array.IndexOf(parts, string.Empty));
            return parts;
        }

        // The id of the default output (microphone false) or microphone, or null.
        public static string DefaultDeviceId(bool microphone)
        {
            var id = new StringBuilder(DeviceIdCapacity);
            return Ardune_GetDefaultDeviceId(microphone ? 1 : 0, id, (uint)id.Capacity) == 1
                       ? id.ToString()
                       : null;
        }

        // The friendly name of the device of that id, or null.
        public static string DeviceName(string id)
        {
            var name = new StringBuilder(DeviceNameCapacity);
            return Ardune_GetDeviceNameById(id, name, (uint)name.Capacity) == 1 ? name.ToString()
                                                                                : null;
        }

        // The process id of every application, in ascending order, or null. The first call asks for
        // the number; a program that starts to play meanwhile makes the list longer, and the call
        // is made again with room for the number it gave, as long as the list grows.
        public static uint[] ListApplications()
        {
            uint[] ids = null;
            for (;;)
            {
                uint capacity = ids == null ? 0u : (uint)ids.Length;
                uint count = 0;
                if (Ardune_ListApplications(ids, capacity, ref count) == 1)
                {
                    uint[] listed = new uint[Math.Min(count, capacity)];
                    if (listed.Length > 0)
                        Array.Copy(ids, listed, listed.Length);
                    return listed;
                }
                if (count <= capacity)
                    return null;
                ids = new uint[count];
            }
        }

        // The file name of the process's executable ("player.exe"), or null.
        public static string ApplicationName(uint processId)
        {
            var name = new StringBuilder(DeviceNameCapacity);
            return Ardune_GetApplicationName(processId, name, (uint)name.Capacity) == 1
                       ? name.ToString()
                       : null;
        }

        // The process id in the LPARAM of either message of applications: its low 32 bits.
        public static uint ProcessIdOf(IntPtr lParam)
        {
            return (uint)(lParam.ToInt64() & 0xFFFFFFFF);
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

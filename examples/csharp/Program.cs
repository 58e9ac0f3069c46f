// A console host of Ardune.dll: prints the level and mute state, flips the mute state and puts it
// back as it found it, prints the devices' names and the microphone's state, then listens on a
// message-only window for a few seconds, printing every volume message and answering every
// default-device message. Or lists every output and microphone by its id, or every application
// (every program with a sound session on the default output) by its process id.
//
//   ArduneExample.exe [SECONDS]
//   ArduneExample.exe --devices
//   ArduneExample.exe --apps
using System;
using System.ComponentModel;
using System.Runtime.InteropServices;

namespace ArduneExample
{
    public static class Program
    {
        private const uint WmApp = 0x8000;
        private const uint WmTimer = 0x0113;
        private const uint DefaultDeviceMessage = WmApp + 1;
        private const uint VolumeMessage = WmApp + 2;
        private const uint MicrophoneMessage = WmApp + 3;
        private static readonly IntPtr StopTimer = new IntPtr(1);

        [StructLayout(LayoutKind.Sequential)]
        private struct Msg
        {
            public IntPtr window;
            public uint message;
            public IntPtr wParam;
            public IntPtr lParam;
            public uint time;
            public int x;
            public int y;
        }

        [DllImport("user32.dll")]
        private static extern int GetMessageW(out Msg message, IntPtr window, uint first,
                                              uint last);

        [DllImport("user32.dll")]
        private static extern IntPtr DispatchMessageW(ref Msg message);

        [DllImport("user32.dll")]
        private static extern IntPtr SetTimer(IntPtr window, IntPtr id, uint milliseconds,
                                              IntPtr callback);

        public static int Main(string[] arguments)
        {
            uint seconds = 5;
            bool listingDevices = arguments.Length == 1 && arguments[0] == "--devices";
            bool listingApplications = arguments.Length == 1 && arguments[0] == "--apps";
            bool listing = listingDevices || listingApplications;
            if (arguments.Length > 1 || (arguments.Length == 1 && !listing &&
                (!uint.TryParse(arguments[0], out seconds) || seconds < 1 || seconds > 3600)))
            {
                Console.Error.WriteLine("usage: ArduneExample [SECONDS], 1 to 3600, ArduneExample " +
                                        "--devices or ArduneExample --apps");
                return 2;
            }
            try
            {
                if (listingDevices)
                    return PrintDevices();
                if (listingApplications)
                    return PrintApplications();
                using (var window = new MessageWindow(AnswerInWindowProcedure))
                    return Run(window, seconds);
            }
            catch (Win32Exception failure)
            {
                return Fail("cannot create the message window: " + failure.Message);
            }
            catch (BadImageFormatException)
            {
                return Fail("Ardune.dll is not the " + (Environment.Is64BitProcess ? "x64" : "x86") +
                            " DLL that this " + (Environment.Is64BitProcess ? "64" : "32") +
                            "-bit process needs");
            }
            catch (DllNotFoundException)
            {
                return Fail("Ardune.dll is not beside the program");
            }
        }

        private static int Run(MessageWindow window, uint seconds)
        {
            if (Ardune.Ardune_InitEx(window.Handle, DefaultDeviceMessage, 0) != 1)
                return Fail("cannot start the audio library");
            try
            {
                return UseLibrary(window, seconds);
            }
            finally
            {
                // Also removes every registration: nothing is posted to the window after this.
                Ardune.Ardune_DeInit();
            }
        }

        private static int UseLibrary(MessageWindow window, uint seconds)
        {
            string state = DescribeState();
            if (state == null)
                return Fail("no default output device");
            Console.WriteLine(state);
            if (!FlipMuteAndBack())
                return Fail("the audio device refused the mute change");
            Console.WriteLine("output: " + Ardune.DeviceName(false));
            Console.WriteLine("microphone: " + DescribeMicrophone());
            if (Ardune.Ardune_Register(window.Handle, VolumeMessage) != 1)
                return Fail("cannot register for volume changes");
            // Also without a microphone: its messages start once one is there.
            if (Ardune.Ardune_RegisterMicrophone(window.Handle, MicrophoneMessage) != 1)
                return Fail("cannot register for the microphone's changes");
            if (SetTimer(window.Handle, StopTimer, seconds * 1000, IntPtr.Zero) == IntPtr.Zero)
                return Fail("cannot start the timer");
            Console.WriteLine("listening for {0} seconds", seconds);
            RunMessageLoop(window);
            Console.WriteLine("done");
            return 0;
        }

        // Posted messages for a window reach its window procedure through DispatchMessage; the
        // loop ends at the timer, or on GetMessage's -1. A handler's exception, which the window
        // procedure kept from Windows, is thrown again here.
        private static void RunMessageLoop(MessageWindow window)
        {
            Msg message;
            while (GetMessageW(out message, IntPtr.Zero, 0, 0) > 0)
            {
                if (message.message == WmTimer && message.wParam == StopTimer)
                    return;
                DispatchMessageW(ref message);
                if (window.HandlerFailure != null)
                    throw new InvalidOperationException("a message handler failed",
                                                        window.HandlerFailure);
            }
        }

        private static bool AnswerInWindowProcedure(uint message, IntPtr wParam)
        {
            if (message == VolumeMessage)
            {
                Console.WriteLine("volume changed; level {0}, muted {1}", Ardune.LevelOf(wParam),
                                  Ardune.MutedOf(wParam) ? "yes" : "no");
                return true;
            }
            if (message == MicrophoneMessage)
            {
                Console.WriteLine("microphone changed; level {0}, muted {1}",
                                  Ardune.LevelOf(wParam), Ardune.MutedOf(wParam) ? "yes" : "no");
                return true;
            }
            if (message == DefaultDeviceMessage)
            {
                // On the window's own thread, as the library expects; it may wait up to 3 s.
                string state = Ardune.Ardune_OnDefaultDeviceChanged() == 1 ? DescribeState() : null;
                Console.WriteLine("default device changed; " + (state ?? "not taken over"));
                return true;
            }
            return false;
        }

        private static string DescribeState()
        {
            uint level;
            int mute;
            if (Ardune.Ardune_GetVolumeLevel(out level) != 1 || Ardune.Ardune_GetMute(out mute) != 1)
                return null;
            return string.Format("level {0}, muted {1}", level, mute != 0 ? "yes" : "no");
        }

        // Sets the mute state and reads it back: true when the device took the change.
        private static bool ChangeMute(int mute)
        {
            int after;
            if (Ardune.Ardune_SetMute(mute) != 1 || Ardune.Ardune_GetMute(out after) != 1 ||
                after != mute)
                return false;
            Console.WriteLine("mute toggled; " + DescribeState());
            return true;
        }

        // Flips the mute state and puts it back. A change that failed halfway must not leave the
        // user's machine muted: the state found is put back in any case.
        private static bool FlipMuteAndBack()
        {
            int found;
            if (Ardune.Ardune_GetMute(out found) != 1)
                return false;
            found = found != 0 ? 1 : 0;
            try
            {
                return ChangeMute(1 - found) && ChangeMute(found);
            }
            finally
            {
                int now;
                if (Ardune.Ardune_GetMute(out now) != 1 || (now != 0 ? 1 : 0) != found)
                    Ardune.Ardune_SetMute(found);
            }
        }

        // Read only: the example leaves the microphone as it found it. A machine without one still
        // runs the example, which then says why there is none.
        private static string DescribeMicrophone()
        {
            uint level;
            int mute;
            if (Ardune.Ardune_GetMicrophoneVolumeLevel(out level) != 1 ||
                Ardune.Ardune_GetMicrophoneMute(out mute) != 1)
                return string.Format("none (0x{0:X8})", Ardune.Ardune_GetLastResult());
            return string.Format("{0}, level {1}, muted {2}", Ardune.DeviceName(true), level,
                                 mute != 0 ? "yes" : "no");
        }

        // Every output and microphone by its id, the defaults marked: the ids that a host keeps in
        // its settings to reach the same device at its next start.
        private static int PrintDevices()
        {
            if (Ardune.Ardune_Init() != 1)
                return Fail("cannot start the audio library");
            try
            {
                foreach (bool microphone in new[] { false, true })
                {
                    string side = microphone ? "microphones" : "outputs";
                    string[] ids = Ardune.ListDevices(microphone);
                    if (ids == null)
                        return Fail(string.Format("cannot list the {0} (0x{1:X8})", side,
                                                  Ardune.Ardune_GetLastResult()));
                    string defaultId = Ardune.DefaultDeviceId(microphone);
                    Console.WriteLine("{0}: {1}", side, ids.Length);
                    foreach (string id in ids)
                        Console.WriteLine("  {0}{1}: {2}", id, id == defaultId ? " (default)" : "",
                                          DescribeDevice(id));
                }
                return 0;
            }
            finally
            {
                Ardune.Ardune_DeInit();
            }
        }

        // The device of that id, whatever the defaults: "Speakers (...), level 35, muted no".
        private static string DescribeDevice(string id)
        {
            uint level;
            int mute;
            string name = Ardune.DeviceName(id);
            if (name == null || Ardune.Ardune_GetDeviceVolumeLevel(id, out level) != 1 ||
                Ardune.Ardune_GetDeviceMute(id, out mute) != 1)
                return string.Format("unreadable (0x{0:X8})", Ardune.Ardune_GetLastResult());
            return string.Format("{0}, level {1}, muted {2}", name, level, mute != 0 ? "yes" : "no");
        }

        // Every program with a sound session on the default output, by its process id. Where the
        // audio system offers no sessions (Wine), the list cannot be made: 0x80004001.
        private static int PrintApplications()
        {
            if (Ardune.Ardune_Init() != 1)
                return Fail("cannot start the audio library");
            try
            {
                uint[] ids = Ardune.ListApplications();
                if (ids == null)
                    return Fail(string.Format("cannot list the applications (0x{0:X8})",
                                              Ardune.Ardune_GetLastResult()));
                Console.WriteLine("applications: {0}", ids.Length);
                foreach (uint id in ids)
                    Console.WriteLine("  {0}: {1}", id, DescribeApplication(id));
                return 0;
            }
            finally
            {
                Ardune.Ardune_DeInit();
            }
        }

        // "player.exe, level 35, muted no": the level of the process's first session, muted when
        // every one of its sessions is.
        private static string DescribeApplication(uint processId)
        {
            uint level;
            int mute;
            string name = Ardune.ApplicationName(processId);
            if (name == null || Ardune.Ardune_GetApplicationVolumeLevel(processId, out level) != 1 ||
                Ardune.Ardune_GetApplicationMute(processId, out mute) != 1)
                return string.Format("unreadable (0x{0:X8})", Ardune.Ardune_GetLastResult());
            return string.Format("{0}, level {1}, muted {2}", name, level, mute != 0 ? "yes" : "no");
        }

        private static int Fail(string reason)
        {
            Console.Error.WriteLine("ArduneExample: " + reason);
            return 1;
        }
    }
}

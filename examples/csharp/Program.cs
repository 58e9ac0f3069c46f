// A console host of Ardune.dll: prints the level and mute state, toggles the mute state twice,
// then listens on a message-only window for a few seconds, printing every volume message and
// answering every default-device message.
//
//   ArduneExample.exe [SECONDS]
using System;
using System.Runtime.InteropServices;

namespace ArduneExample
{
    public static class Program
    {
        private const uint WmApp = 0x8000;
        private const uint WmTimer = 0x0113;
        private const uint DefaultDeviceMessage = WmApp + 1;
        private const uint VolumeMessage = WmApp + 2;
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
            uint seconds = arguments.Length > 0 ? uint.Parse(arguments[0]) : 5;
            using (var window = new MessageWindow(AnswerInWindowProcedure))
            {
                if (window.Handle == IntPtr.Zero)
                    return Fail("cannot create the message window");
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
        }

        private static int UseLibrary(MessageWindow window, uint seconds)
        {
            string state = DescribeState();
            if (state == null)
                return Fail("no default output device");
            Console.WriteLine(state);
            if (!ToggleMute() || !ToggleMute())
                return Fail("the audio device refused the mute change");
            if (Ardune.Ardune_Register(window.Handle, VolumeMessage) != 1)
                return Fail("cannot register for volume changes");
            SetTimer(window.Handle, StopTimer, seconds * 1000, IntPtr.Zero);
            Console.WriteLine("listening for {0} seconds", seconds);
            RunMessageLoop();
            Console.WriteLine("done");
            return 0;
        }

        // Posted messages for a window reach its window procedure through DispatchMessage; the
        // loop ends at the timer.
        private static void RunMessageLoop()
        {
            Msg message;
            while (GetMessageW(out message, IntPtr.Zero, 0, 0) > 0)
            {
                if (message.message == WmTimer && message.wParam == StopTimer)
                    return;
                DispatchMessageW(ref message);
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

        private static bool ToggleMute()
        {
            int before;
            if (Ardune.Ardune_GetMute(out before) != 1 || Ardune.Ardune_SetMute(before != 0 ? 0 : 1) != 1)
                return false;
            int after;
            if (Ardune.Ardune_GetMute(out after) != 1 || after == before)
                return false;
            Console.WriteLine("mute toggled; " + DescribeState());
            return true;
        }

        private static int Fail(string reason)
        {
            Console.Error.WriteLine("ArduneExample: " + reason);
            return 1;
        }
    }
}

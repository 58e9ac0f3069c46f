// A message-only window made with P/Invoke (parent HWND_MESSAGE): invisible, needs no display,
// receives the messages that the library posts. Works on .NET Framework and on .NET without
// Windows Forms. Its class is registered with it and unregistered after it; a failure to make
// either throws a Win32Exception with Windows' own error.
using System;
using System.ComponentModel;
using System.Runtime.InteropServices;

namespace ArduneExample
{
    public sealed class MessageWindow : IDisposable
    {
        private static readonly IntPtr HwndMessage = new IntPtr(-3);
        private const string ClassName = "ArduneCSharpExample";

        private delegate IntPtr WindowProcedure(IntPtr window, uint message, IntPtr wParam,
                                                IntPtr lParam);

        [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
        private struct WindowClass
        {
            public uint style;
            public IntPtr windowProcedure;
            public int classExtra;
            public int windowExtra;
            public IntPtr instance;
            public IntPtr icon;
            public IntPtr cursor;
            public IntPtr background;
            public string menuName;
            public string className;
        }

        [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern ushort RegisterClassW(ref WindowClass windowClass);

        [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern IntPtr CreateWindowExW(uint extendedStyle, string className,
                                                     string windowName, uint style, int x, int y,
                                                     int width, int height, IntPtr parent,
                                                     IntPtr menu, IntPtr instance, IntPtr param);

        [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern bool UnregisterClassW(string className, IntPtr instance);

        [DllImport("user32.dll")]
        private static extern bool DestroyWindow(IntPtr window);

        [DllImport("user32.dll")]
        private static extern IntPtr DefWindowProcW(IntPtr window, uint message, IntPtr wParam,
                                                    IntPtr lParam);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
        private static extern IntPtr GetModuleHandleW(string moduleName);

        // Held by the object: a delegate that the collector took would crash the next message.
        private readonly WindowProcedure procedure;
        private readonly Func<uint, IntPtr, bool> handler;
        private readonly IntPtr instance;
        private bool classRegistered;

        public IntPtr Handle { get; private set; }

        // The first exception that a handler threw, kept for the message loop to rethrow: an
        // exception must not cross the window procedure into Windows' own code.
        public Exception HandlerFailure { get; private set; }

        // handler is called on this thread for every message; true when it handled it.
        public MessageWindow(Func<uint, IntPtr, bool> handler)
        {
            this.handler = handler;
            procedure = Dispatch;
            instance = GetModuleHandleW(null);
            var windowClass = new WindowClass
            {
                windowProcedure = Marshal.GetFunctionPointerForDelegate(procedure),
                instance = instance,
                className = ClassName,
            };
            if (RegisterClassW(ref windowClass) == 0)
                throw new Win32Exception(Marshal.GetLastWin32Error(), "RegisterClassW failed");
            classRegistered = true;
            Handle = CreateWindowExW(0, ClassName, "", 0, 0, 0, 0, 0, HwndMessage, IntPtr.Zero,
                                     instance, IntPtr.Zero);
            if (Handle == IntPtr.Zero)
            {
                int error = Marshal.GetLastWin32Error();
                Dispose();
                throw new Win32Exception(error, "CreateWindowExW failed");
            }
        }

        private IntPtr Dispatch(IntPtr window, uint message, IntPtr wParam, IntPtr lParam)
        {
            try
            {
                if (HandlerFailure == null && handler(message, wParam))
                    return IntPtr.Zero;
            }
            catch (Exception failure)
            {
                HandlerFailure = failure;
                return IntPtr.Zero;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        }

        public void Dispose()
        {
            if (Handle != IntPtr.Zero)
            {
                DestroyWindow(Handle);
                Handle = IntPtr.Zero;
            }
            if (classRegistered)
            {
                UnregisterClassW(ClassName, instance);
                classRegistered = false;
            }
        }
    }
}

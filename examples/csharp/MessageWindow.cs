// A message-only window made with P/Invoke (parent HWND_MESSAGE): invisible, needs no display,
// receives the messages that the library posts. Works on .NET Framework and on .NET without
// Windows Forms.
using System;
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

        public IntPtr Handle { get; private set; }

        // handler is called on this thread for every message; true when it handled it.
        public MessageWindow(Func<uint, IntPtr, bool> handler)
        {
            this.handler = handler;
            procedure = Dispatch;
            var windowClass = new WindowClass
            {
                windowProcedure = Marshal.GetFunctionPointerForDelegate(procedure),
                instance = GetModuleHandleW(null),
                className = ClassName,
            };
            RegisterClassW(ref windowClass);
            Handle = CreateWindowExW(0, ClassName, "", 0, 0, 0, 0, 0, HwndMessage, IntPtr.Zero,
                                     windowClass.instance, IntPtr.Zero);
        }

        private IntPtr Dispatch(IntPtr window, uint message, IntPtr wParam, IntPtr lParam)
        {
            return handler(message, wParam) ? IntPtr.Zero
                                            : DefWindowProcW(window, message, wParam, lParam);
        }

        public void Dispose()
        {
            if (Handle != IntPtr.Zero)
            {
                DestroyWindow(Handle);
                Handle = IntPtr.Zero;
            }
        }
    }
}

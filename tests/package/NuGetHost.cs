// A .NET host of the NuGet package: compiled with the package's Ardune.cs alone, as a project that
// takes the package compiles it, so that a declaration or wrapper of it that a host cannot call
// as the README shows fails to build. The package check only compiles it: there is no .NET
// runtime here that loads a Windows DLL.
using System;
using ArduneInterop;

internal static class NuGetHost
{
    private static int Main()
    {
        if (Ardune.Ardune_GetVersion() < 0x000200 || Ardune.Ardune_Init() == 0)
            return 1;
        uint level;
        int muted;
        if (Ardune.Ardune_GetVolumeLevel(out level) == 1 && Ardune.Ardune_GetMute(out muted) == 1)
            Console.WriteLine("level {0}, muted {1}", level, muted != 0 ? "yes" : "no");
        else
            Console.WriteLine("no output: 0x{0:X8}", Ardune.Ardune_GetLastResult());
        Console.WriteLine("output: {0}", Ardune.DeviceName(false) ?? "(none)");
        foreach (string id in Ardune.ListDevices(true) ?? new string[0])
            Console.WriteLine("microphone {0}: {1}", id, Ardune.DeviceName(id));
        foreach (uint processId in Ardune.ListApplications() ?? new uint[0])
            Console.WriteLine("{0} {1}", processId, Ardune.ApplicationName(processId));
        Ardune.Ardune_DeInit();
        return 0;
    }
}

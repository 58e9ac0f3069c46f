#!/usr/bin/env python3
"""check-nuget.py against broken copies of an installed package: each case makes one fault in a
scratch copy of it (its props, targets or the nuspec inside its .nupkg), and the check must name
it. The unbroken copy must pass. Run by check-nuget.sh on the package it installed.

    python3 tests/package/check-nuget-test.py INSTALLED VERSION PROJECT_URL CHANGELOG
"""

import importlib.machinery
import pathlib
import shutil
import sys
import tempfile
import types
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
loader = importlib.machinery.SourceFileLoader("check_nuget", str(HERE / "check-nuget.py"))
checker = types.ModuleType(loader.name)
loader.exec_module(checker)

NATIVE = "build/native/Ardune.targets"
PROPS = "build/native/Ardune.props"
DOTNET = "build/Ardune.targets"
NUSPEC = "Ardune.nuspec"  # inside the .nupkg

# Each case: what it breaks, the file, the text replaced (it must occur), its replacement, and a
# piece of the fault that the check must print.
CASES = [
    ("Win32 given the x64 files", NATIVE, "'$(Platform)' == 'Win32'\">x86<",
     "'$(Platform)' == 'Win32'\">x64<",
     "a C++ project for Win32 (library) takes build/native/lib/x64/Ardune.lib, whose machine is "
     "0x8664"),
    ("a library path that is no file", NATIVE, "lib\\$(ArduneArchitecture)\\Ardune.lib",
     "lib\\$(ArduneArchitecture)\\Ardune.dll.lib", "which is not a file of the package"),
    ("another platform not stopped", NATIVE,
     "BeforeTargets=\"PrepareForBuild\" Condition=\"'$(ArduneArchitecture)' == ''\"",
     "BeforeTargets=\"PrepareForBuild\" Condition=\"'$(ArduneArchitecture)' == 'none'\"",
     "a C++ project for ARM64 is not stopped"),
    ("the DLL not copied", NATIVE, "<Copy SourceFiles=\"@(ArduneRuntimeLibrary)\"",
     "<Copy SourceFiles=\"@(ArduneRuntimeLibraries)\"", "takes 0 runtime paths"),
    ("the include folder misnamed", PROPS, "$(MSBuildThisFileDirectory)include;",
     "$(MSBuildThisFileDirectory)includes;", "has no Ardune.h in its include folder"),
    ("a malformed file", PROPS, "</ItemDefinitionGroup>", "</ItemDefinitions>",
     "the props and targets: mismatched tag"),
    ("a condition this reading cannot follow", NATIVE, "'$(Platform)' == 'x64'",
     "$(Platform.StartsWith('x'))", "the props and targets: a condition"),
    (".NET: copied beside a program with a runtime identifier", DOTNET,
     "<PropertyGroup Condition=\"'$(RuntimeIdentifier)' == ''\">", "<PropertyGroup>",
     "'RuntimeIdentifier': 'win-x64'} copies"),
    (".NET: x64 given the x86 DLL", DOTNET, "'$(PlatformTarget)' == 'x64'\">x64<",
     "'$(PlatformTarget)' == 'x64'\">x86<", "whose machine is 0x14C, not 0x8664"),
    ("the nuspec: another version", NUSPEC, "<version>@VERSION@</version>",
     "<version>@VERSION@.1</version>", "the nuspec's version is"),
    ("the nuspec: no licence", NUSPEC, "<license type=\"expression\">MIT</license>", "",
     "the nuspec has no <license"),
    ("the nuspec: contentFiles not compiled", NUSPEC, "buildAction=\"Compile\"",
     "buildAction=\"None\"", "the nuspec's contentFiles do not compile cs/any/*.cs"),
    ("the nuspec: the release notes of another section", NUSPEC, "<releaseNotes>",
     "<releaseNotes>An older release.\n", "the nuspec's release notes are not the changelog's"),
    ("the nuspec: another project URL", NUSPEC, "<projectUrl>@URL@</projectUrl>",
     "<projectUrl>@URL@/other</projectUrl>", "the nuspec's projectUrl is"),
]


def replace_in_nuspec(package, old, new):
    nupkg = next(package.glob("*.nupkg"))
    with zipfile.ZipFile(nupkg) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    text = dict((info.filename, data) for info, data in entries)[NUSPEC].decode("utf-8")
    if old not in text:
        raise AssertionError("the text to break is no longer in the nuspec: %r" % old)
    with zipfile.ZipFile(nupkg, "w") as rewritten:
        for info, data in entries:
            rewritten.writestr(info, text.replace(old, new, 1).encode("utf-8")
                               if info.filename == NUSPEC else data)


def replace_in_file(package, path, old, new):
    target = package / path
    text = target.read_text()
    if old not in text:
        raise AssertionError("the text to break is no longer in %s: %r" % (path, old))
    target.write_text(text.replace(old, new, 1))


def faults_of(package, arguments):
    try:
        faults = checker.nuspec_faults(package, *arguments)
    except (ValueError, checker.ElementTree.ParseError) as failure:
        faults = ["the nuspec: %s" % failure]
    return faults + checker.msbuild_faults(package)


def main(arguments):
    if len(arguments) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    installed, checked = pathlib.Path(arguments[0]), arguments[1:]
    values = {"@VERSION@": arguments[1], "@URL@": arguments[2]}
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="ardune-check-nuget.") as scratch:
        package = pathlib.Path(scratch) / "package"
        shutil.copytree(installed, package)
        baseline = faults_of(package, checked)
        if baseline:
            print("FAIL: the unbroken package: %s" % baseline)
            failed += 1
        else:
            passed += 1
        for description, path, old, new, expected in CASES:
            shutil.rmtree(package)
            shutil.copytree(installed, package)
            for token, value in values.items():
                old, new = old.replace(token, value), new.replace(token, value)
            try:
                if path == NUSPEC:
                    replace_in_nuspec(package, old, new)
                else:
                    replace_in_file(package, path, old, new)
            except AssertionError as error:
                print("FAIL: %s: %s" % (description, error))
                failed += 1
                continue
            faults = faults_of(package, checked)
            if any(expected in fault for fault in faults):
                passed += 1
            else:
                print("FAIL: %s: expected a fault with %r, got %s" % (description, expected,
                                                                       faults))
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

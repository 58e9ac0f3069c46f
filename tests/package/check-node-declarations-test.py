#!/usr/bin/env python3
"""The Node binding's declaration check against broken copies of the binding: each case makes one
fault in a scratch copy, and the check must name it. The unbroken copy must pass.

    python3 tests/package/check-node-declarations-test.py
"""

import pathlib
import runpy
import shutil
import sys
import tempfile
import types

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]

checker = types.SimpleNamespace(**runpy.run_path(str(HERE / "check-node-declarations.py")))

NATIVE = checker.NATIVE
INDEX = checker.INDEX
FILES = ["include/Ardune.h", NATIVE, INDEX]

# (what is broken, file, text replaced, replacement, a word the fault names)
CASES = [
    ("an argument left out", NATIVE, "uint32_t defaultDeviceMessage, uint32_t reserved",
     "uint32_t defaultDeviceMessage", "Ardune_InitEx: 2 arguments"),
    ("a window passed in 32 bits, cut short on x64", NATIVE,
     "int Ardune_Register(intptr_t window", "int Ardune_Register(uint32_t window",
     "Ardune_Register: argument 1"),
    ("a level read into no place", NATIVE, "Ardune_GetVolumeLevel(_Out_ uint32_t *level)",
     "Ardune_GetVolumeLevel(uint32_t level)", "Ardune_GetVolumeLevel: argument 1"),
    ("an id passed as a number", NATIVE, "Ardune_GetDeviceMute(str16 id",
     "Ardune_GetDeviceMute(int id", "Ardune_GetDeviceMute: argument 1"),
    ("an export missing", NATIVE, "    'int Ardune_OnDeviceRemoved()',\n", "",
     "Ardune_OnDeviceRemoved is missing"),
    ("the wrong convention on x86", NATIVE, "'__cdecl', ARDUNE_EXPORTS",
     "'__stdcall', ARDUNE_EXPORTS", "not declared __cdecl"),
    ("a level from the low byte only", INDEX, "level: wParam & 0xffff", "level: wParam & 0xff",
     "volumeState"),
    ("the mute flag from bit 15", INDEX, "((wParam >>> 16) & 0xffff)", "((wParam >>> 15) & 1)",
     "volumeState"),
]


def copy_of_repository(scratch):
    for name in FILES:
        target = scratch / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / name, target)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        scratch = pathlib.Path(directory)
        copy_of_repository(scratch)
        _, faults = checker.check(scratch)
        if faults:
            failures.append("the unbroken copy has faults: %s" % faults)
        for what, name, old, new, named in CASES:
            copy_of_repository(scratch)
            path = scratch / name
            text = path.read_text()
            if old not in text:
                failures.append("%s: %r is not in %s any more" % (what, old, name))
                continue
            path.write_text(text.replace(old, new, 1))
            _, faults = checker.check(scratch)
            if not any(named in fault for fault in faults):
                failures.append("%s: no fault names %r (faults: %s)" % (what, named, faults))
    for failure in failures:
        print("FAIL: " + failure)
    print("%d passed, %d failed" % (len(CASES) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""make.py's choice of release notes and its C# binding, on small changelogs and sources of its
own. Run by tests/package/check-nuget.sh.

    python3 packaging/nuget/make-test.py
"""

import importlib.machinery
import pathlib
import sys
import tempfile
import types

HERE = pathlib.Path(__file__).resolve().parent
loader = importlib.machinery.SourceFileLoader("make", str(HERE / "make.py"))
make = types.ModuleType(loader.name)
loader.exec_module(make)

CHANGELOG = """# Changelog

## Unreleased

- not yet released

## 1.0.0-rc1 (2026-01-01)

- the candidate

## 1.0.0 (2026-01-02)

- the release

## 0.9.0

- the first
"""

# Each case: the version, and the notes that the changelog above gives it (None: a Failure).
NOTES_CASES = [
    ("1.0.0", "- the release"),      # not the pre-release above it, whose heading starts alike
    ("1.0.0-rc1", "- the candidate"),
    ("0.9.0", "- the first"),        # a heading with no date, the changelog's last section
    ("1.1.0", "- not yet released"),  # a version with no section yet
]

EXAMPLE = """using System;

namespace ArduneExample
{
    public static class Ardune
    {
    }
}
"""

# Each case: the example's source, and a piece of the binding made of it (None: a Failure).
BINDING_CASES = [
    (EXAMPLE, "namespace ArduneInterop\n{\n    internal static class Ardune\n"),
    (EXAMPLE.replace("namespace ArduneExample", "namespace Other"), None),
    (EXAMPLE + EXAMPLE, None),  # a change found twice is not made blindly
]


def outcome(function, *arguments):
    try:
        return function(*arguments)
    except make.Failure:
        return None


def main():
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="ardune-make-test.") as scratch:
        changelog = pathlib.Path(scratch) / "CHANGELOG.md"
        changelog.write_text(CHANGELOG)
        results = [("the notes of %s" % version, outcome(make.release_notes, changelog, version),
                    wanted, lambda got, wanted: got == wanted)
                   for version, wanted in NOTES_CASES]
        released = changelog.with_name("RELEASED.md")
        released.write_text(CHANGELOG.replace("## Unreleased\n\n- not yet released\n\n", ""))
        results.append(("the notes of a version without a section, nothing unreleased",
                        outcome(make.release_notes, released, "1.1.0"), None,
                        lambda got, wanted: got is None))
        for number, (source, wanted) in enumerate(BINDING_CASES, 1):
            example = pathlib.Path(scratch) / ("Example%d.cs" % number)
            binding = pathlib.Path(scratch) / ("Binding%d.cs" % number)
            example.write_text(source)
            made = outcome(lambda: make.make_binding(example, binding) or True)
            got = binding.read_text() if made else None
            results.append(("the binding, case %d" % number, got, wanted,
                            lambda got, wanted: got == wanted if wanted is None else
                            got is not None and wanted in got))
    for what, got, wanted, matches in results:
        if matches(got, wanted):
            passed += 1
        else:
            print("FAIL: %s: %r, expected %r" % (what, got, wanted))
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

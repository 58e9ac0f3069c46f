#!/usr/bin/env python3
"""Checks that the Node binding declares Ardune's exports as include/Ardune.h does, with the rules
of examples/check-declarations.py: every export once and none extra, cdecl, the header's result
and number of arguments, each argument of the same kind (intptr_t for a window, int or uint32_t
for a 32-bit integer, _Out_ int * or _Out_ uint32_t * for a pointer to one, str16 for an id that
the DLL reads, void * for a buffer); and that its volumeState takes the volume message apart as
the header says.

    python3 tests/package/check-node-declarations.py [ROOT]    ROOT: the repository (default:
                                                               this one)

Prints one line per fault and exits with 1 when there is any.
"""

import pathlib
import re
import runpy
import sys
import types

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The examples' check, whose kinds, header reader and comparisons this one shares.
checker = types.SimpleNamespace(**runpy.run_path(str(ROOT / "examples" / "check-declarations.py")))

NATIVE = "bindings/node/lib/native.js"
INDEX = "bindings/node/index.js"

# koffi's types as the binding writes them, with the parameter's name taken off.
KOFFI_KINDS = {"intptr_t": checker.WINDOW, "int": checker.INT32, "uint32_t": checker.INT32,
               "_Out_ int *": checker.OUT32, "_Out_ uint32_t *": checker.OUT32,
               "str16": checker.ID16, "void *": checker.POINTER, "void": checker.VOID}


def koffi_kind(parameter):
    type_text = re.fullmatch(r"(.*?)\s*\w+", parameter.strip()).group(1)
    return KOFFI_KINDS.get(re.sub(r"\s+", " ", type_text).strip(), "an unknown type: " + type_text)


def read_binding(root):
    """The declarations of ARDUNE_EXPORTS and the convention that the binding gives them all."""
    text = (root / NATIVE).read_text()
    table = re.search(r"const ARDUNE_EXPORTS = \[(.*?)\];", text, re.DOTALL)
    if table is None:
        return [], False
    cdecl = re.search(r"declareAll\([^;]*'__cdecl', ARDUNE_EXPORTS\)", text) is not None
    declarations = []
    for prototype in re.findall(r"'([^']*)'", table.group(1)):
        found = re.fullmatch(r"(\w+)\s+(\w+)\((.*)\)", prototype)
        if found is None:
            declarations.append(checker.Declaration(prototype, None, [], cdecl, "unreadable"))
            continue
        result, name, parameters = found.groups()
        arguments = [koffi_kind(each) for each in parameters.split(",")] if parameters else []
        declarations.append(checker.Declaration(name, KOFFI_KINDS.get(result), arguments, cdecl,
                                                "ARDUNE_EXPORTS"))
    return declarations, cdecl


def read_decoding(root):
    """volumeState's two expressions of wParam, in Python syntax."""
    text = (root / INDEX).read_text()
    found = re.search(r"function volumeState\(wParam\)\s*\{\s*return\s*\{\s*level:\s*(.*?),\s*"
                      r"muted:\s*(.*?)\s*\};", text, re.DOTALL)
    if found is None:
        return None, None
    as_python = [re.sub(r"\bwParam\b", "wparam", expression).replace(">>>", ">>")
                 .replace("!==", "!=").replace("===", "==") for expression in found.groups()]
    return as_python[0], as_python[1]


def check(root):
    header, _, _ = checker.read_header(root)
    declarations, cdecl = read_binding(root)
    faults = [] if cdecl else ["%s: ARDUNE_EXPORTS are not declared __cdecl" % NATIVE]
    faults += checker.declaration_faults(NATIVE, header, declarations)
    level, muted = read_decoding(root)
    faults += checker.decoding_faults("%s (volumeState)" % INDEX, level, muted)
    return len(declarations), faults


def main(arguments):
    root = pathlib.Path(arguments[0]) if arguments else ROOT
    count, faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print("%d faults in the Node binding's declarations" % len(faults))
        return 1
    print("the Node binding declares the %d exports as include/Ardune.h does, and decodes the "
          "volume message as it says" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

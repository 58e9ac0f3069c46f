#!/usr/bin/env python3
"""Checks that every example declares Ardune's exports as include/Ardune.h does.

    python3 examples/check-declarations.py [ROOT]     ROOT: the repository (default: this one)
    python3 examples/check-declarations.py [ROOT] --csharp FILE
        FILE: a C# binding made from the example's Ardune.cs, such as the NuGet package's copy
        (contentFiles/cs/any/Ardune.cs): its declarations, constants and decoding alone are
        checked against ROOT's header, as the example's are.

For each of the C#, Python, AutoHotkey and Pascal examples: no export missing and none extra, the
same number of arguments, each argument of the same kind (a pointer-sized window, a 32-bit
integer, a pointer to a 32-bit value, a buffer of UTF-16 code units, a buffer of 32-bit values
(the list of process ids, which a pointer to a single value would overrun), or a device's id, a
UTF-16 string that the DLL only reads, for which a buffer will also do), a 32-bit result (or none
for Ardune_DeInit), the cdecl convention said; names for ARDUNE_ALL_MESSAGES,
ARDUNE_DEVICE_NAME_CAPACITY and ARDUNE_DEVICE_ID_CAPACITY with the header's values, and the
header's value for every other of its constants that the example names (ARDUNE_DEVICE_ADDED as
ARDUNE_DEVICE_ADDED in Python, DeviceAdded in C#, ArduneDeviceAdded in AutoHotkey and Pascal).
The ordinals: the .def gives the first fourteen exports 1 to 14, the nine of 0.2.0 15 to 23, the
eleven of every device by its id 24 to 34 and the eight of every application 35 to 42, each later
group in the alphabetical order of its names, as the header says, and any export after them the next ordinals; and the
end-to-end host's table of exports has the .def's ordinals and the header's argument counts.
For those and for the C++ wrapper and the header's own macros: the volume message decoded as
documented, the level from the low word and the mute flag from the high word. And what can be
read of each language's own pitfalls: Python loads the DLL by a full path and gives every Win32
function it calls its types; C# builds for x86 or x64, checks RegisterClassW and
CreateWindowExW with their last error, keeps exceptions out of its window procedure and takes the
list of ids into a char[] (a StringBuilder would end it at the first id's NUL);
AutoHotkey's message handlers start with Critical; Pascal's message loop stops on -1.
Prints one line per fault and exits with 1 when there is any.
"""

import ast
import pathlib
import re
import sys

WINDOW = "a pointer-sized window"
INT32 = "a 32-bit integer"
OUT32 = "a pointer to a 32-bit value"
TEXT16 = "a buffer of UTF-16 code units"
# Room for capacity 32-bit values that the DLL writes: the list of process ids. C#'s uint[] is one;
# an out uint or AutoHotkey's "UInt*" is room for a single value, which a longer list overruns.
IDS32 = "a buffer of 32-bit values"
# A typed pointer that says nothing of how many values it points at (Python's POINTER(c_uint),
# Pascal's PCardinal): it passes for one value or for a buffer of them.
POINTER32 = "a pointer to 32-bit values"
# A device's id: the DLL reads it up to its NUL and writes nothing there. A buffer will do for it,
# but a string that the language marshals as read only (C#'s string, AutoHotkey's "WStr") will not
# do for a buffer.
ID16 = "a UTF-16 id, read only"
# AutoHotkey's "Ptr": pointer-sized, whatever it points at; it passes for a window or a buffer.
POINTER = "a pointer-sized value"
VOID = "nothing"

# The exports that hosts have called by ordinal since the first release: ordinals 1 to 14 in this
# (alphabetical) order, for good.
FIRST_EXPORTS = [
    "Ardune_DeInit", "Ardune_DeviceChanged", "Ardune_GetMute", "Ardune_GetVolumeLevel",
    "Ardune_Init", "Ardune_InitEx", "Ardune_OnDefaultDeviceChanged", "Ardune_OnDeviceRemoved",
    "Ardune_Register", "Ardune_SetMute", "Ardune_SetVolumeLevel", "Ardune_Unregister",
    "Ardune_VolumeLevelStepDown", "Ardune_VolumeLevelStepUp"]
# The groups added since, each taking the next ordinals in the alphabetical order of its names,
# for good too: 15 to 23 for the nine of 0.2.0, 24 to 34 for the eleven of every device by its id,
# 35 to 42 for the eight of every application.
# An export of none of them takes the next ordinals after them, again alphabetical.
LATER_GROUPS = [
    ["Ardune_GetDeviceName", "Ardune_GetLastResult", "Ardune_GetMicrophoneMute",
     "Ardune_GetMicrophoneVolumeLevel", "Ardune_GetVersion", "Ardune_RegisterMicrophone",
     "Ardune_SetMicrophoneMute", "Ardune_SetMicrophoneVolumeLevel", "Ardune_UnregisterMicrophone"],
    ["Ardune_GetDefaultDeviceId", "Ardune_GetDeviceMute", "Ardune_GetDeviceNameById",
     "Ardune_GetDeviceVolumeLevel", "Ardune_ListDevices", "Ardune_RegisterDevice",
     "Ardune_RegisterDeviceChanges", "Ardune_SetDeviceMute", "Ardune_SetDeviceVolumeLevel",
     "Ardune_UnregisterDevice", "Ardune_UnregisterDeviceChanges"],
    ["Ardune_GetApplicationMute", "Ardune_GetApplicationName", "Ardune_GetApplicationVolumeLevel",
     "Ardune_ListApplications", "Ardune_RegisterApplications", "Ardune_SetApplicationMute",
     "Ardune_SetApplicationVolumeLevel", "Ardune_UnregisterApplications"],
]

# (low word, high word) and the WPARAM that carries them: the messages that the library posts,
# and full words, which tell a decoder that is right only for levels up to 100 from one that takes
# the words apart as the header says.
VOLUME_MESSAGES = [((low, high), low | (high << 16))
                   for low in (0, 1, 50, 99, 100, 0xFFFF) for high in (0, 1, 0xFFFF)]


class Declaration:
    def __init__(self, name, result, arguments, cdecl=True, where=""):
        self.name = name
        self.result = result
        self.arguments = arguments
        self.cdecl = cdecl
        self.where = where


# --- the header -------------------------------------------------------------------------------

C_KINDS = {"void*": WINDOW, "int": INT32, "unsignedint": INT32, "int*": OUT32,
           "unsignedint*": OUT32, "ARDUNE_WCHAR*": TEXT16, "constARDUNE_WCHAR*": ID16}

# The constants that every example names, for hosts to copy; the header's others are checked where
# an example names them.
REQUIRED_CONSTANTS = ("ARDUNE_ALL_MESSAGES", "ARDUNE_DEVICE_NAME_CAPACITY",
                      "ARDUNE_DEVICE_ID_CAPACITY")


def c_kind(text):
    kind = C_KINDS.get(re.sub(r"\s+", "", text))
    if kind is None:
        raise ValueError("the header has an argument of a type this check does not know: " + text)
    return kind


def c_arguments(parameters):
    """The kinds of a prototype's parameters. A pointer to 32-bit values followed by a capacity is
    room for that many values, not for one."""
    if parameters.strip() == "void":
        return []
    typed = [re.fullmatch(r"(.*?)(\w+)", parameter.strip(), re.DOTALL).groups()
             for parameter in parameters.split(",")]
    kinds = [c_kind(type_text) for type_text, _ in typed]
    for number, (_, name) in enumerate(typed[1:], 1):
        if name == "capacity" and kinds[number - 1] == OUT32:
            kinds[number - 1] = IDS32
    return kinds


def read_header(root):
    text = (root / "include" / "Ardune.h").read_text()
    declarations = {}
    pattern = r"ARDUNE_API\s+(int|void)\s+ARDUNE_CALL\s+(\w+)\s*\(([^)]*)\)\s*;"
    for result, name, parameters in re.findall(pattern, text):
        declarations[name] = Declaration(name, VOID if result == "void" else INT32,
                                         c_arguments(parameters))
    macros = {}
    for name in ("ARDUNE_LEVEL", "ARDUNE_MUTED"):
        found = re.search(r"#define\s+%s\((\w+)\)\s+(.*)" % name, text)
        macros[name] = found and c_expression(found.group(2).strip(), found.group(1))
    return declarations, macros, read_constants(text)


def read_constants(text):
    """{name: value as the header writes it} of every ARDUNE_ macro that is a number."""
    pattern = (r"(?m)^#define\s+(ARDUNE_\w+)\s+(?:ARDUNE_CAST_\(\s*int\s*,\s*)?"
               r"(0x[0-9A-Fa-f]+|\d+)[uU]?\)?\s*$")
    return {name: literal for name, literal in re.findall(pattern, text)}


# --- the constants -----------------------------------------------------------------------------

def pascal_case(macro):
    """ARDUNE_E_BUFFER_TOO_SMALL as BufferTooSmall: without the prefix and the E_ of an error."""
    words = re.sub(r"^ARDUNE_(E_)?", "", macro).split("_")
    return "".join(word.capitalize() for word in words)


# Each language: where its constants are, how it names the header's, and the pattern of a
# definition of that name, whose group is its value (decimal, 0x or $ hexadecimal).
LANGUAGE_CONSTANTS = {
    "examples/csharp": ("csharp/Ardune.cs", pascal_case,
                        r"const\s+\w+\s+%s\s*=\s*(?:unchecked\s*\(\s*\(\s*\w+\s*\)\s*)?"
                        r"(0x[0-9A-Fa-f]+|\d+)"),
    "examples/python": ("python/ardune_example.py", lambda macro: macro,
                        r"(?m)^%s\s*=\s*(0x[0-9A-Fa-f]+|\d+)"),
    "examples/autohotkey": ("autohotkey/ArduneExample.ahk", lambda m: "Ardune" + pascal_case(m),
                            r"(?m)^%s\s*:=\s*(0x[0-9A-Fa-f]+|\d+)"),
    "examples/pascal": ("pascal/Ardune.pas", lambda m: "Ardune" + pascal_case(m),
                        r"\b%s\s*=\s*(?:\w+\s*\(\s*)?(\$[0-9A-Fa-f]+|\d+)"),
}


def constants_faults(examples, constants):
    """Each example's names for the header's constants have the header's values, as 32-bit words:
    C#'s unchecked((int)0x8007007A) is the header's ARDUNE_CAST_(int, 0x8007007Au)."""
    faults = []
    for where, (path, name_of, pattern) in LANGUAGE_CONSTANTS.items():
        faults += text_constants_faults(where, (examples / path).read_text(), name_of, pattern,
                                        constants)
    return faults


def text_constants_faults(where, text, name_of, pattern, constants):
    """One file's names for the header's constants, named as name_of names them."""
    faults = []
    for macro, literal in sorted(constants.items()):
        wanted = int(literal, 0)
        shown = "0x%X" if literal.lower().startswith("0x") else "%d"
        found = re.search(pattern % re.escape(name_of(macro)), text)
        if not found:
            if macro in REQUIRED_CONSTANTS:
                faults.append("%s: no name for %s (%s)" % (where, macro, shown % wanted))
            continue
        value = int(found.group(1).replace("$", "0x"), 0)
        if value & 0xFFFFFFFF != wanted & 0xFFFFFFFF:
            faults.append("%s: the name for %s is %s, the header's is %s"
                          % (where, macro, shown % value, shown % wanted))
    return faults


# --- the ordinals ------------------------------------------------------------------------------

def read_def(root):
    """(name, ordinal) of each export of the .def, in its order."""
    text = (root / "src" / "api" / "Ardune.def").read_text()
    return [(name, int(ordinal)) for name, ordinal in re.findall(r"^\s*(\w+)\s+@(\d+)", text,
                                                                 re.MULTILINE)]


def expected_ordinals(header):
    ordered = list(FIRST_EXPORTS)
    for group in LATER_GROUPS:
        ordered += sorted(group)
    ordered += sorted(set(header) - set(ordered))
    return {name: number for number, name in enumerate(ordered, 1) if name in header}


def ordinal_faults(header, exports):
    expected = expected_ordinals(header)
    faults = []
    names = [name for name, _ in exports]
    for name in sorted(set(expected) - set(names)):
        faults.append("src/api/Ardune.def: %s is not exported" % name)
    for name, ordinal in exports:
        if name not in expected:
            faults.append("src/api/Ardune.def: %s is not an export of Ardune.h" % name)
        elif ordinal != expected[name]:
            faults.append("src/api/Ardune.def: %s has ordinal %d, expected %d (1 to 14 for the "
                          "first fourteen, then each later group in alphabetical order)"
                          % (name, ordinal, expected[name]))
    return faults


def e2e_table_faults(root, header, exports):
    """The end-to-end host resolves each export by name and by ordinal and calls it with a count
    of arguments: its table must agree with the .def and the header."""
    where = "tests/e2e/host/ArduneLibrary.cpp"
    path = root / where
    if not path.exists():
        return []
    table = re.findall(r'\{"(Ardune_\w+)",\s*(\d+),\s*(\d+)\}', path.read_text())
    ordinals = dict(exports)
    faults = []
    for name in sorted(set(header) - {entry[0] for entry in table}):
        faults.append("%s: %s is missing from the table of exports" % (where, name))
    for name, ordinal, arguments in table:
        if name not in header:
            faults.append("%s: %s is not an export of Ardune.h" % (where, name))
            continue
        if int(ordinal) != ordinals.get(name):
            faults.append("%s: %s at ordinal %s, the .def has %s"
                          % (where, name, ordinal, ordinals.get(name)))
        if int(arguments) != len(header[name].arguments):
            faults.append("%s: %s with %s arguments, the header has %d"
                          % (where, name, arguments, len(header[name].arguments)))
    return faults


# --- decoding the volume message ---------------------------------------------------------------

def c_expression(text, variable):
    """A C or C++ expression of WPARAM as Python: casts and suffixes dropped."""
    # The header's own cast, which is spelt for C and for C++.
    text = re.sub(r"^ARDUNE_CAST_\(\s*[^,]+,\s*(.*)\)$", r"(\1)", text)
    text = re.sub(r"static_cast<[^>]*>", "", text)
    text = re.sub(r"\((?:unsigned\s+int|int|uint|long|bool)\)", "", text)
    text = re.sub(r"\b(0x[0-9A-Fa-f]+|\d+)[uUlL]+\b", r"\1", text)
    text = text.replace(".ToInt64()", "")
    return text.replace(variable, "wparam")


def pascal_expression(text, variable):
    text = re.sub(r"\$([0-9A-Fa-f]+)", r"0x\1", text)
    text = re.sub(r"\b(?:Cardinal|LongWord|LongInt|Boolean)\s*\(", "(", text)
    for word, operator in (("shr", ">>"), ("shl", "<<"), ("and", "&"), ("or", "|")):
        text = re.sub(r"\b%s\b" % word, operator, text, flags=re.IGNORECASE)
    text = text.replace("<>", "!=")
    return re.sub(r"\b%s\b" % variable, "wparam", text, flags=re.IGNORECASE)


def decoding_faults(where, level_expression, muted_expression):
    """Faults of a decoder, given its two expressions of `wparam` in Python syntax."""
    if level_expression is None or muted_expression is None:
        return ["%s: the decoding of the volume message was not found" % where]
    faults = []
    for (level, muted), wparam in VOLUME_MESSAGES:
        try:
            got_level = eval(level_expression, {"__builtins__": {}}, {"wparam": wparam})
            got_muted = eval(muted_expression, {"__builtins__": {}}, {"wparam": wparam})
        except Exception as error:  # an expression this check cannot read is a fault to look at
            return ["%s: cannot evaluate the decoding (%s): %s" % (where, error,
                                                                    level_expression)]
        if got_level != level or bool(got_muted) != bool(muted):
            faults.append("%s: the volume message 0x%X decodes to level %s, muted %s; expected "
                          "level %d from the low word, muted %d from the high word"
                          % (where, wparam, got_level, int(bool(got_muted)), level,
                             int(bool(muted))))
            break
    return faults


# --- C# ----------------------------------------------------------------------------------------

CSHARP_KINDS = {"IntPtr": WINDOW, "UIntPtr": WINDOW, "nint": WINDOW, "nuint": WINDOW,
                "int": INT32, "uint": INT32, "Int32": INT32, "UInt32": INT32,
                "out int": OUT32, "out uint": OUT32, "ref int": OUT32, "ref uint": OUT32,
                "int*": POINTER32, "uint*": POINTER32, "void": VOID,
                "uint[]": IDS32, "[Out] uint[]": IDS32, "int[]": IDS32, "[Out] int[]": IDS32,
                "StringBuilder": TEXT16, "char[]": TEXT16, "[Out] char[]": TEXT16,
                "string": ID16}


def read_csharp(folder):
    return read_csharp_files(sorted(folder.glob("*.cs")))


def read_csharp_files(paths):
    declarations, level, muted = [], None, None
    for path in paths:
        text = path.read_text()
        dll_constant = re.search(r'const\s+string\s+(\w+)\s*=\s*"Ardune\.dll"', text)
        pattern = (r"\[DllImport\(([^)]*)\)\]\s*(?:public|internal|private)?\s*static\s+extern"
                   r"\s+([\w*]+)\s+(\w+)\s*\(([^)]*)\)\s*;")
        for attribute, result, name, parameters in re.findall(pattern, text):
            library = attribute.split(",")[0].strip()
            if library != '"Ardune.dll"' and not (dll_constant and library == dll_constant.group(1)):
                continue
            types = [re.sub(r"\s+\w+$", "", p.strip()) for p in parameters.split(",")
                     if p.strip()]
            arguments = [CSHARP_KINDS.get(kind, kind) for kind in types]
            # Without CharSet.Unicode the marshaller hands the DLL a buffer of ANSI bytes.
            if not re.search(r"CharSet\s*=\s*CharSet\.Unicode", attribute):
                arguments = [a if a not in (TEXT16, ID16) else "an ANSI text (no CharSet.Unicode)"
                             for a in arguments]
            # The marshaller copies a StringBuilder back up to its first NUL: of a list of ids,
            # the first id alone.
            if name == "Ardune_ListDevices" and "StringBuilder" in types:
                arguments = [a if t != "StringBuilder" else
                             "a StringBuilder (which ends the list at its first NUL)"
                             for a, t in zip(arguments, types)]
            declarations.append(Declaration(
                name, CSHARP_KINDS.get(result, result), arguments,
                re.search(r"CallingConvention\s*=\s*CallingConvention\.Cdecl", attribute)
                is not None, path.name))
        level = level or csharp_return(text, "LevelOf")
        muted = muted or csharp_return(text, "MutedOf")
    return declarations, level, muted


def csharp_faults(folder):
    """A platform of its own, and the window made and answered as Windows needs it."""
    faults = []
    projects = sorted(folder.glob("*.csproj"))
    targets = [re.search(r"<PlatformTarget>([^<]*)</PlatformTarget>", p.read_text())
               for p in projects]
    if not projects or not all(targets) or any(
            t.group(1).strip().lower() in ("", "anycpu") for t in targets):
        faults.append("examples/csharp: the project must build for x86 or x64 "
                      "(PlatformTarget), not AnyCPU")
    text = "\n".join(path.read_text() for path in sorted(folder.glob("*.cs")))
    for function in ("RegisterClassW", "CreateWindowExW"):
        if not re.search(r"SetLastError\s*=\s*true\)\]\s*private\s+static\s+extern\s+\w+\s+%s"
                         % function, text):
            faults.append("examples/csharp: %s is not declared with SetLastError = true" % function)
    made = re.search(r"RegisterClassW\(ref[^;]*\)\s*==\s*0", text)
    if not made or "GetLastWin32Error" not in text or not re.search(
            r"Handle\s*==\s*IntPtr\.Zero", text):
        faults.append("examples/csharp: RegisterClassW and CreateWindowExW must be checked, "
                      "with Marshal.GetLastWin32Error")
    if not re.search(r"UnregisterClassW\(", text.split("extern bool UnregisterClassW")[-1]):
        faults.append("examples/csharp: the window class is never unregistered")
    procedure = re.search(r"private IntPtr Dispatch\([^)]*\)\s*\{(.*?)\n        \}", text,
                          re.DOTALL)
    if not procedure or not re.search(r"\btry\b.*\bcatch\b", procedure.group(1), re.DOTALL):
        faults.append("examples/csharp: the window procedure (Dispatch) lets exceptions out")
    return faults


def csharp_return(text, function):
    found = re.search(r"\b%s\s*\(\s*\w+\s+(\w+)\s*\)\s*\{\s*return\s+(.*?);" % function, text,
                      re.DOTALL)
    return found and c_expression(found.group(2), found.group(1))


# --- Python ------------------------------------------------------------------------------------

def python_kind(node):
    text = ast.unparse(node)
    if text == "None":
        return VOID
    if text in ("ctypes.c_void_p", "c_void_p", "wintypes.HWND", "ctypes.wintypes.HWND"):
        return WINDOW
    if re.fullmatch(r"(ctypes\.)?c_u?(int|int32|long)", text):
        return INT32
    # c_wchar is 16 bits on Windows, where the example runs.
    if re.fullmatch(r"(ctypes\.)?c_wchar_p|(ctypes\.)?POINTER\((ctypes\.)?c_wchar\)", text):
        return TEXT16
    pointee = re.fullmatch(r"(?:ctypes\.)?POINTER\((.*)\)", text)
    if pointee and re.fullmatch(r"(ctypes\.)?c_u?(int|int32|long)", pointee.group(1)):
        return POINTER32
    return text


def read_python(path):
    tree = ast.parse(path.read_text())
    declarations, level, muted, faults = [], None, None, []
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and any(
                getattr(target, "id", None) == "ARDUNE_EXPORTS" for target in node.targets):
            for entry in node.value.elts:
                name, result, arguments = entry.elts
                declarations.append(Declaration(name.value, python_kind(result),
                                                [python_kind(a) for a in arguments.elts],
                                                True, path.name))
        if isinstance(node, ast.FunctionDef) and node.name == "load_ardune":
            body = ast.unparse(node)
            if "ctypes.CDLL(" not in body or re.search(r"WinDLL|windll|OleDLL|oledll", body):
                faults.append("%s: load_ardune must load the library with ctypes.CDLL (cdecl)"
                              % path.name)
            # Python 3.8 and later search neither the current folder nor PATH for a bare name.
            if (re.search(r"CDLL\(\s*['\"]", body) or
                    not re.search(r"os\.path\.abspath\(|add_dll_directory\(", body)):
                faults.append("%s: load_ardune must load the DLL by a full path "
                              "(os.path.abspath, or os.add_dll_directory)" % path.name)
            if not all(word in body for word in ("ARDUNE_EXPORTS", ".argtypes", ".restype")):
                faults.append("%s: load_ardune does not set argtypes and restype from "
                              "ARDUNE_EXPORTS" % path.name)
        if isinstance(node, ast.FunctionDef) and node.name == "decode_volume_message":
            variable = node.args.args[0].arg
            returned = next(n.value for n in ast.walk(node) if isinstance(n, ast.Return))
            level, muted = (ast.unparse(e).replace(variable, "wparam") for e in returned.elts)
    faults += python_win32_faults(path.name, tree)
    return declarations, level, muted, faults


def python_win32_faults(where, tree):
    """Every user32 or kernel32 function that is called has its types in WIN32_FUNCTIONS."""
    typed = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and any(
                getattr(target, "id", None) == "WIN32_FUNCTIONS" for target in node.targets):
            typed = {(entry.elts[0].value, entry.elts[1].value) for entry in node.value.elts}
    faults = []
    for node in ast.walk(tree):
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                and isinstance(node.func.value, ast.Name)
                and node.func.value.id in ("user32", "kernel32")
                and (node.func.value.id, node.func.attr) not in typed):
            faults.append("%s: %s.%s is called without its argtypes and restype in "
                          "WIN32_FUNCTIONS" % (where, node.func.value.id, node.func.attr))
    return sorted(set(faults))


# --- AutoHotkey --------------------------------------------------------------------------------

# "WStr" passes the script's string for the function to read: an id, never a buffer to write.
AHK_KINDS = {"Ptr": POINTER, "UPtr": POINTER, "Int": INT32, "UInt": INT32, "Int*": OUT32,
             "UInt*": OUT32, "IntP": OUT32, "UIntP": OUT32, "WStr": ID16}


def top_level_split(text):
    parts, depth, current = [], 0, ""
    for character in text:
        depth += character in "([" and 1 or character in ")]" and -1 or 0
        if character == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += character
    return parts + [current.strip()] if current.strip() else parts


def read_autohotkey(path):
    text = path.read_text()
    declarations = []
    for call in re.finditer(r'DllCall\("Ardune\\(\w+)"\s*,?(.*)\)\s*$', text, re.MULTILINE):
        name, rest = call.group(1), top_level_split(call.group(2))
        strings = [part.strip('"') for part in rest]
        if len(rest) % 2 == 1:  # the last lone string is the return type
            result_text, pairs = strings[-1], strings[:-1]
        else:
            result_text, pairs = "", strings
        cdecl = re.match(r"Cdecl\b", result_text, re.IGNORECASE) is not None
        result_type = re.sub(r"(?i)^cdecl\s*", "", result_text) or "Int"
        result = INT32 if result_type in ("Int", "UInt") else result_type
        arguments = [AHK_KINDS.get(kind, kind) for kind in pairs[0::2]]
        declarations.append(Declaration(name, result, arguments, cdecl, path.name))
    faults = []
    for handler in re.findall(r"OnMessage\(\s*\w+\s*,\s*(\w+)\s*\)", text):
        body = re.search(r"^%s\([^)]*\)\s*\{\s*\n\s*(\S+)" % handler, text, re.MULTILINE)
        if not body or body.group(1) != "Critical":
            faults.append("%s: the message handler %s does not start with Critical"
                          % (path.name, handler))
    level = re.search(r"^LevelOf\((\w+)\)\s*=>\s*(.*)$", text, re.MULTILINE)
    muted = re.search(r"^MutedOf\((\w+)\)\s*=>\s*(.*)$", text, re.MULTILINE)
    return (declarations, level and c_expression(level.group(2), level.group(1)),
            muted and c_expression(muted.group(2), muted.group(1)), faults)


# --- Pascal ------------------------------------------------------------------------------------

PASCAL_INT32 = {"longint", "cardinal", "longword", "dword", "uint", "int32", "uint32"}
PASCAL_WINDOW = {"pointer", "hwnd", "thandle", "nativeuint", "nativeint", "ptruint", "ptrint"}


PASCAL_POINTER32 = {"plongint", "pcardinal", "plongword", "pdword", "puint32", "pint32"}


def pascal_kind(modifier, type_name):
    lowered = type_name.lower()
    if modifier in ("var", "out"):
        return OUT32 if lowered in PASCAL_INT32 else "var " + type_name
    if lowered in PASCAL_POINTER32:
        return POINTER32
    if lowered in PASCAL_WINDOW:
        return WINDOW
    if lowered in ("pwidechar", "punicodechar"):
        return TEXT16
    return INT32 if lowered in PASCAL_INT32 else type_name


def pascal_arguments(parameters):
    arguments = []
    for group in filter(None, (g.strip() for g in (parameters or "").split(";"))):
        names, type_name = group.rsplit(":", 1)
        modifier = re.match(r"(var|out|const)\s+", names)
        names = names[modifier.end():] if modifier else names
        kind = pascal_kind(modifier and modifier.group(1), type_name.strip())
        arguments += [kind] * len(names.split(","))
    return arguments


def read_pascal(path):
    text = path.read_text()
    declarations = []
    pattern = (r"\b(function|procedure)\s+(Ardune_\w+)\s*(?:\(([^)]*)\))?\s*(?::\s*(\w+))?\s*;"
               r"((?:\s*\w+\s*;)*?)\s*external\b")
    for kind, name, parameters, result, directives in re.findall(pattern, text, re.IGNORECASE):
        result_kind = VOID if kind.lower() == "procedure" else (
            INT32 if result.lower() in PASCAL_INT32 else result)
        cdecl = re.search(r"\bcdecl\b", directives, re.IGNORECASE) is not None
        declarations.append(Declaration(name, result_kind, pascal_arguments(parameters), cdecl,
                                        path.name))
    return (declarations, pascal_result(text, "ArduneLevelOf"),
            pascal_result(text, "ArduneMutedOf"))


def pascal_loop_faults(path):
    """GetMessageW answers -1 on an error: a loop that tests it as a Boolean never stops."""
    text = path.read_text()
    if re.search(r"\bwhile\s+GetMessageW\s*\(", text, re.IGNORECASE):
        return ["%s: the GetMessageW loop must stop on -1 (while LongInt(GetMessageW(...)) > 0)"
                % path.name]
    return []


def pascal_result(text, function):
    found = re.search(r"function\s+%s\((\w+)\s*:[^)]*\)\s*:\s*\w+\s*;\s*begin\s*Result\s*:=\s*"
                      r"(.*?);\s*end;" % function, text, re.DOTALL | re.IGNORECASE)
    return found and pascal_expression(found.group(2), found.group(1))


# --- C++ ---------------------------------------------------------------------------------------

def read_cpp_decoding(path):
    found = re.search(r"DecodeVolumeMessage\(std::uintptr_t\s+(\w+)\)\s*\{\s*return\s+VolumeState"
                      r"\{(.*?)\};", path.read_text(), re.DOTALL)
    if not found:
        return None, None
    level, muted = top_level_split(found.group(2))
    return c_expression(level, found.group(1)), c_expression(muted, found.group(1))


# --- comparing ---------------------------------------------------------------------------------

def declaration_faults(example, header, declarations):
    faults = []
    seen = {}
    for declaration in declarations:
        where = "%s (%s) %s" % (example, declaration.where, declaration.name)
        if declaration.name in seen:
            faults.append("%s: declared twice" % where)
            continue
        seen[declaration.name] = declaration
        expected = header.get(declaration.name)
        if expected is None:
            faults.append("%s: not an export of Ardune.h" % where)
            continue
        if not declaration.cdecl:
            faults.append("%s: not declared cdecl" % where)
        if declaration.result != expected.result and not (
                expected.result == VOID and declaration.result == INT32):
            faults.append("%s: returns %s, the header returns %s"
                          % (where, declaration.result, expected.result))
        if len(declaration.arguments) != len(expected.arguments):
            faults.append("%s: %d arguments, the header has %d"
                          % (where, len(declaration.arguments), len(expected.arguments)))
            continue
        for number, (got, wanted) in enumerate(zip(declaration.arguments, expected.arguments), 1):
            if got != wanted and not (got == POINTER and wanted in (WINDOW, TEXT16, ID16, IDS32)) \
                    and not (got == TEXT16 and wanted == ID16) \
                    and not (got == POINTER32 and wanted in (OUT32, IDS32)):
                faults.append("%s: argument %d is %s, the header has %s"
                              % (where, number, got, wanted))
    for name in sorted(set(header) - set(seen)):
        faults.append("%s: %s is missing" % (example, name))
    return faults


def check(root):
    header, macros, constants = read_header(root)
    examples = root / "examples"
    faults = decoding_faults("include/Ardune.h (ARDUNE_LEVEL, ARDUNE_MUTED)",
                             macros["ARDUNE_LEVEL"], macros["ARDUNE_MUTED"])
    exports = read_def(root)
    faults += ordinal_faults(header, exports)
    faults += e2e_table_faults(root, header, exports)
    for name in sorted(set(REQUIRED_CONSTANTS) - set(constants)):
        faults.append("include/Ardune.h: %s is not defined as a number" % name)
    faults += constants_faults(examples, constants)

    declarations, level, muted = read_csharp(examples / "csharp")
    faults += declaration_faults("examples/csharp", header, declarations)
    faults += csharp_faults(examples / "csharp")
    faults += decoding_faults("examples/csharp (LevelOf, MutedOf)", level, muted)

    declarations, level, muted, load_faults = read_python(
        examples / "python" / "ardune_example.py")
    faults += ["examples/python (%s)" % fault for fault in load_faults]
    faults += declaration_faults("examples/python", header, declarations)
    faults += decoding_faults("examples/python (decode_volume_message)", level, muted)

    declarations, level, muted, handler_faults = read_autohotkey(
        examples / "autohotkey" / "ArduneExample.ahk")
    faults += ["examples/autohotkey (%s)" % fault for fault in handler_faults]
    faults += declaration_faults("examples/autohotkey", header, declarations)
    faults += decoding_faults("examples/autohotkey (LevelOf, MutedOf)", level, muted)

    declarations, level, muted = read_pascal(examples / "pascal" / "Ardune.pas")
    faults += declaration_faults("examples/pascal", header, declarations)
    faults += ["examples/pascal (%s)" % fault
               for fault in pascal_loop_faults(examples / "pascal" / "ArduneExample.dpr")]
    faults += decoding_faults("examples/pascal (ArduneLevelOf, ArduneMutedOf)", level, muted)

    level, muted = read_cpp_decoding(root / "include" / "Ardune.hpp")
    faults += decoding_faults("include/Ardune.hpp (DecodeVolumeMessage)", level, muted)
    return len(header), faults


def check_csharp_binding(root, path):
    """A copy of the C# example's declarations elsewhere, checked as the example's are."""
    header, _, constants = read_header(root)
    where = str(path)
    declarations, level, muted = read_csharp_files([path])
    _, name_of, pattern = LANGUAGE_CONSTANTS["examples/csharp"]
    faults = declaration_faults(where, header, declarations)
    faults += text_constants_faults(where, path.read_text(), name_of, pattern, constants)
    faults += decoding_faults("%s (LevelOf, MutedOf)" % where, level, muted)
    return len(header), faults


def main(arguments):
    binding = None
    if len(arguments) >= 2 and arguments[-2] == "--csharp":
        binding, arguments = pathlib.Path(arguments[-1]), arguments[:-2]
    root = pathlib.Path(arguments[0]) if arguments else pathlib.Path(__file__).resolve().parents[1]
    if binding is not None:
        exports, faults = check_csharp_binding(root, binding)
        for fault in faults:
            print(fault)
        if exports == 0 or faults:
            print("%d faults in %s" % (len(faults), binding) if exports else
                  "include/Ardune.h: no export found; has the declarations' form changed?")
            return 1
        print("%s declares the %d exports as include/Ardune.h does, and decodes the volume "
              "message as it says" % (binding, exports))
        return 0
    exports, faults = check(root)
    for fault in faults:
        print(fault)
    if exports == 0:
        print("include/Ardune.h: no export found; has the declarations' form changed?")
        return 1
    if faults:
        print("%d faults in the examples' declarations" % len(faults))
        return 1
    print("the examples declare the %d exports as include/Ardune.h does, and decode the volume "
          "message as it says; the .def and the end-to-end host give them its ordinals" % exports)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

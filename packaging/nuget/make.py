#!/usr/bin/env python3
"""The files of the NuGet package that are made rather than copied (scripts/package-nuget.sh).

    make.py binding EXAMPLE_CS OUT_CS
        The C# binding that the package compiles into a host's project: the C# example's
        Ardune.cs, in a namespace of the library's own and internal to the project.
    make.py nuspec TEMPLATE CHANGELOG OUT_FULL OUT_PACKABLE NAME=VALUE...
        The nuspec with every @NAME@ filled in and the release notes of the version's section of
        the changelog; and the same without the elements that NuGet 2.8 does not know, for it to
        pack.
    make.py complete NUPKG FULL_NUSPEC
        Adds those elements to the nuspec inside the package that NuGet 2.8 made.

Each prints its reason and exits with 1 when it cannot do what it says.
"""

import os
import pathlib
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

# Newer than the schema that NuGet 2.8 checks a nuspec against, and read by every later client.
NEWER_ELEMENTS = ("license", "contentFiles")

# Each change to the example's file: what it replaces (found exactly once), and by what.
BINDING_CHANGES = [
    # The example's namespace is no name for a library's; and a namespace named Ardune would hide
    # the class Ardune from every file that says `using Ardune;`.
    ("namespace ArduneExample\n", "namespace ArduneInterop\n"),
    # Every project that takes the package compiles its own copy: a public one in a library would
    # clash with the copy of a program that references the library.
    ("    public static class Ardune\n", "    internal static class Ardune\n"),
]

BINDING_PREAMBLE = """\
// Compiled into your project by the NuGet package Ardune; made from the C# example's Ardune.cs.
// The wrappers return null where a call failed, which a project with nullable reference types
// would otherwise warn of.
#pragma warning disable CS8600, CS8603, CS8604, CS8625
"""


class Failure(Exception):
    pass


def make_binding(example, out):
    text = pathlib.Path(example).read_text()
    for old, new in BINDING_CHANGES:
        if text.count(old) != 1:
            raise Failure("%s: expected %r once, found it %d times"
                          % (example, old.strip(), text.count(old)))
        text = text.replace(old, new)
    pathlib.Path(out).write_text(BINDING_PREAMBLE + text)


def release_notes(changelog, version):
    """The changelog's section of the version ("## 0.2.0 (date)"), or of the changes not yet
    released when the version has none yet."""
    text = pathlib.Path(changelog).read_text()
    for heading in (re.escape(version) + r"(?= |$)", "Unreleased"):
        found = re.search(r"(?m)^## %s[^\n]*\n(.*?)(?=^## |\Z)" % heading, text, re.DOTALL)
        if found and found.group(1).strip():
            return found.group(1).strip()
    raise Failure("%s has no section for %s" % (changelog, version))


def namespace_of(root):
    return root.tag[1:].split("}")[0] if root.tag.startswith("{") else ""


def fill(element, values):
    def replace(text):
        def value(match):
            if match.group(1) not in values:
                raise Failure("no value for @%s@" % match.group(1))
            return values[match.group(1)]
        return re.sub(r"@(\w+)@", value, text)
    for node in element.iter():
        if node.text:
            node.text = replace(node.text)
        for name, attribute in node.attrib.items():
            node.set(name, replace(attribute))


def write(tree, path):
    ElementTree.register_namespace("", namespace_of(tree.getroot()))
    tree.write(path, encoding="utf-8", xml_declaration=True)


def make_nuspec(template, changelog, full, packable, assignments):
    values = dict(assignment.split("=", 1) for assignment in assignments)
    if "VERSION" not in values:
        raise Failure("no VERSION=... given")
    values["RELEASE_NOTES"] = release_notes(changelog, values["VERSION"])
    tree = ElementTree.parse(template)
    fill(tree.getroot(), values)
    write(tree, full)
    namespace = namespace_of(tree.getroot())
    metadata = tree.getroot().find("{%s}metadata" % namespace)
    for name in NEWER_ELEMENTS:
        for element in metadata.findall("{%s}%s" % (namespace, name)):
            metadata.remove(element)
    write(tree, packable)


def complete(nupkg, full):
    """The newer elements of the full nuspec, put into the metadata of the package's own nuspec
    in its namespace; every other entry of the package is copied as it is."""
    source = ElementTree.parse(full).getroot()
    source_metadata = source.find("{%s}metadata" % namespace_of(source))
    with zipfile.ZipFile(nupkg) as package:
        names = [n for n in package.namelist() if "/" not in n and n.endswith(".nuspec")]
        if len(names) != 1:
            raise Failure("%s: expected one nuspec at its root, found %s" % (nupkg, names))
        packed = ElementTree.fromstring(package.read(names[0]))
        namespace = namespace_of(packed)
        metadata = packed.find("{%s}metadata" % namespace)
        for name in NEWER_ELEMENTS:
            for element in source_metadata.findall("{%s}%s" % (namespace_of(source), name)):
                metadata.append(renamespaced(element, namespace))
        ElementTree.register_namespace("", namespace)
        ElementTree.indent(packed, space="  ")
        nuspec = ElementTree.tostring(packed, encoding="utf-8", xml_declaration=True)
        with tempfile.NamedTemporaryFile(dir=pathlib.Path(nupkg).parent, delete=False) as out:
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as rewritten:
                for info in package.infolist():
                    data = nuspec if info.filename == names[0] else package.read(info)
                    rewritten.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
    os.chmod(out.name, os.stat(nupkg).st_mode)
    shutil.move(out.name, nupkg)


def renamespaced(element, namespace):
    copy = ElementTree.Element("{%s}%s" % (namespace, element.tag.split("}")[-1]), element.attrib)
    copy.text, copy.tail = element.text, element.tail
    copy.extend(renamespaced(child, namespace) for child in element)
    return copy


def main(arguments):
    commands = {"binding": (make_binding, 2), "complete": (complete, 2)}
    try:
        if arguments[:1] == ["nuspec"] and len(arguments) >= 5:
            make_nuspec(*arguments[1:5], arguments[5:])
        elif arguments[:1] and arguments[0] in commands and \
                len(arguments) == commands[arguments[0]][1] + 1:
            commands[arguments[0]][0](*arguments[1:])
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    except (Failure, OSError, KeyError, ElementTree.ParseError, zipfile.BadZipFile) as failure:
        print("make.py %s: %s" % (arguments[0], failure), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

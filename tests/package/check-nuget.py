#!/usr/bin/env python3
"""What can be read of an installed NuGet package of Ardune without NuGet's newer clients or
MSBuild, which are not here (tests/package/check-nuget.sh runs it):

    check-nuget.py faults INSTALLED VERSION PROJECT_URL CHANGELOG
        Prints one line per fault of the package's nuspec (its id, version, licence, description,
        project URL, release notes and contentFiles) and of its props and targets (well-formed
        MSBuild files, whose every path is a file of the package, and that give each platform its
        own import library and DLL, and no other platform any), and exits with 1 when there is
        any.
    check-nuget.py native INSTALLED PLATFORM
        Prints what a C++ project of that platform takes, as lines NAME=PATH: include (the
        folder), library (the import library linked) and runtime (the DLL copied beside it).

INSTALLED is the package's folder as `nuget install` lays it out, with the .nupkg in it.

The props and targets are evaluated as MSBuild would for the few forms they use: property groups,
item definition groups, item groups and targets, each with an optional condition of comparisons
('$(A)' == 'x', '$(B)' != '') joined by And or Or, and $(NAME) and @(NAME) in values. A form
outside those is a fault, so that a change this reading cannot follow is seen.
"""

import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

MSBUILD = "http://schemas.microsoft.com/developer/msbuild/2003"
MACHINES = {"x86": 0x14C, "x64": 0x8664}
# A C++ project's platform, and the architecture whose files it must take.
NATIVE_PLATFORMS = {"Win32": "x86", "x64": "x64"}


# --- the nuspec ---------------------------------------------------------------------------------

def read_nuspec(installed):
    packages = sorted(installed.glob("*.nupkg"))
    if len(packages) != 1:
        raise ValueError("expected one .nupkg in %s, found %d" % (installed, len(packages)))
    with zipfile.ZipFile(packages[0]) as package:
        names = [n for n in package.namelist() if "/" not in n and n.endswith(".nuspec")]
        if len(names) != 1:
            raise ValueError("expected one nuspec at the package's root, found %s" % names)
        root = ElementTree.fromstring(package.read(names[0]))
    namespace = root.tag[1:].split("}")[0] if root.tag.startswith("{") else ""
    metadata = root.find("{%s}metadata" % namespace)
    return metadata, lambda name: "{%s}%s" % (namespace, name)


def changelog_section(changelog, version):
    """The lines under the changelog's heading of the version, up to the next heading of a
    version; those under Unreleased if the version has no heading yet."""
    lines = pathlib.Path(changelog).read_text().splitlines()
    for heading in ("## " + version + " ", "## " + version, "## Unreleased"):
        starts = [n for n, line in enumerate(lines) if line == heading or
                  (heading.endswith(" ") and line.startswith(heading))]
        if starts:
            section = []
            for line in lines[starts[0] + 1:]:
                if line.startswith("## "):
                    break
                section.append(line)
            return "\n".join(section).strip()
    return None


def nuspec_faults(installed, version, project_url, changelog):
    metadata, name = read_nuspec(installed)
    if metadata is None:
        return ["the nuspec has no metadata"]
    faults = []

    def text(element):
        found = metadata.find(name(element))
        return (found.text or "").strip() if found is not None else None

    for element, wanted in (("id", "Ardune"), ("version", version), ("projectUrl", project_url)):
        if text(element) != wanted:
            faults.append("the nuspec's %s is %r, not %r" % (element, text(element), wanted))
    if len(text("description") or "") < 40:
        faults.append("the nuspec's description is %r" % text("description"))
    licence = metadata.find(name("license"))
    if licence is None or licence.get("type") != "expression" or licence.text != "MIT":
        faults.append("the nuspec has no <license type=\"expression\">MIT</license>")
    licence_file = installed / "LICENSE.txt"
    if not licence_file.exists() or not licence_file.read_text().startswith("MIT License\n"):
        faults.append("the package's LICENSE.txt is not the MIT licence that the nuspec names")
    notes = changelog_section(changelog, version)
    if not notes:
        faults.append("%s has no section for %s" % (changelog, version))
    elif text("releaseNotes") != notes:
        faults.append("the nuspec's release notes are not the changelog's section of %s: %r..."
                      % (version, (text("releaseNotes") or "")[:80]))
    files = metadata.findall("%s/%s" % (name("contentFiles"), name("files")))
    if [(f.get("include"), f.get("buildAction")) for f in files] != [("cs/any/*.cs", "Compile")]:
        faults.append("the nuspec's contentFiles do not compile cs/any/*.cs: %s"
                      % [f.attrib for f in files])
    return faults


# --- the props and targets ----------------------------------------------------------------------

class Unreadable(Exception):
    pass


def expand(value, properties, items):
    value = re.sub(r"\$\((\w+)\)", lambda m: properties.get(m.group(1), ""), value)
    value = re.sub(r"@\((\w+)\)", lambda m: ";".join(items.get(m.group(1), [])), value)
    if "$(" in value or "@(" in value:
        raise Unreadable("a property function or transform: " + value)
    return value


def condition_holds(condition, properties, items):
    if condition is None:
        return True
    alternatives = re.split(r"\s+Or\s+", condition.strip())
    for alternative in alternatives:
        results = []
        for comparison in re.split(r"\s+And\s+", alternative):
            found = re.fullmatch(r"\s*'([^']*)'\s*(==|!=)\s*'([^']*)'\s*", comparison)
            if not found:
                raise Unreadable("a condition: " + condition)
            left = expand(found.group(1), properties, items)
            right = expand(found.group(3), properties, items)
            results.append((left.lower() == right.lower()) == (found.group(2) == "=="))
        if all(results):
            return True
    return False


def local(element):
    return element.tag.split("}")[-1]


def evaluate(paths, properties):
    """What the files, imported in this order, give a project with these global properties:
    (properties, item definitions {(item type, metadata): value}, items {type: [(include,
    metadata)]}, targets {name: [(task, attributes)]} of those whose condition holds)."""
    properties = dict(properties)
    definitions, items, targets = {}, {}, {}
    flat = {}  # item type: includes, for @(...)
    for path in paths:
        root = ElementTree.parse(path).getroot()
        if root.tag != "{%s}Project" % MSBUILD:
            raise Unreadable("%s: the root is %s, not an MSBuild Project" % (path.name, root.tag))
        properties["MSBuildThisFileDirectory"] = str(path.parent) + "/"
        for group in root:
            kind = local(group)
            if not condition_holds(group.get("Condition"), properties, flat):
                continue
            if kind == "PropertyGroup":
                for prop in group:
                    if condition_holds(prop.get("Condition"), properties, flat):
                        properties[local(prop)] = expand(prop.text or "", properties, flat)
            elif kind == "ItemDefinitionGroup":
                for item_type in group:
                    for metadata in item_type:
                        definitions[(local(item_type), local(metadata))] = expand(
                            metadata.text or "", properties, flat)
            elif kind == "ItemGroup":
                for item in group:
                    include = expand(item.get("Include", ""), properties, flat)
                    metadata = {k: expand(v, properties, flat) for k, v in item.attrib.items()
                                if k not in ("Include", "Condition")}
                    items.setdefault(local(item), []).append((include, metadata))
                    flat.setdefault(local(item), []).append(include)
            elif kind == "Target":
                targets[group.get("Name")] = [
                    (local(task), {k: expand(v, properties, flat) for k, v in task.attrib.items()})
                    for task in group if local(task) != "ItemGroup"]
            else:
                raise Unreadable("%s: an element this check cannot follow: %s"
                                 % (path.name, kind))
    return properties, definitions, items, targets


def paths_of(value):
    """The paths of a ;-list, without MSBuild's %(...) references to what came before."""
    return [pathlib.Path(entry.replace("\\", "/")) for entry in value.split(";")
            if entry and not entry.startswith("%(")]


def machine_of(path):
    """The machine of a PE image, or of the first member of an import library."""
    data = path.read_bytes()
    if data[:2] == b"MZ":
        offset = int.from_bytes(data[0x3C:0x40], "little")
        if data[offset:offset + 4] != b"PE\0\0":
            return None
        return int.from_bytes(data[offset + 4:offset + 6], "little")
    if data[:8] != b"!<arch>\n":
        return None
    position = 8
    while position + 60 <= len(data):
        name = data[position:position + 16].strip()
        size = int(data[position + 48:position + 58].strip())
        member = data[position + 60:position + 60 + size]
        if name not in (b"/", b"//"):
            # An import object starts 0x0000 0xFFFF, version, machine; a COFF object with its
            # machine.
            if member[:4] == b"\0\0\xff\xff":
                return int.from_bytes(member[6:8], "little")
            return int.from_bytes(member[:2], "little")
        position += 60 + size + (size & 1)
    return None


def native(installed, platform):
    files = [installed / "build" / "native" / "Ardune.props",
             installed / "build" / "native" / "Ardune.targets"]
    _, definitions, items, targets = evaluate(files, {"Platform": platform, "OutDir": "out/"})
    return {
        "include": paths_of(definitions.get(("ClCompile", "AdditionalIncludeDirectories"), "")),
        "library": paths_of(definitions.get(("Link", "AdditionalDependencies"), "")),
        "runtime": [pathlib.Path(source.replace("\\", "/"))
                    for target in targets.values() for task, attributes in target
                    if task == "Copy" for source in attributes["SourceFiles"].split(";")
                    if source],
        "stops": any(task == "Error" for target in targets.values() for task, _ in target),
    }


def file_faults(what, paths, machine, installed):
    faults = []
    for path in paths:
        resolved = path.resolve()
        if installed.resolve() not in resolved.parents or not resolved.is_file():
            faults.append("%s names %s, which is not a file of the package" % (what, path))
        elif machine is not None and machine_of(resolved) != machine:
            faults.append("%s takes %s, whose machine is 0x%X, not 0x%X"
                          % (what, resolved.relative_to(installed.resolve()),
                             machine_of(resolved) or 0, machine))
    return faults


def native_faults(installed):
    faults = []
    for platform, arch in NATIVE_PLATFORMS.items():
        taken = native(installed, platform)
        what = "a C++ project for %s" % platform
        if taken["stops"]:
            faults.append("%s stops with an error" % what)
        for kind, machine, folders in (("include", None, True), ("library", MACHINES[arch], False),
                                       ("runtime", MACHINES[arch], False)):
            if len(taken[kind]) != 1:
                faults.append("%s takes %d %s paths, not one: %s"
                              % (what, len(taken[kind]), kind, taken[kind]))
            elif folders:
                if not (taken[kind][0] / "Ardune.h").is_file():
                    faults.append("%s has no Ardune.h in its include folder %s"
                                  % (what, taken[kind][0]))
            else:
                faults += file_faults("%s (%s)" % (what, kind), taken[kind], machine, installed)
    # A platform with no DLL of the package gets none of its files, and is told so.
    taken = native(installed, "ARM64")
    if not taken["stops"] or taken["library"] or taken["runtime"]:
        faults.append("a C++ project for ARM64 is not stopped, or takes %s"
                      % (taken["library"] + taken["runtime"]))
    return faults


def dotnet_faults(installed):
    """build/Ardune.targets: the DLL of the PlatformTarget beside a program without a
    RuntimeIdentifier, none for AnyCPU or with a RuntimeIdentifier."""
    faults = []
    cases = [({"PlatformTarget": "x86"}, "x86"), ({"PlatformTarget": "x64"}, "x64"),
             ({"PlatformTarget": "AnyCPU"}, None), ({}, None),
             ({"PlatformTarget": "x64", "RuntimeIdentifier": "win-x64"}, None)]
    for properties, arch in cases:
        _, _, items, _ = evaluate([installed / "build" / "Ardune.targets"], properties)
        copied = [(pathlib.Path(include.replace("\\", "/")), metadata)
                  for include, metadata in items.get("None", [])
                  if metadata.get("CopyToOutputDirectory") in ("PreserveNewest", "Always")]
        what = "a .NET project with %s" % (properties or "no PlatformTarget")
        if arch is None:
            if copied:
                faults.append("%s copies %s" % (what, [str(path) for path, _ in copied]))
            continue
        if len(copied) != 1 or copied[0][1].get("Link") != "Ardune.dll":
            faults.append("%s does not copy one Ardune.dll beside the program: %s"
                          % (what, copied))
            continue
        faults += file_faults(what, [copied[0][0]], MACHINES[arch], installed)
    return faults


def msbuild_faults(installed):
    try:
        return native_faults(installed) + dotnet_faults(installed)
    except (Unreadable, ElementTree.ParseError, OSError) as failure:
        return ["the props and targets: %s" % failure]


def main(arguments):
    if arguments[:1] == ["faults"] and len(arguments) == 5:
        installed = pathlib.Path(arguments[1])
        try:
            faults = nuspec_faults(installed, *arguments[2:5])
        except (ValueError, ElementTree.ParseError, zipfile.BadZipFile) as failure:
            faults = ["the nuspec: %s" % failure]
        faults += msbuild_faults(installed)
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    if arguments[:1] == ["native"] and len(arguments) == 3:
        taken = native(pathlib.Path(arguments[1]), arguments[2])
        for kind in ("include", "library", "runtime"):
            for path in taken[kind]:
                print("%s=%s" % (kind, path.resolve()))
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

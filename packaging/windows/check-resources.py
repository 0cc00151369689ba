#!/usr/bin/env python3
"""Reads the application manifest and the version resource back from built Windows
programs (through wrestool) and checks them against what the build configured.

  check-resources.py --wrestool PATH --version 2.1.0 --product NAME --company NAME \
      program.exe|description|aware ...
"""
import argparse
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
WINDOWS_10_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resource(wrestool, exe, rtype, name):
    out = subprocess.run([wrestool, "-x", "--raw", f"--type={rtype}", f"--name={name}", exe],
                         check=True, capture_output=True).stdout
    if not out:
        raise ValueError(f"no resource of type {rtype} named {name}")
    return out


def parse_block(data, pos):
    """One VS_VERSIONINFO-style block: (key, value, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    if length < 6 or pos + length > len(data):
        raise ValueError(f"block at {pos} has a bad length {length}")
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise ValueError(f"block at {pos}: key without an end")
    key = data[pos + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    if value_type == 1:  # text: value_length counts characters, with the terminator
        raw = data[cursor:cursor + 2 * value_length]
        value = raw.decode("utf-16-le").rstrip("\0")
        cursor += 2 * value_length
    else:
        value = data[cursor:cursor + value_length]
        cursor += value_length
    cursor = (cursor + 3) & ~3
    children = []
    while cursor < end:
        child = parse_block(data, cursor)
        children.append(child)
        cursor = (child[3] + 3) & ~3
    return key, value, children, end


def version_info(data):
    key, fixed, children, _ = parse_block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"root block is {key!r}")
    signature, _struc, file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<6I", fixed, 0)
    if signature != 0xFEEF04BD:
        raise ValueError("no VS_FIXEDFILEINFO")
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings, translations = {}, []
    for ckey, _value, grandchildren, _ in children:
        if ckey == "StringFileInfo":
            for table, _v, entries, _e in grandchildren:
                strings[table] = {k: v for k, v, _c, _e2 in entries}
        elif ckey == "VarFileInfo":
            for vkey, vvalue, _c, _e in grandchildren:
                if vkey == "Translation":
                    translations += [struct.unpack_from("<HH", vvalue, i)
                                     for i in range(0, len(vvalue), 4)]
    return split(file_ms, file_ls), split(prod_ms, prod_ls), strings, translations


def check_manifest(text, dpi_aware):
    root = ET.fromstring(text)
    problems = []
    level = root.find(f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/{{{ASM_V3}}}requestedPrivileges/"
                      f"{{{ASM_V3}}}requestedExecutionLevel")
    if level is None or level.get("level") != "asInvoker" or level.get("uiAccess") != "false":
        problems.append("requestedExecutionLevel is not asInvoker")
    oses = [e.get("Id") for e in root.iter(f"{{{COMPAT}}}supportedOS")]
    if WINDOWS_10_11 not in oses:
        problems.append(f"no supportedOS for Windows 10/11 (found {oses})")
    controls = [e for e in root.iter(f"{{{ASM_V1}}}assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0" \
            or controls[0].get("publicKeyToken") != "6595b64144ccf1df":
        problems.append("no dependency on Common Controls 6")
    awareness = root.find(f".//{{{WS_2016}}}dpiAwareness")
    aware = root.find(f".//{{{WS_2005}}}dpiAware")
    if dpi_aware:
        modes = [m.strip() for m in (awareness.text if awareness is not None else "").split(",")]
        if not modes or modes[0] != "PerMonitorV2":
            problems.append(f"dpiAwareness does not start with PerMonitorV2: {modes}")
        if aware is None or aware.text.strip().lower() != "true/pm":
            problems.append("no dpiAware true/pm fallback")
    elif awareness is not None or aware is not None:
        problems.append("declares DPI awareness though its windows do not scale")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wrestool", default="wrestool")
    parser.add_argument("--version", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--company", required=True)
    parser.add_argument("programs", nargs="+", help="program.exe|description|aware or unaware")
    args = parser.parse_args()
    numbers = tuple(int(n) for n in args.version.split(".")) + (0,) * 4
    numbers = numbers[:4]

    failed = False
    for row in args.programs:
        exe, description, dpi = row.split("|")
        name = os.path.basename(exe)
        problems = []
        try:
            manifest = resource(args.wrestool, exe, 24, 1).decode("utf-8")
            problems += check_manifest(manifest, dpi == "aware")
        except (ValueError, subprocess.CalledProcessError, ET.ParseError) as e:
            problems.append(f"manifest: {e}")
        try:
            file_version, product_version, strings, translations = \
                version_info(resource(args.wrestool, exe, 16, 1))
            if file_version != numbers or product_version != numbers:
                problems.append(f"binary versions {file_version} {product_version}, expected {numbers}")
            if (0x0409, 1200) not in translations or "040904b0" not in (t.lower() for t in strings):
                problems.append(f"no U.S. English Unicode string table ({list(strings)}, {translations})")
            table = next((v for t, v in strings.items() if t.lower() == "040904b0"), {})
            expected = {
                "ProductName": args.product,
                "FileDescription": description,
                "CompanyName": args.company,
                "FileVersion": args.version,
                "ProductVersion": args.version,
                "OriginalFilename": name,
            }
            for key, value in expected.items():
                if table.get(key) != value:
                    problems.append(f"{key} is {table.get(key)!r}, expected {value!r}")
        except (ValueError, struct.error, subprocess.CalledProcessError) as e:
            problems.append(f"version resource: {e}")
        if problems:
            failed = True
            print(f"{name}:", *problems, sep="\n  ")
        else:
            print(f"{name}: manifest ({'DPI aware' if dpi == 'aware' else 'scaled by Windows'}) "
                  f"and version resource {args.version} in place")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

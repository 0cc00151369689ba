#!/usr/bin/env python3
"""Turns the window layouts (Qt Designer .ui files) into a C++ table for the
Win32 front end, so that both front ends read one layout per window.

    ui_layout.py OUTPUT.h FORM.ui...

Each form becomes one Layouts::Form: its client size, title and font, and its
controls (gradient panels, gradient buttons, labels) in file order with their
geometry, font, text colour, alignment and the gradient controls' own
properties in the order the file stores them, which is the order they are
restored in.
"""
import sys
import xml.etree.ElementTree as ET

DESIGN_DPI = 96.0
POINTS_PER_INCH = 72.0

# Enumerations of the layouts name the Qt widgets' namespaces; the drawing core
# declares the same enumerators.
ENUM_SCOPES = {"Xipanel::": "Xi::panel::", "Xibutton::": "Xi::button::"}


def cstr(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\u%04x" % ord(ch))
    return '"' + "".join(out) + '"'


def prop(widget, name):
    for p in widget.findall("property"):
        if p.get("name") == name:
            return p
    return None


def font_of(widget):
    p = prop(widget, "font")
    if p is None:
        return None
    f = p.find("font")
    family = f.findtext("family") or ""
    points = float(f.findtext("pointsize") or "0")
    pixels = int(round(points * DESIGN_DPI / POINTS_PER_INCH)) if points > 0 else 0
    bold = (f.findtext("bold") or "false") == "true"
    return family, pixels, bold


def font_expr(font):
    if font is None:
        return "Font{}"
    family, pixels, bold = font
    return "Font{u%s, %d, %s}" % (cstr(family), pixels, "true" if bold else "false")


def geometry(widget):
    p = prop(widget, "geometry")
    if p is None:
        return None
    r = p.find("rect")
    return tuple(int(r.findtext(k)) for k in ("x", "y", "width", "height"))


def text_color(widget):
    p = prop(widget, "palette")
    if p is None:
        return None
    for role in p.iter("colorrole"):
        if role.get("role") == "WindowText":
            c = role.find("brush/color")
            r, g, b = (int(c.findtext(k)) for k in ("red", "green", "blue"))
            return "0xFF%02X%02X%02Xu" % (r, g, b)
    return None


def value_expr(p):
    child = list(p)[0]
    if child.tag == "number":
        return "Value::Number(%sLL)" % child.text.strip()
    if child.tag == "bool":
        return "Value::Number(%d)" % (1 if child.text.strip() == "true" else 0)
    if child.tag == "enum":
        name = child.text.strip()
        for qt, core in ENUM_SCOPES.items():
            if name.startswith(qt):
                return "Value::Number(static_cast<long long>(%s))" % (core + name[len(qt):])
        raise SystemExit("ui_layout: enumeration %s has no core counterpart" % name)
    if child.tag == "string":
        return "Value::Text(u%s)" % cstr(child.text or "")
    raise SystemExit("ui_layout: property %s of type %s is not supported" % (p.get("name"), child.tag))


SKIP = {"geometry", "font", "palette", "text", "textFormat", "alignment"}


def form(path):
    root = ET.parse(path).getroot()
    top = root.find("widget")
    name = top.get("name")
    _, _, width, height = geometry(top)
    title = prop(top, "windowTitle").findtext("string")
    rows = []

    # Every control, in file order, with the name of the control it sits in.
    def walk(node, container):
        for child in node:
            if child.tag == "widget":
                rows.append(control(child, container))
                walk(child, child.get("name"))
            elif child.tag != "property":
                walk(child, container)

    walk(top, name)
    return name, width, height, title, font_of(top), rows


def control(w, container):
    cls = w.get("class")
    name = w.get("name")
    kind = {"TXiPanel": "Kind::Panel", "TXiButton": "Kind::Button", "QLabel": "Kind::Label"}.get(cls)
    if kind is None:
        raise SystemExit("ui_layout: %s of class %s is not supported" % (name, cls))
    geo = geometry(w)
    fill = geo is None
    x, y, width, height = geo or (0, 0, 0, 0)
    props = [p for p in w.findall("property") if p.get("name") not in SKIP]
    text = prop(w, "text")
    align = prop(w, "alignment")
    centred = align is not None and "AlignHCenter" in align.findtext("set", "")
    color = text_color(w)
    return (
        "        {%s, %s, %s, {%d, %d, %d, %d}, %s, %s, %s, %s, %s, {%s}},"
        % (
            kind,
            cstr(name),
            cstr(container),
            x, y, width, height,
            "true" if fill else "false",
            font_expr(font_of(w)),
            color or "0",
            "u" + cstr(text.findtext("string") or "") if text is not None else "nullptr",
            "true" if centred else "false",
            ", ".join("{%s, %s}" % (cstr(p.get("name")), value_expr(p)) for p in props),
        )
    )


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    out = [
        "// Generated by ui_layout.py from the window layouts; do not edit.",
        "#pragma once",
        "",
        '#include "LayoutTypes.h"',
        "",
        "namespace Layouts {",
        "",
    ]
    for path in sys.argv[2:]:
        name, width, height, title, font, rows = form(path)
        out.append("inline const Form %s{" % name)
        out.append("    %s, %d, %d, u%s, %s," % (cstr(name), width, height, cstr(title or ""), font_expr(font)))
        out.append("    {")
        out.extend(rows)
        out.append("    },")
        out.append("};")
        out.append("")
    out.append("}  // namespace Layouts")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

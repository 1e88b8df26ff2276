#!/usr/bin/python3
"""Prints an .xlsx workbook as plain lines, read by openpyxl (an independent reader):
sheets in order, then every cell that has a value, a link or a border, and the column widths."""
import hashlib
import re
import sys
import zipfile

import openpyxl

BORDER = {None: "-", "thin": "t", "medium": "M"}


def cell_line(c):
    if c.value is None:
        kind, value = "empty", ""
    elif isinstance(c.value, (int, float)) and not isinstance(c.value, bool):
        kind, value = "n", repr(c.value)
    else:
        kind, value = "s", c.value
    b = c.border
    borders = "".join(BORDER.get(x.style, "?") for x in (b.left, b.right, b.top, b.bottom))
    parts = [c.coordinate, kind, repr(value), "fmt=" + c.number_format, "border=" + borders]
    if c.font is not None and c.font.sz:
        parts.append("font=%g" % c.font.sz)
    if c.alignment is not None and c.alignment.horizontal:
        parts.append("align=" + c.alignment.horizontal)
    if c.hyperlink is not None:
        parts.append("link=" + (c.hyperlink.target or ""))
    return " ".join(parts)


def ignored_errors(path):
    """Ranges whose "number stored as text" mark is switched off, per sheet part (openpyxl drops them)."""
    found = {}
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            m = re.match(r"xl/worksheets/sheet(\d+)\.xml$", name)
            if m:
                xml = z.read(name).decode("utf-8")
                found[int(m.group(1))] = re.findall(
                    r'<ignoredError sqref="([^"]*)" numberStoredAsText="1"', xml)
    return found


def link_summary(path):
    """For big sheets: per sheet the number of hyperlinks and each link's cell and target, read from
    the package parts directly."""
    with zipfile.ZipFile(path) as z:
        names = sorted((n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)),
                       key=lambda n: int(re.findall(r"\d+", n)[0]))
        for name in names:
            xml = z.read(name).decode("utf-8")
            rels_name = name.replace("worksheets/", "worksheets/_rels/") + ".rels"
            targets = {}
            if rels_name in z.namelist():
                rels = z.read(rels_name).decode("utf-8")
                targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="([^"]*)"', rels))
            links = re.findall(r'<hyperlink ref="([A-Z]+\d+)" r:id="([^"]+)"', xml)
            print("%s hyperlinks %d" % (name, len(links)))
            for ref, rid in links:
                print("link %s %s" % (ref, targets.get(rid, "?")))


def parts(path):
    """Every package part in name order, as its name, size and digest (the time of writing in
    docProps/core.xml masked); reading checks each part's checksum."""
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            print("bad checksum: " + z.testzip())
        for name in sorted(z.namelist()):
            data = z.read(name)
            if name == "docProps/core.xml":
                data = re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", b"TIME", data)
            print("%s %d %s" % (name, len(data), hashlib.sha256(data).hexdigest()))


def main():
    if sys.argv[1] == "--links":
        link_summary(sys.argv[2])
        return
    if sys.argv[1] == "--parts":
        parts(sys.argv[2])
        return
    wb = openpyxl.load_workbook(sys.argv[1])
    ignored = ignored_errors(sys.argv[1])
    print("sheets " + " | ".join(ws.title for ws in wb.worksheets))
    for index, ws in enumerate(wb.worksheets, start=1):
        print("sheet " + ws.title)
        for sqref in ignored.get(index, []):
            print("number-as-text ignored " + sqref)
        for row in ws.iter_rows():
            for c in row:
                b = c.border
                if c.value is not None or c.hyperlink is not None or any(
                        x.style for x in (b.left, b.right, b.top, b.bottom)):
                    print(cell_line(c))
        for letter, dim in sorted(ws.column_dimensions.items()):
            if dim.width:
                print("width %s %.2f" % (letter, dim.width))


main()

#!/usr/bin/python3
"""Prints an .xlsx workbook as plain lines, read by openpyxl (an independent reader):
sheets in order, then every cell that has a value, a link or a border, and the column widths."""
import sys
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


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    print("sheets " + " | ".join(ws.title for ws in wb.worksheets))
    for ws in wb.worksheets:
        print("sheet " + ws.title)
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

#!/usr/bin/env python3
"""What a stored OpenDocument spreadsheet holds, cell by cell, with style names resolved to what they say.

  ods_cells.py FILE.ods

Per sheet: the column widths, then each row with its outline depth and its cells (look, value, text,
link); then the filter ranges, and per sheet the frozen panes and the active sheet. Two documents with the
same cells and looks print the same, whatever the office named their automatic styles. Row heights are
left out.
"""

import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "config": "urn:oasis:names:tc:opendocument:xmlns:config:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def canonical(element, drop=("style:name",)):
    attrs = sorted((k, v) for k, v in element.attrib.items() if k not in [q(d) for d in drop])
    inner = "".join(canonical(c, ()) for c in element)
    return "<%s %s>%s%s" % (element.tag.split("}")[1], attrs, (element.text or "").strip(), inner)


archive = zipfile.ZipFile(sys.argv[1])
content = ET.fromstring(archive.read("content.xml"))
styles_root = ET.fromstring(archive.read("styles.xml"))

data_styles = {}
for root in (styles_root, content):
    for kind in ("number:number-style", "number:date-style"):
        for s in root.iter(q(kind)):
            data_styles[s.get(q("style:name"))] = canonical(s)

looks, widths = {}, {}
for root in (styles_root, content):
    for s in root.iter(q("style:style")):
        name = s.get(q("style:name"))
        family = s.get(q("style:family"))
        if family == "table-cell":
            parts = [canonical(c, ()) for c in s]
            data = s.get(q("style:data-style-name"))
            if data:
                parts.append(data_styles.get(data, data))
            looks[name] = " ".join(parts)
        elif family == "table-column":
            p = s.find(q("style:table-column-properties"))
            widths[name] = p.get(q("style:column-width")) if p is not None else ""
looks["Default"] = ""

out = []


def cell_text(cell):
    lines = []
    for p in cell.findall(q("text:p")):
        text = p.text or ""
        for child in p:
            if child.tag == q("text:s"):
                text += " " * int(child.get(q("text:c"), "1"))
            elif child.tag == q("text:tab"):
                text += "\t"
            elif child.tag == q("text:a"):
                text += "[%s|%s]" % (child.get(q("xlink:href")), "".join(child.itertext()))
            else:
                text += "".join(child.itertext())
            text += child.tail or ""
        lines.append(text)
    return "\n".join(lines)


def rows(element, depth, defaults):
    for child in element:
        if child.tag == q("table:table-row-group"):
            rows(child, depth + 1, defaults)
        elif child.tag == q("table:table-rows"):
            rows(child, depth, defaults)
        elif child.tag == q("table:table-row"):
            cells = []
            column = 0
            for cell in child:
                if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                    continue
                repeat = int(cell.get(q("table:number-columns-repeated"), "1"))
                for _ in range(min(repeat, 64)):
                    style = cell.get(q("table:style-name"))
                    if style is None:
                        style = defaults[column] if column < len(defaults) else "Default"
                    value = cell.get(q("office:value-type"), "")
                    number = cell.get(q("office:value")) or cell.get(q("office:date-value")) or ""
                    cells.append("%s|%s|%s|%s" % (looks.get(style, style), value, number, cell_text(cell)))
                    column += 1
            while cells and cells[-1] == "|||":
                cells.pop()
            repeat = int(child.get(q("table:number-rows-repeated"), "1"))
            out.append("  row depth %d x%d: %s" % (depth, min(repeat, 2), cells))


for table in content.iter(q("table:table")):
    out.append("sheet " + table.get(q("table:name")))
    column_widths, defaults = [], []
    for col in table.iter(q("table:table-column")):
        repeat = int(col.get(q("table:number-columns-repeated"), "1"))
        for _ in range(min(repeat, 64)):
            column_widths.append(widths.get(col.get(q("table:style-name")), ""))
            defaults.append(col.get(q("table:default-cell-style-name"), "Default"))
    out.append("  widths %s" % column_widths)
    rows(table, 0, defaults)

for r in content.iter(q("table:database-range")):
    out.append("filter %s buttons %s" % (r.get(q("table:target-range-address")),
                                          r.get(q("table:display-filter-buttons"))))

settings = ET.fromstring(archive.read("settings.xml"))
for entry in settings.iter(q("config:config-item-map-entry")):
    name = entry.get(q("config:name"))
    if name is None:
        continue
    items = {i.get(q("config:name")): i.text for i in entry.findall(q("config:config-item"))}
    split = [items.get(k) for k in ("HorizontalSplitMode", "VerticalSplitMode", "HorizontalSplitPosition",
                                    "VerticalSplitPosition")]
    if any(split):
        out.append("panes %s %s" % (name, split))
for item in settings.iter(q("config:config-item")):
    if item.get(q("config:name")) == "ActiveTable":
        out.append("active " + (item.text or ""))

sys.stdout.write("\n".join(out) + "\n")

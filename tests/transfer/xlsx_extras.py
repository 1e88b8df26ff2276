#!/usr/bin/python3
"""Prints what openpyxl (an independent reader) sees of a workbook's navigation aids: per sheet its
name, frozen pane, autofilter range, outline summary setting, the outline level of every grouped row,
and every cell right of a given column with its type and number format.

  xlsx_extras.py FILE [FIRST_COLUMN_LETTER]"""
import datetime
import sys

import openpyxl
from openpyxl.utils import column_index_from_string

path = sys.argv[1]
first = column_index_from_string(sys.argv[2]) if len(sys.argv) > 2 else 1
book = openpyxl.load_workbook(path)
for ws in book.worksheets:
    print("sheet", ws.title)
    print("freeze", ws.freeze_panes)
    print("filter", ws.auto_filter.ref)
    print("summaryBelow", ws.sheet_properties.outlinePr.summaryBelow if ws.sheet_properties.outlinePr else None)
    for r, dim in sorted(ws.row_dimensions.items()):
        if dim.outlineLevel:
            print("level", r, dim.outlineLevel, "hidden" if dim.hidden else "open")
    for row in ws.iter_rows(min_col=first):
        for c in row:
            if c.value is None:
                continue
            if isinstance(c.value, datetime.datetime):
                kind = "d"
            elif isinstance(c.value, (int, float)) and not isinstance(c.value, bool):
                kind = "n"
            else:
                kind = "s"
            print(c.coordinate, kind, c.value if kind != "d" else c.value.isoformat(), c.number_format)

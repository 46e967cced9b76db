#!/usr/bin/python3
"""Reads a spreadsheet back for the end-to-end tests and prints it as text.

    read_sheet.py xlrd FILE         one block per worksheet, read with xlrd
    read_sheet.py csv FILE...       CSV files (ssconvert's output), one block each
    read_sheet.py font FILE TEXT    the font of the first cell holding TEXT (xlrd)

A block is "#sheet NAME" followed by one line per row that has text: the
row number, a tab, and the row's cells in column order separated by tabs.
"""
import csv
import sys


def print_rows(name, rows):
    print("#sheet " + name)
    for number, cells in rows:
        cells = [c for c in cells if c.strip()]
        if cells:
            print(str(number) + "\t" + "\t".join(cells))


def cell_text(cell):
    import xlrd
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        value = cell.value
        return repr(value)
    return str(cell.value)


def read_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        rows = []
        for r in range(sheet.nrows):
            rows.append((r, [cell_text(sheet.cell(r, c)) for c in range(sheet.row_len(r))]))
        print_rows(sheet.name, rows)


def read_csv(paths):
    for path in paths:
        with open(path, newline="", encoding="utf-8") as f:
            print_rows(path, list(enumerate(csv.reader(f))))


def font_of(path, text):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if str(cell.value) == text:
                    xf = book.xf_list[cell.xf_index]
                    font = book.font_list[xf.font_index]
                    rgb = book.colour_map.get(font.colour_index)
                    colour = "none" if rgb is None else "%02X%02X%02X" % tuple(rgb)
                    print("%s bold=%d italic=%d colour=%s cell=%d,%d" %
                          (font.name, font.bold, font.italic, colour, r, c))
                    return
    print("not found")


def main():
    mode = sys.argv[1]
    if mode == "xlrd":
        read_xlrd(sys.argv[2])
    elif mode == "csv":
        read_csv(sys.argv[2:])
    elif mode == "font":
        font_of(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Prints the cells of a flat ODS file (LibreOffice Calc's reading of a
spreadsheet) for the tests, one line per cell with text:

    ROW<TAB>COLUMN<TAB>TEXT<TAB>COLOUR<TAB>BOLD

ROW and COLUMN 0-based; COLOUR the text colour as #rrggbb ("auto" when the
cell's style names none); BOLD 1 or 0. A cell without a style of its own
takes its column's default style, as Calc does.
"""
import sys
import xml.etree.ElementTree as ET

NS = {
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def main(path):
    root = ET.parse(path).getroot()
    styles = {}
    for st in root.iter(q("style", "style")):
        colour, bold = "auto", "0"
        for tp in st.iter(q("style", "text-properties")):
            colour = tp.get(q("fo", "color"), colour)
            bold = "1" if tp.get(q("fo", "font-weight")) == "bold" else bold
        styles[st.get(q("style", "name"))] = (colour, bold)
    table = next(root.iter(q("table", "table")))
    defaults = []
    for col in table.iter(q("table", "table-column")):
        repeat = int(col.get(q("table", "number-columns-repeated"), "1"))
        defaults += [col.get(q("table", "default-cell-style-name"))] * min(repeat, 1024)
    row = 0
    for tr in table.iter(q("table", "table-row")):
        column = 0
        for cell in tr:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            text = "\n".join("".join(p.itertext()) for p in cell.iter(q("text", "p")))
            if text:
                name = cell.get(q("table", "style-name"))
                if name is None and column < len(defaults):
                    name = defaults[column]
                colour, bold = styles.get(name, ("auto", "0"))
                print("%d\t%d\t%s\t%s\t%s" % (row, column, text, colour, bold))
            column += repeat
        row += int(tr.get(q("table", "number-rows-repeated"), "1"))


if __name__ == "__main__":
    main(sys.argv[1])

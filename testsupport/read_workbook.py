#!/usr/bin/env python3
# Dumps a workbook as JSON for the tests: XLSX through openpyxl, XLS through xlrd with its
# formatting. Exit 3 when the reader is missing.
import io
import json
import re
import sys
import zipfile


def wanted(row, last):
    # 1-based rows: the first LIMIT and the last one.
    return LIMIT is None or row <= LIMIT or row == last


ROW = re.compile(rb'<row\b[^>]*?(?:/>|>.*?</row>)', re.S)
ROW_NUMBER = re.compile(rb'<row\b[^>]*?\sr="(\d+)"')
ROW_CELLS = re.compile(rb'^(<row\b[^>]*>).*</row>$', re.S)


def without_unwanted_cells(path):
    # With a row limit, the cells of the rows left out are dropped before openpyxl reads
    # the file (it would spend seconds on a long sheet); the rows themselves, with their
    # heights, stay. Unchanged when a row has no number.
    source = zipfile.ZipFile(path)
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as target:
        for item in source.infolist():
            data = source.read(item)
            if item.filename.startswith('xl/worksheets/') and item.filename.endswith('.xml'):
                rows = ROW.findall(data)
                numbers = [ROW_NUMBER.match(r) for r in rows]
                if all(numbers):
                    with_cells = [int(n.group(1)) for r, n in zip(rows, numbers) if b'<c' in r]
                    last = max(with_cells, default=0)

                    def trim(m):
                        r = m.group(0)
                        n = int(ROW_NUMBER.match(r).group(1))
                        if wanted(n, last) or r.endswith(b'/>'):
                            return r
                        return ROW_CELLS.sub(rb'\1</row>', r)

                    data = ROW.sub(trim, data)
            target.writestr(item, data)
    out.seek(0)
    return out


def xlsx(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit(3)
    wb = openpyxl.load_workbook(path if LIMIT is None else without_unwanted_cells(path))
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        last = ws.max_row
        for row in ws.iter_rows():
            if not wanted(row[0].row, last):
                continue
            for c in row:
                if c.value is None and not c.font.b and c.fill.fill_type is None:
                    continue
                fill = None
                if c.fill.fill_type == 'solid':
                    fill = str(c.fill.fgColor.rgb)[-6:]
                value = c.value
                if hasattr(value, 'isoformat'):
                    value = value.isoformat()
                cells[c.coordinate] = {
                    'v': value, 'fmt': c.number_format, 'bold': bool(c.font.b),
                    'wrap': bool(c.alignment.wrap_text), 'fill': fill,
                    'link': c.hyperlink.target if c.hyperlink else None,
                }
        widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
        hidden = [k for k, v in ws.column_dimensions.items() if v.hidden]
        heights = {str(k): v.height for k, v in ws.row_dimensions.items() if v.height}
        sheets.append({'name': ws.title, 'cells': cells, 'merges': sorted(str(m) for m in ws.merged_cells.ranges),
                       'freeze': ws.freeze_panes, 'widths': widths, 'hidden': hidden, 'heights': heights,
                       'rows': ws.max_row})
    return sheets


def xls(path):
    try:
        import xlrd
    except ImportError:
        sys.exit(3)
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        cells = {}
        links = {(h.frowx, h.fcolx): h.url_or_path for h in sh.hyperlink_list}
        for r in range(sh.nrows):
            if not wanted(r + 1, sh.nrows):
                continue
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                fmt = book.format_map[xf.format_key].format_str
                fill = None
                if xf.background.fill_pattern == 1:
                    rgb = book.colour_map.get(xf.background.pattern_colour_index)
                    fill = '%02X%02X%02X' % rgb if rgb else None
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_BLANK:
                    value = None
                ref = xlrd.formula.cellname(r, c).replace('$', '')
                cells[ref] = {'v': value, 'fmt': fmt, 'bold': font.bold == 1 or font.weight >= 700,
                              'wrap': xf.alignment.text_wrapped == 1, 'fill': fill, 'link': links.get((r, c))}
        widths = {xlrd.formula.colname(k): v.width / 256.0 for k, v in sh.colinfo_map.items()}
        hidden = [xlrd.formula.colname(k) for k, v in sh.colinfo_map.items() if v.hidden]
        heights = {str(k + 1): v.height / 20.0 for k, v in sh.rowinfo_map.items() if not v.has_default_height}
        merges = sorted('%s:%s' % (xlrd.formula.cellname(r0, c0).replace('$', ''),
                                   xlrd.formula.cellname(r1 - 1, c1 - 1).replace('$', ''))
                        for r0, r1, c0, c1 in sh.merged_cells)
        freeze = None
        if sh.panes_are_frozen and sh.horz_split_pos:
            freeze = 'A%d' % (sh.horz_split_pos + 1)
        sheets.append({'name': sh.name, 'cells': cells, 'merges': merges, 'freeze': freeze, 'widths': widths,
                       'hidden': hidden, 'heights': heights, 'rows': sh.nrows})
    return sheets


LIMIT = None


def main():
    global LIMIT
    path = sys.argv[1]
    if len(sys.argv) > 2:
        LIMIT = int(sys.argv[2])
    with open(path, 'rb') as f:
        head = f.read(8)
    sheets = xls(path) if head.startswith(b'\xd0\xcf\x11\xe0') else xlsx(path)
    # One string: the C encoder, many times quicker than dump()'s small writes.
    sys.stdout.write(json.dumps({'sheets': sheets}, default=str))


main()

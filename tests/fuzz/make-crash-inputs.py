#!/usr/bin/env python3
"""Makes the damaged workbooks of tests/fuzz/crashes/ that were found by hand
(the ones libFuzzer finds are saved there by scripts/fuzz.sh), and the
workbook seed with a value in the last column:

- xls:  the shipped "Employee Names.xls" with a few bytes changed, kept where
        they make FreeXL crash or declare far more than the file holds;
- xlsx: workbooks whose cells sit in column XFD only, which a reader that pads
        each row up to a cell's column turns into gigabytes.

Run from anywhere; the files are written next to this script."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SHIPPED = os.path.join(ROOT, 'resources', 'Data', 'Employee Names.xls')

# Offsets inside the shipped workbook (its Workbook stream starts at 0x200).
DIMENSION = 0x670  # the sheet's DIMENSION record: 00 02 0E 00, then rwMic, rwMac, colMic, colMac
HEADER_RECORD = 0x6A0  # the sheet's HEADER record (14 00 05 00 ...)


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), 'wb') as f:
        f.write(data)


def xls_inputs():
    shipped = open(SHIPPED, 'rb').read()
    assert shipped[DIMENSION:DIMENSION + 4] == b'\x00\x02\x0e\x00', 'the shipped workbook changed'

    def dimension(rows, columns):
        data = bytearray(shipped)
        struct.pack_into('<IIHH', data, DIMENSION + 4, 0, rows, 0, columns)
        return bytes(data)

    # The most rows FreeXL 1.0 takes (2^23) on a sheet of 6: a reader that
    # reserves what the file declares wants gigabytes.
    write('crashes/xls', 'declares-8388608-rows.xls', dimension(8388608, 2))
    # 8,323,078 rows: one byte of the row count changed.
    data = bytearray(shipped)
    data[DIMENSION + 10] = 0x7F
    write('crashes/xls', 'row-count-byte-changed.xls', bytes(data))
    # 8M rows of 256 columns: FreeXL itself asks for 32 GB.
    write('crashes/xls', 'declares-2g-cells.xls', dimension(8388608, 256))
    # One byte of the HEADER record's length: FreeXL reads past its buffers and
    # crashes inside freexl_open.
    data = bytearray(shipped)
    data[HEADER_RECORD + 0x0B] = 0x80
    write('crashes/xls', 'freexl-open-segfault.xls', bytes(data))


def xlsx(rows_xml):
    parts = {
        '[Content_Types].xml':
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/></Types>',
        '_rels/.rels':
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="xl/workbook.xml"/></Relationships>',
        'xl/workbook.xml':
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        'xl/_rels/workbook.xml.rels':
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        'xl/sharedStrings.xml':
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>x</t></si></sst>',
        'xl/worksheets/sheet1.xml':
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
            + rows_xml + '</sheetData></worksheet>',
    }
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for part, text in parts.items():
            info = zipfile.ZipInfo(part, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    return buffer.getvalue()


def xlsx_inputs():
    # 1,048,576 rows (every row a sheet may have), each holding one cell in the
    # last column, XFD: 107 KB packed, about 400 GB for a reader that pads.
    write('crashes/xlsx', 'column-xfd-every-row.xlsx', xlsx('<row><c r="XFD1" t="s"><v>0</v></c></row>' * 1048576))
    # A few rows with a value in A and one stray value in XFD: a sheet that
    # is read, padding and all.
    write('seeds/xlsx', 'one-cell-in-xfd.xlsx',
          xlsx('<row><c r="A1" t="s"><v>0</v></c></row>' * 3 + '<row><c r="XFD4" t="s"><v>0</v></c></row>'))


if __name__ == '__main__':
    xls_inputs()
    xlsx_inputs()

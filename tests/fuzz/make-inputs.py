#!/usr/bin/env python3
"""Makes the seed corpus of every harness (tests/fuzz/seeds/NAME/, from the
test fixtures) and the damaged workbooks of tests/fuzz/crashes/ that were
found by hand (the inputs libFuzzer finds are copied there after their fix):

- xls:  the shipped "Employee Names.xls" with a few bytes changed, kept where
        they made FreeXL (the library once used) crash or declare far more
        than the file holds;
- xlsx: workbooks whose cells sit in column XFD only, which a reader that pads
        each row up to a cell's column turns into gigabytes.

Run from anywhere; the files are written next to this script."""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zlib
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
    # A test fixture: a few rows with a value in A and one stray value in XFD,
    # a sheet that is read, padding and all.
    write('../templates/data', 'one-cell-in-xfd.xlsx',
          xlsx('<row><c r="A1" t="s"><v>0</v></c></row>' * 3 + '<row><c r="XFD4" t="s"><v>0</v></c></row>'))


def seeds(name, inputs):
    for i, data in enumerate(inputs, 1):
        write('seeds/' + name, f'seed-{i:02d}', data if isinstance(data, bytes) else data.encode('utf-8'))


def link_frame(kind, command, reader, sequence, status, payload):
    header = bytes([0x48, 0x50, kind, command]) + struct.pack('<IHHH', reader, sequence, status, len(payload))
    body = header + payload
    return body + struct.pack('<I', zlib.crc32(body) & 0xFFFFFFFF)


def zip_of(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


SHOP_MENU = ('# Shop floor menu\r\n[F1] Department\r\n100  Sales\r\n200  Warehouse\r\n\r\n'
             '[F2] Job\r\n1\tAssembly\r\n007 Packing line 2\r\n[f12]  Break reason\r\n10 Lunch\r\n')


def fkey_block(menu):
    """The block fkparse makes of a menu (FKPARSE names the program)."""
    program = os.environ.get('FKPARSE')
    if not program:
        return None
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'menu.txt')
        open(path, 'w').write(menu)
        subprocess.run([program, path], check=True)
        return open(os.path.join(folder, 'menu.BIN'), 'rb').read()


def all_seeds():
    seeds('stored_text', [b'\x00SGVsbG8sIHdvcmxkIQ==', b'\x01QUJDREVGR0hJSktMTU5PUA==', b'\x00', b'\x02====',
                          b'\x00Zm9vYmFy\r\nZm9v'])
    seeds('list_file', [b'\xffline one\nline two', b'\x00\x01\x02\x03\x04\x05\x06\x07\xff',
                        b'ftp.example.com\xffftp.example.com\nanonymous\nsecret;with;semicolons'])
    seeds('profile_file', ['Settings\x01MessageDelay\x011500\x01[Settings]\r\nMessageDelay=1000\r\n'
                           'DefaultMachineTab=2\r\n[Database]\r\nMain=QUJD\r\n',
                           'Proxy\x01Host\x01 spaced \x01; comment\n[proxy]\nhost = "quoted"\n[Proxy]\nPort=8080\n',
                           'Skin\x01File\x01Longhorn.skn\x01\xef\xbb\xbf[Skin]\nFile=Graphite.skn'])
    seeds('connection_string', ['Provider=SQLite;Data Source=/d/Vanedesk.db',
                                'Provider=SQLite;Data Source=/d/a.db;Mode=Read',
                                'Provider=PostgreSQL;Host=db;Port=6543;Database=tv;User ID=me;Password="a;b=c""d";'
                                'Timeout=45',
                                'Provider=ODBC;Driver={PostgreSQL Unicode};Server=h;Pwd="a;b"',
                                'Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/Employee Names.xls;'
                                'Extended Properties="Excel 8.0;HDR=YES;"',
                                'junk;Password=Secret;more junk', 'Pwd = "Sec;ret'])
    seeds('user_record', ['1234,0A1B2C3D4E5F607182,1,0,0', '  1234 , 0A1B2C3D4E5F607182 ,5, 200 ,3,  ',
                          '0000001234,0a1b2c3d4e5f607182,1,0,0', '1234,%2%2%2%2%2%2%2%2%2,1,0,0',
                          '1234,0A1B2C3D4E5F6071G2,x,1.5,z'])
    seeds('link_frame', [b'\x07' + link_frame(0x51, 0x10, 1, 1, 0, b''),
                         b'\x20' + link_frame(0x41, 0x22, 7, 2, 0, bytes(range(24))),
                         b'\x03' + b'noise' + link_frame(0x51, 0x30, 0xFFFFFFFF, 65535, 1, b'HP' * 40)
                         + link_frame(0x41, 0x30, 1, 3, 2, b'\xff' * 100)])
    seeds('fkey_menu', [SHOP_MENU, '[F1] A\n1 A\n[F1] B\n1 B\n', '\xef\xbb\xbf; only\n[F3] Key\n999999 Top\n',
                        '[F1] 12345678901234567\n1 A\n'])
    block = fkey_block(SHOP_MENU)
    seeds('fkey_block', [b''] + ([block] if block else []))
    seeds('version_file', ['1.0.0.2\r\nNew features\r\n1234567\r\nhttp://example.com/download\r\n',
                           '1.0.0.1\nsame\n0\n\n', '2.0\rnotes\r-12\raddress', '9.9.9.9\x01notes\x01https://x'])
    seeds('csv', ['Employee_ID,Employee_FullName\r\n1001,John Smith\r\n1005,"O\'Brien, Patrick"\r\n',
                  'id;name\n7;"Smith; ""Jo""\nJr"\n', 'a\tb\n1\t2', ',,x\n\n"unclosed'])
    names = os.path.join(ROOT, 'tests', 'templates', 'data')
    seeds('xlsx', [open(os.path.join(names, 'names.xlsx'), 'rb').read(),
                   open(os.path.join(names, 'names-inline.xlsx'), 'rb').read(),
                   b'<sst><si><t>Employee_ID</t></si><si><r><t>Full</t></r><r><t>Name</t></r>'
                   b'<rPh><t>x</t></rPh></si></sst>\x00<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
                   b'<c r="B1" t="s"><v>1</v></c></row><row r="3"><c r="A3"><v>1001</v></c><c r="C3" t="inlineStr">'
                   b'<is><t>inline</t></is></c><c t="b"><v>1</v></c></row></sheetData></worksheet>'])
    seeds('xls', [open(SHIPPED, 'rb').read()])
    seeds('update_archive', [b'Data/names.csv\n' + zip_of([('vanedesk', b'\x7fELF', 0o100755),
                                                             ('Data/', b'', 0o40755),
                                                             ('Skin/Longhorn.skn', b'QWidget {}', None)]),
                             b'../outside\n' + zip_of([('System/link', b'../Data', 0o120777)]),
                             b'C:/x\n' + zip_of([('a/./b/../c', b'x', None)])])


if __name__ == '__main__':
    xls_inputs()
    xlsx_inputs()
    all_seeds()

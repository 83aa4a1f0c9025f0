#!/usr/bin/env bash
# Makes the workbooks the tests keep as files, with the program that writes
# them: LibreOffice (Debian's libreoffice-calc-nogui and python3-uno) saves
# one catalogue as Excel 97-2003 (.xls, once more with the formula's value in
# its place) and as Office Open XML (.xlsx), and
# saves it again with a password as .xlsx, .xls and .ods. The catalogue
# has a cover sheet before its products, a title row, numbers, a code with
# leading zeros kept as text, a formula and a date column.
#
#   tests/job/workbooks/make-fixtures.sh
#
# freexl-fails.xls is not made here: the sheet fuzzer made it from
# libreoffice-values.xls, and FreeXL 1.0.6 fails on it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/catalogue.fods" <<'FODS'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
  <table:table table:name="Cover">
   <table:table-row><table:table-cell office:value-type="string"><text:p>Spring catalogue</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>Prices in EUR</text:p></table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="Products">
   <table:table-row><table:table-cell office:value-type="string"><text:p>Our products</text:p></table:table-cell></table:table-row>
   <table:table-row/>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Product Name</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>SKU</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Price</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Added</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Blue mug</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>00123</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="19.95"><text:p>19.95</text:p></table:table-cell>
    <table:table-cell office:value-type="date" office:date-value="2026-03-01"><text:p>03/01/26</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Tea towel, "linen"</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="12345"><text:p>12345</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="7.5"><text:p>7.50</text:p></table:table-cell>
    <table:table-cell office:value-type="date" office:date-value="2026-03-02"><text:p>03/02/26</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Café crème</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>CC-1</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.C5]*2" office:value-type="float" office:value="15"><text:p>15</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
FODS

export HOME="$work/home"
# Saved through LibreOffice's own API, which takes a password.
/usr/bin/python3 - "$work" "$here" <<'PY'
import os, subprocess, sys, time
import uno
from com.sun.star.beans import NamedValue, PropertyValue
work, here = sys.argv[1], sys.argv[2]
pipe = "dodediz-fixtures-%d" % os.getpid()
office = subprocess.Popen(["soffice", "--headless", "--norestore", "--nologo",
    "--accept=pipe,name=%s;urp;" % pipe])
def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p
def named(name, value):
    p = NamedValue(); p.Name = name; p.Value = value; return p
try:
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    for attempt in range(600):
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            if office.poll() is not None:
                raise SystemExit("soffice ended before it answered")
            time.sleep(0.1)
    else:
        raise SystemExit("soffice did not answer")
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(work + "/catalogue.fods"), "_blank", 0,
        (prop("Hidden", True),))
    saves = [("libreoffice.xls", "MS Excel 97", None), ("libreoffice.xlsx", "Calc MS Excel 2007 XML", None),
        ("protected.xls", "MS Excel 97", "secret"), ("protected.xlsx", "Calc MS Excel 2007 XML", "secret"),
        ("protected.ods", "calc8", "secret")]
    for name, filter_name, password in saves:
        args = [prop("FilterName", filter_name)]
        if password and filter_name.startswith("Calc MS Excel 2007"):
            # The Office Open XML filter encrypts with the password its data names.
            args.append(prop("EncryptionData", uno.Any("[]com.sun.star.beans.NamedValue",
                (named("OOXPassword", password), named("CryptoType", "Standard")))))
        elif password:
            args.append(prop("Password", password))
        document.storeToURL(uno.systemPathToFileUrl(here + "/" + name), tuple(args))
    # FreeXL reads no formula's value: the same workbook with the value in
    # place of the formula.
    document.Sheets.getByName("Products").getCellByPosition(2, 5).setValue(15)
    document.storeToURL(uno.systemPathToFileUrl(here + "/libreoffice-values.xls"), (prop("FilterName", "MS Excel 97"),))
    document.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
finally:
    if office.poll() is None:
        office.terminate()
    office.wait(timeout=60)
PY
echo "made libreoffice.xls, libreoffice-values.xls, libreoffice.xlsx, protected.xls, protected.xlsx and protected.ods in $here"

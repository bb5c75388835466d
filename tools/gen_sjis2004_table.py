#!/usr/bin/env python3
"""Generates src/data/sjis2004_table.cpp, the Shift_JIS-2004 to UTF-16 table.

Usage: gen_sjis2004_table.py OUTPUT.cpp [JISX0213_MAPPING.txt]

The table comes from Python's standard codec `shift_jis_2004`, with three codes
changed to the forms the reader uses: 0x815C -> U+2014, 0x81D4 -> U+FF5F and
0x81D5 -> U+FF60. The script checks the shape of the result and exits non-zero
when anything is off, so a different Python cannot silently change the data.

When a JIS X 0213:2004 mapping file keyed by plane-row-cell ("3-XXXX" for plane
1, "4-XXXX" for plane 2, GL encoding) is given, every generated entry is
compared with it. Differences that the file itself names as an alternative
("Fullwidth: U+xxxx" or "Windows: U+xxxx") are listed as expected; any other
difference fails the run.
"""

import os
import re
import sys

TABLE_SIZE = 11272  # row index x 188 + cell index, through code 0xFCF4
NO_CHAR = 0xFFFFFFFF

EXPECTED_TWO_UNIT = 25
EXPECTED_ABOVE_BMP = 303
EXPECTED_UNASSIGNED = 39

OVERRIDES = {0x815C: 0x2014, 0x81D4: 0xFF5F, 0x81D5: 0xFF60}

# Plane-2 rows by lead byte 0xF0 + j: the first list uses trail bytes 0x40-0x9E,
# the second 0x9F-0xFC.
PLANE2_ODD_ROWS = [1, 3, 5, 13, 15, 79, 81, 83, 85, 87, 89, 91, 93]
PLANE2_EVEN_ROWS = [8, 4, 12, 14, 78, 80, 82, 84, 86, 88, 90, 92, 94]


def fail(message):
    sys.stderr.write("gen_sjis2004_table: ERROR: " + message + "\n")
    sys.exit(1)


def code_of_index(index):
    row, cell = divmod(index, 188)
    lead = row + 0x81 if row <= 30 else row + 0xC1
    trail = cell + 0x40 if cell <= 62 else cell + 0x41
    return lead * 256 + trail


def entry_of_text(text):
    """Packs one decoded character (or base + combining mark) into 32 bits."""
    # A lone code point must stay below the two-unit range, and a packed pair
    # must reach it, or the reader could not tell the two apart.
    if len(text) == 1 and ord(text) < 0x100000:
        return ord(text)
    if len(text) == 2 and 0x10 <= ord(text[0]) <= 0xFFFF and ord(text[1]) <= 0xFFFF:
        return (ord(text[0]) << 16) | ord(text[1])
    return None


def build_table():
    table = []
    for index in range(TABLE_SIZE):
        code = code_of_index(index)
        if code in OVERRIDES:
            table.append(OVERRIDES[code])
            continue
        try:
            text = bytes([code >> 8, code & 0xFF]).decode("shift_jis_2004")
        except UnicodeDecodeError:
            table.append(NO_CHAR)
            continue
        value = entry_of_text(text)
        if value is None:
            fail("code 0x%04X decodes to %r, which one entry cannot hold" % (code, text))
        table.append(value)
    return table


def check_counts(table):
    if len(table) != TABLE_SIZE:
        fail("%d entries, expected %d" % (len(table), TABLE_SIZE))
    if code_of_index(TABLE_SIZE - 1) != 0xFCF4:
        fail("last entry is 0x%04X, expected 0xFCF4" % code_of_index(TABLE_SIZE - 1))
    two_unit = sum(1 for v in table if v != NO_CHAR and v >= 0x100000)
    above_bmp = sum(1 for v in table if 0x10000 <= v <= 0xFFFFF)
    unassigned = [code_of_index(i) for i, v in enumerate(table) if v == NO_CHAR]
    problems = []
    if two_unit != EXPECTED_TWO_UNIT:
        problems.append("%d two-unit entries, expected %d" % (two_unit, EXPECTED_TWO_UNIT))
    if above_bmp != EXPECTED_ABOVE_BMP:
        problems.append("%d entries above the BMP, expected %d" % (above_bmp, EXPECTED_ABOVE_BMP))
    if len(unassigned) != EXPECTED_UNASSIGNED:
        problems.append(
            "%d unassigned codes, expected %d" % (len(unassigned), EXPECTED_UNASSIGNED))
    outside = [c for c in unassigned if not 0x82 <= c >> 8 <= 0x87]
    if outside:
        problems.append("unassigned codes outside lead bytes 0x82-0x87: " +
                        " ".join("0x%04X" % c for c in outside))
    for v in table:
        if v != NO_CHAR and v >= 0x100000 and (0xD800 <= v >> 16 <= 0xDFFF
                                               or 0xD800 <= v & 0xFFFF <= 0xDFFF):
            problems.append("two-unit entry 0x%08X holds a surrogate" % v)
    if problems:
        fail("; ".join(problems))
    return two_unit, above_bmp, len(unassigned)


def kuten_to_sjis(plane, row, cell):
    if not (1 <= row <= 94 and 1 <= cell <= 94):
        return None
    if plane == 1:
        lead = (row + 1) // 2 + 0x80
        if lead >= 0xA0:
            lead += 0x40
        odd = row % 2 == 1
    elif plane == 2:
        if row in PLANE2_ODD_ROWS:
            lead, odd = 0xF0 + PLANE2_ODD_ROWS.index(row), True
        elif row in PLANE2_EVEN_ROWS:
            lead, odd = 0xF0 + PLANE2_EVEN_ROWS.index(row), False
        else:
            return None
    else:
        return None
    if odd:
        trail = cell + 0x3F
        if trail >= 0x7F:
            trail += 1
    else:
        trail = cell + 0x9E
    return lead * 256 + trail


def table_lookup(table, code):
    lead, trail = code >> 8, code & 0xFF
    row = lead - 0x81 if lead <= 0x9F else lead - 0xC1
    cell = trail - 0x40 if trail <= 0x7E else trail - 0x41
    index = row * 188 + cell
    return table[index] if index < len(table) else NO_CHAR


def format_value(v):
    if v == NO_CHAR:
        return "none"
    if v >= 0x100000:
        return "U+%04X+%04X" % (v >> 16, v & 0xFFFF)
    return "U+%04X" % v


LINE_RE = re.compile(r"^([34])-([0-9A-Fa-f]{4})\t(\S*)\t(.*)$")
ALT_RE = re.compile(r"(Fullwidth|Windows): U\+([0-9A-Fa-f]+)")


def cross_check(table, path):
    """Compares the table with the plane-row-cell mapping file; returns the
    number of differences the file explains and fails on any other."""
    seen = set()
    explained = []
    unexplained = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            m = LINE_RE.match(line)
            if not m:
                unexplained.append("unreadable line: " + line)
                continue
            plane = 1 if m.group(1) == "3" else 2
            gl = int(m.group(2), 16)
            row, cell = (gl >> 8) - 0x20, (gl & 0xFF) - 0x20
            code = kuten_to_sjis(plane, row, cell)
            if code is None:
                unexplained.append("%d-%d-%d has no Shift_JIS-2004 code" % (plane, row, cell))
                continue
            seen.add(code)
            if m.group(3):
                parts = m.group(3)[2:].split("+")
                if len(parts) == 1:
                    want = int(parts[0], 16)
                else:
                    want = (int(parts[0], 16) << 16) | int(parts[1], 16)
            else:
                want = NO_CHAR
            got = table_lookup(table, code)
            if got == want:
                continue
            desc = "0x%04X (%d-%d-%d): table %s, reference %s" % (
                code, plane, row, cell, format_value(got), format_value(want))
            alternatives = {int(a.group(2), 16): a.group(1) for a in ALT_RE.finditer(m.group(4))}
            if got in alternatives:
                explained.append((alternatives[got], desc))
            else:
                unexplained.append(desc)
    missing = [code_of_index(i) for i in range(len(table)) if code_of_index(i) not in seen]
    if missing:
        unexplained.append("codes absent from the reference: " +
                           " ".join("0x%04X" % c for c in missing))
    for kind in ("Fullwidth", "Windows"):
        items = [d for k, d in explained if k == kind]
        sys.stderr.write("cross-check: %d differences take the reference's '%s:' alternative\n" %
                         (len(items), kind))
        for d in items:
            sys.stderr.write("  " + d + "\n")
    if unexplained:
        for d in unexplained:
            sys.stderr.write("cross-check: UNEXPLAINED " + d + "\n")
        fail("%d differences from the reference are not explained by it" % len(unexplained))
    sys.stderr.write("cross-check: %d reference entries compared, no other differences\n" %
                     len(seen))
    return len(explained)


def write_cpp(table, path):
    out = []
    out.append("// Generated by tools/gen_sjis2004_table.py from Python's shift_jis_2004 codec;")
    out.append("// do not edit by hand, run the script again.")
    out.append('#include "data/sjis2004_table.h"')
    out.append("")
    out.append("const std::array<std::uint32_t, SJIS2004_TABLE_SIZE> SJIS2004_TABLE = {")
    for row in range(TABLE_SIZE // 188 + 1):
        start = row * 188
        if start >= TABLE_SIZE:
            break
        lead = row + 0x81 if row <= 30 else row + 0xC1
        out.append("    // lead byte 0x%02X" % lead)
        entries = table[start:min(start + 188, TABLE_SIZE)]
        for k in range(0, len(entries), 8):
            chunk = entries[k:k + 8]
            out.append("    " + " ".join("0x%08X," % v for v in chunk))
    out.append("};")
    out.append("")
    text = "\n".join(out)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    table = build_table()
    two_unit, above_bmp, unassigned = check_counts(table)
    sys.stderr.write("table: %d entries, %d two-unit, %d above the BMP, %d unassigned\n" %
                     (len(table), two_unit, above_bmp, unassigned))
    if len(argv) == 3:
        if os.path.exists(argv[2]):
            cross_check(table, argv[2])
        else:
            sys.stderr.write("cross-check skipped: %s not found\n" % argv[2])
    write_cpp(table, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

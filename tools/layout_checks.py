#!/usr/bin/env python3
"""Typesetting checks on laid-out lines, counted per text.

    tools/layout_checks.py BUILD_DIR FILE... [--width 560,800] [--direction both]
                           [--notation full] [--metrics real] [--jobs 2] [--show N]

Runs `orvel-inspect layout` on every file for every line length and direction
and counts, on the display lines it prints:

  spaced     display lines holding a plain kana or kanji cell widened to 1.5 em
             or more (em: the commonest advance of a kanji in body type)
  leaders    a run of ……, ‥‥ or ―― split between two display lines
  start      a display line that is not a logical line's first starting with a
             closing bracket, 、。，．, ・ or ？！
  upright    (vertical) runs of two or more lowercase letters set upright one
             per cell (a full cell each: the proportional letters of a
             horizontal row in a 横組み block are not counted)
With --show N, the first N places of each kind are printed with their text.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import unicodedata
from concurrent.futures import ThreadPoolExecutor

RUBY_BASE, RUBY, FILLER, PAIR_TAIL = 0x0040, 0x0080, 0x0400, 0x1000
COMBINED, TURNED, SUBLINE = 0x0100, 0x4000, 0x0008
HEADING_SIZE_MASK = 0x00030000 | 0x003C0000 | 0x00C00000 | 0x30000000 | 0x80000000
LEADERS = set("…‥―—")
BAD_START = set("」』）〕］｝〉》】〙〗〟”’)]}、。，．,.・？！?!")


def is_kana_kanji(code):
    return (0x3041 <= code <= 0x30FA) or (0x4E00 <= code <= 0x9FFF) or (0x3400 <= code <= 0x4DBF)


def drawn(cell):
    return not (cell[3] & (RUBY | FILLER | PAIR_TAIL | SUBLINE))


def plain(cell):
    style = cell[4] if len(cell) > 4 else 0
    return (drawn(cell) and not (cell[3] & (RUBY_BASE | COMBINED | TURNED)) and
            not (style & HEADING_SIZE_MASK))


def body_em(lines):
    counts = collections.Counter()
    for line in lines:
        for c in line["cells"]:
            if 0x4E00 <= c[2] <= 0x9FFF and plain(c):
                counts[c[0]] += 1
    return counts.most_common(1)[0][0] if counts else 0


def display_lines(line):
    starts = line["line_index"] + [len(line["cells"])]
    for k in range(line["line_count"]):
        yield k, line["cells"][starts[k]:starts[k + 1]]


def text_of(cells):
    units = b"".join(c[2].to_bytes(2, "little") for c in cells
                     if (drawn(c) or c[3] & PAIR_TAIL) and c[2] >= 0x20)
    return units.decode("utf-16-le", "replace")


def check(lines, vertical):
    em = body_em(lines)
    found = collections.defaultdict(list)
    for n, line in enumerate(lines):
        previous = None
        for k, cells in display_lines(line):
            body = [c for c in cells if drawn(c)]
            where = (n, k, text_of(cells))
            if em and any(is_kana_kanji(c[2]) and plain(c) and c[0] * 2 >= em * 3 for c in body):
                found["spaced"].append(where)
            ink = [c for c in body if c[2] not in (0x20, 0x3000) or c[0] > 0]
            if k > 0 and ink and chr(ink[0][2]) in BAD_START:
                found["start"].append(where)
            if previous and ink and chr(previous[-1][2]) in LEADERS and previous[-1][2] == ink[0][2]:
                found["leaders"].append(where)
            if vertical:
                run = 0
                for c in body:
                    ch = chr(c[2]) if c[2] < 0xD800 or c[2] > 0xDFFF else ""
                    # Full-width letters are the text's own upright cells.
                    lower = ch and ch < "\uff00" and unicodedata.category(ch) == "Ll"
                    if lower and not (c[3] & (TURNED | COMBINED)) and c[0] * 20 >= em * 19:
                        run += 1
                        if run == 2:
                            found["upright"].append(where)
                    else:
                        run = 0
            previous = ink or previous
    return found


def run_one(inspect, path, width, vertical, args):
    cmd = [inspect, "layout", path, "--width", str(width), "--notation", args.notation,
           "--metrics", args.metrics] + (["--vertical"] if vertical else []) + args.extra
    out = subprocess.run(cmd, capture_output=True, check=True).stdout
    return check(json.loads(out)["lines"], vertical)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--width", default="560,800")
    ap.add_argument("--direction", default="both", choices=["both", "vertical", "horizontal"])
    ap.add_argument("--notation", default="full")
    ap.add_argument("--metrics", default="real")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--show", type=int, default=0)
    ap.add_argument("--extra", action="append", default=[], help="an extra layout argument")
    args = ap.parse_args()
    inspect = os.path.join(args.build, "orvel-inspect")
    dirs = {"both": [True, False], "vertical": [True], "horizontal": [False]}[args.direction]
    jobs = [(f, w, v) for f in args.files for w in map(int, args.width.split(",")) for v in dirs]
    kinds = ["spaced", "leaders", "start", "upright"]
    totals = collections.Counter()
    with ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda j: (j, run_one(inspect, j[0], j[1], j[2], args)), jobs)
        for (path, width, vertical), found in results:
            counts = {k: len(found[k]) for k in kinds}
            totals.update(counts)
            if any(counts.values()):
                name = os.path.basename(path)
                print(f"{name:24} {width:4} {'v' if vertical else 'h'} " +
                      " ".join(f"{k}={counts[k]}" for k in kinds))
                for k in kinds:
                    for n, d, text in found[k][:args.show]:
                        print(f"    {k} line {n} display {d}: {text[:60]}")
    print("total " + " ".join(f"{k}={totals[k]}" for k in kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())

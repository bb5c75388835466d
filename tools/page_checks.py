#!/usr/bin/env python3
"""Checks a book's pages from outside: orvel-inspect load and pages.

  python3 tools/page_checks.py BUILD FILE... [--size 800x600,1200x900]
                               [--direction vertical|horizontal|both] [--show N]

For each file, page size and direction it counts
  heading  a page with a page after it whose last text is a heading, unless
           the text itself breaks the page there (a section's title page)
  empty    a page with no text on it
  centre   a ページの左右中央 run that shares its page with other text, or
           is spread over more than one page
  lone     a page before a break, or the last, that holds one short line of
           text (ten characters or fewer) carried over from the page before
           (not one the text sets apart with breaks of its own)
  raw      a line of the body or footer that shows an annotation (［＃ not
           after ※, which stands for a character known by its description)
and prints one row per setting and the totals.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

BLANK = set(" \u3000\t")


def inspect(build, *args):
    tool = os.path.join(build, "orvel-inspect")
    out = subprocess.run([tool, *args], capture_output=True, check=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return json.loads(out.stdout.decode("utf-8"))


def shown(line):
    return "".join(a["text"] for a in (line.get("atoms") or []))


def visible(line):
    return not line.get("annotations_only") and any(c not in BLANK for c in shown(line))


def lines_on(lines, starts, page):
    """Indexes of the lines a page [first, last] shows part of."""
    import bisect
    k = max(bisect.bisect_right(starts, page["first"]) - 1, 0)
    while k < len(lines) and lines[k]["position"] <= page["last"]:
        end = lines[k]["position"] + max(lines[k]["linesize"], 1) - 1
        if end >= page["first"]:
            yield k
        k += 1


def check(lines, pages):
    starts = [l["position"] for l in lines]
    found = collections.defaultdict(list)
    centre_pages = collections.defaultdict(set)  # run start -> pages
    run_of = {}
    run = None
    for k, l in enumerate(lines):
        if l.get("page_centre"):
            run = k if run is None else run
            run_of[k] = run
        else:
            run = None
    for n, page in enumerate(pages):
        on = [k for k in lines_on(lines, starts, page) if visible(lines[k])]
        where = (n + 1, page["head"])
        if not on:
            found["empty"].append(where)
            continue
        if n + 1 < len(pages) and lines[on[-1]].get("heading"):
            k = on[-1] + 1
            while k < len(lines) and not visible(lines[k]) and not lines[k].get("break"):
                k += 1
            if not (k < len(lines) and lines[k].get("break")):
                found["heading"].append(where)
        text_lines = [k for k in on if not lines[k].get("heading")]
        before_break = n + 1 == len(pages) or any(
            lines[k].get("break") for k in lines_on(lines, starts, pages[n + 1])
            if lines[k]["position"] >= pages[n + 1]["first"])
        starts_broken = any(lines[k].get("break") for k in lines_on(lines, starts, page)
                            if lines[k]["position"] >= page["first"] and k <= on[0])
        if (n > 0 and before_break and not starts_broken and len(text_lines) == 1
                and page["last"] - page["first"] < 10 and not lines[on[0]].get("page_centre")):
            found["lone"].append(where)
        runs = {run_of[k] for k in on if k in run_of}
        for r in runs:
            centre_pages[r].add(n)
        if runs and any(k not in run_of for k in on):
            found["centre"].append(where)
    for r, ps in centre_pages.items():
        if len(ps) > 1:
            found["centre"].append((min(ps) + 1, "split"))
    for k, l in enumerate(lines):
        text = shown(l).replace("※［＃", "")
        if l.get("part") != "key" and "［＃" in text:
            found["raw"].append((k, shown(l)[:20]))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--size", default="800x600,1200x900")
    ap.add_argument("--direction", default="both")
    ap.add_argument("--show", type=int, default=0)
    ap.add_argument("--notation", default="full")
    args = ap.parse_args()
    directions = ["vertical", "horizontal"] if args.direction == "both" else [args.direction]
    kinds = ["heading", "empty", "centre", "lone", "raw"]
    totals = collections.Counter()
    for path in args.files:
        doc = inspect(args.build, "load", path, "--notation", args.notation)
        lines = doc["lines"]
        for size in args.size.split(","):
            w, h = size.split("x")
            for d in directions:
                pages = inspect(args.build, "pages", path, "--width", w, "--height", h,
                                "--" + d, "--notation", args.notation)
                found = check(lines, pages)
                if not any(found.values()):
                    continue
                name = os.path.basename(path)
                counts = " ".join(f"{k}={len(found[k])}" for k in kinds)
                print(f"{name:25s} {size:9s} {d[0]} {counts}")
                for k in kinds:
                    totals[k] += len(found[k])
                    for item in found[k][:args.show]:
                        print(f"    {k}: {item}")
    print("total " + " ".join(f"{k}={totals[k]}" for k in kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())

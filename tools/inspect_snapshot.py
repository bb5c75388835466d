#!/usr/bin/env python3
"""Records what orvel-inspect prints for a set of texts, so that a change
meant to keep every output can be checked against the outputs before it.

    tools/inspect_snapshot.py BUILD_DIR OUT.tsv [--quick] [--jobs N] [TEXT ...]

Runs load, stats, text, contents, find, layout (test and real metrics),
pages and render on each text (default: the bundled sample and every text of
../shared/corpus), in both notation modes and, where it matters, both writing
directions, and writes one line per run: the run's name, its exit status and
the SHA-256 of its output (of the PNG for render). --quick leaves out real
metrics, pages and render. Compare two files with diff."""
import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def runs_for(text, quick):
    for mode in ("full", "written"):
        note = ["--notation", mode]
        for command in ("load", "stats", "text", "contents"):
            yield f"{command} {mode}", [command, text, *note], None
        yield f"find {mode}", ["find", text, "の", *note], None
        yield f"find-ruby {mode}", ["find", text, "か", "--ruby", "--fold-kana", *note], None
        for direction in ("vertical", "horizontal"):
            flag = ["--vertical"] if direction == "vertical" else []
            metrics = ("test",) if quick else ("test", "real")
            for kind in metrics:
                yield (f"layout-{kind} {mode} {direction}",
                       ["layout", text, "--width", "560", "--metrics", kind, *flag, *note], None)
            if quick:
                continue
            page = ["--width", "800", "--height", "600", f"--{direction}", *note]
            yield f"pages {mode} {direction}", ["pages", text, *page], None
            for offset in ("0", "5000"):
                yield (f"render {mode} {direction} {offset}",
                       ["render", text, *page, "--offset", offset], "png")


def run_one(inspect, text, name, args, output):
    with tempfile.TemporaryDirectory() as scratch:
        if output == "png":
            png = os.path.join(scratch, "page.png")
            result = subprocess.run([inspect, *args, "--out", png], capture_output=True)
            data = pathlib.Path(png).read_bytes() if os.path.exists(png) else b""
        else:
            result = subprocess.run([inspect, *args], capture_output=True)
            data = result.stdout
    digest = hashlib.sha256(data).hexdigest()
    return f"{pathlib.Path(text).name}\t{name}\t{result.returncode}\t{digest}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("out")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("texts", nargs="*")
    a = parser.parse_args()
    inspect = str(pathlib.Path(a.build) / "orvel-inspect")
    texts = a.texts
    if not texts:
        texts = [str(ROOT / "samples" / "sample.txt")]
        corpus = ROOT.parent / "shared" / "corpus"
        texts += sorted(str(p) for p in corpus.glob("*.txt"))
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    jobs = [(t, n, args, o) for t in texts for n, args, o in runs_for(t, a.quick)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        lines = list(pool.map(lambda j: run_one(inspect, *j), jobs))
    pathlib.Path(a.out).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} runs written to {a.out}", file=sys.stderr)


if __name__ == "__main__":
    main()

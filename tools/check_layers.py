#!/usr/bin/env python3
"""Checks the layering of src/: no folder includes a folder below it in the
layer order, so there is no include cycle between folders, and the Qt-free
core folders include no Qt header. Exits non-zero with the offending lines."""
import pathlib
import re
import sys

# Top to bottom: a folder may include itself and the folders before it.
LAYERS = ["data", "platform", "document", "notation", "layout", "storage",
          "session", "render", "dialogs", "shell"]
CORE = set(LAYERS[:LAYERS.index("session") + 1])

root = pathlib.Path(__file__).resolve().parent.parent / "src"
include = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
problems = []
for path in sorted(root.rglob("*")):
    if path.suffix not in (".h", ".cpp") or path.parent == root:
        continue
    folder = path.parent.name
    if folder not in LAYERS:
        problems.append(f"{path}: folder not in the layer list")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = m.group(1)
        if folder in CORE and re.match(r"Q[A-Za-z]+$|Qt", target.split("/")[0]):
            problems.append(f"{path}:{number}: Qt header in the core: {target}")
        head = target.split("/")[0]
        if "/" in target and head in LAYERS and LAYERS.index(head) > LAYERS.index(folder):
            problems.append(f"{path}:{number}: {folder}/ includes {head}/, a later layer")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)

#!/usr/bin/env python3
"""Counts the include arrows between the rooms of browser/src/app.

A room is a folder below browser/src/app ("tabs/", "tabs/binding/"); a file
at the top level of app/ is a room of its own, named by its stem ("hub",
"app" for app.hpp). The floors are read from docs/architecture.md (the
fenced block under "Floors of app/", top floor first, each line a floor
number and its rooms), and so are the arrows that are known to run up (the
"`from` → `to`" pairs of that section). Every `#include "app/..."` line is an
arrow from the including file's room to the included file's room.

Prints the rooms, the arrows (distinct room pairs) and the include lines,
and each arrow that runs from a lower floor to a higher one. With --check it
fails when such an arrow is not named in the document or a room has no floor.
"""

import argparse
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP = os.path.join(ROOT, "browser", "src", "app")
DOC = os.path.join(ROOT, "docs", "architecture.md")
SECTION = "## Floors of app/"
INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"]+)"')
NAMED = re.compile(r"`([^`\s]+)` → `([^`\s]+)`")


def room_of(rel_path):
    folder = os.path.dirname(rel_path)
    if not folder:
        return os.path.splitext(os.path.basename(rel_path))[0]
    return folder + "/"


def read_doc(path):
    """The floor of each room and the arrows named as running up."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(SECTION)
    if start < 0:
        sys.exit(f"{path}: no section '{SECTION}'")
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    block = re.search(r"```[a-z]*\n(.*?)```", section, re.S)
    if not block:
        sys.exit(f"{path}: no floor list under '{SECTION}'")
    floors = {}
    for line in block.group(1).splitlines():
        words = line.split()
        if not words or not words[0].isdigit():
            continue
        for room in words[1:]:
            if room in floors:
                sys.exit(f"{path}: room {room} is on two floors")
            floors[room] = int(words[0])
    named = set(NAMED.findall(section[block.end():]))
    return floors, named


def read_arrows(app_dir):
    """Include lines per (from room, to room), same-room ones left out."""
    lines = collections.Counter()
    rooms = set()
    for folder, dirs, files in os.walk(app_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            rel = os.path.relpath(os.path.join(folder, name), app_dir)
            here = room_of(rel)
            rooms.add(here)
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    there = room_of(m.group(1))
                    if there != here:
                        lines[(here, there)] += 1
    return rooms, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="fail on an upward arrow the document does not name, or a room without a floor")
    parser.add_argument("--app", default=APP, help="the app folder to read (default: this tree's)")
    parser.add_argument("--doc", default=DOC, help="the document with the floors (default: this tree's)")
    args = parser.parse_args()

    floors, named = read_doc(args.doc)
    rooms, lines = read_arrows(args.app)
    unplaced = sorted(r for r in rooms | {t for _, t in lines} if r not in floors)
    up = sorted((a, b) for a, b in lines if a in floors and b in floors and floors[a] < floors[b])
    level = sum(1 for a, b in lines if a in floors and b in floors and floors[a] == floors[b])

    print(f"rooms: {len(rooms)} on {len(set(floors[r] for r in rooms if r in floors))} floors")
    print(f"arrows: {len(lines)} ({sum(lines.values())} include lines)")
    print(f"upward arrows: {len(up)} ({sum(lines[p] for p in up)} include lines)")
    print(f"arrows within a floor: {level}")
    unnamed = [p for p in up if p not in named]
    for a, b in up:
        mark = "" if (a, b) in named else "  (not named in the document)"
        print(f"  {a} -> {b}: {lines[(a, b)]}{mark}")
    for r in unplaced:
        print(f"room without a floor: {r}")
    if args.check and (unnamed or unplaced):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

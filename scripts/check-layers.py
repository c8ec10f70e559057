#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the layering rule: each folder includes only the folders it may
use (all of them below it), but for the shared headers of SHARED_UP; only
the libmpv wrapper includes <mpv/...> and FFmpeg's <libav*/...>; stream/
has no widgets; a shared header includes nothing but the standard library. Prints the include graph,
one folder a line, top floor first; exits 1 on a broken rule."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent

# Top floor first; a folder may use the folders named after it here.
MAY_USE = {
    "app": ["dialogs", "pane", "settings", "onvif", "stream", "platform/media", "platform/ui", "platform/desktop",
            "platform/registry", "platform/inifile", "platform/file", "platform/text"],
    "dialogs": ["onvif", "stream", "platform/ui", "platform/text"],
    "pane": ["onvif", "stream", "platform/media", "platform/ui", "platform/text"],
    "settings": ["stream", "platform/registry", "platform/inifile", "platform/file", "platform/text"],
    "onvif": ["platform/text"],
    "stream": ["platform/text"],
    "platform/media": ["platform/text"],
    "platform/ui": ["platform/text"],
    "platform/desktop": [],
    "platform/registry": ["platform/file", "platform/text"],
    "platform/inifile": ["platform/file", "platform/text"],
    "platform/file": ["platform/text"],
    "platform/text": [],
}
MPV_DOOR = "platform/media"
NO_WIDGETS = ["stream", "onvif"]
# Headers a folder may include from a floor above it, one by one: the
# vocabulary that the stream logic and the libmpv wrapper share (no Qt).
SHARED_UP = {"platform/media": ["stream/StreamTypes.h"]}
QT_FREE = ["stream/StreamTypes.h"]

include = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
problems = []
graph = {}
for folder, allowed in MAY_USE.items():
    uses = set()
    for path in sorted((root / folder).glob("*.[ch]*")):
        for target in include.findall(path.read_text(encoding="utf-8")):
            where = f"{path.relative_to(root)}: {target}"
            if target.startswith(("mpv/", "libav")) and folder != MPV_DOOR:
                problems.append(f"{where}: only {MPV_DOOR} includes libmpv and FFmpeg")
            if folder in NO_WIDGETS and (target.startswith("QtWidgets") or re.match(r"Q(Widget|Dialog|Label)\b", target)):
                problems.append(f"{where}: {folder} has no widgets")
            if "/" not in target:
                continue
            used = next((f for f in sorted(MAY_USE, key=len, reverse=True) if target.startswith(f + "/")), None)
            if used is None or used == folder:
                continue
            uses.add(used)
            if used not in allowed and target not in SHARED_UP.get(folder, []):
                problems.append(f"{where}: {folder} may not use {used}")
    graph[folder] = sorted(uses)

for header in QT_FREE:
    for target in include.findall((root / header).read_text(encoding="utf-8")):
        if target.startswith("Q") or "/" in target:
            problems.append(f"{header}: {target}: this header is shared below its floor and includes only the standard library")

for folder, uses in graph.items():
    print(f"{folder:18} -> {', '.join(uses) if uses else '(Qt only)'}")
for p in problems:
    print("layering:", p, file=sys.stderr)
sys.exit(1 if problems else 0)

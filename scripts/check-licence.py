#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that every source file git tracks names its licence in an SPDX
line near its top; with --add, adds the line where it is missing, in the
comment form of the file's kind. Exits 1 when a file lacks it."""
import pathlib
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
LINE = "SPDX-License-Identifier: GPL-2.0-or-later"


def comment_for(path):
    name = path.name
    if path.suffix in (".cpp", ".h"):
        return f"// {LINE}"
    if path.suffix in (".py", ".sh", ".dict") or name in ("CMakeLists.txt", "run") or name.endswith(".desktop.in"):
        return f"# {LINE}"
    if path.suffix == ".qrc" or name.endswith(".xml.in"):
        return f"<!-- {LINE} -->"
    if name.endswith(".1.in"):
        return f'.\\" {LINE}'
    return None


def sources():
    listed = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout
    for line in listed.splitlines():
        path = root / line
        if line.startswith("fuzz/corpus/") or not path.is_file():
            continue
        if comment_for(path):
            yield path


def add(path, comment):
    lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
    # After a line that must stay first: a shebang or an XML declaration.
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml")) else 0
    lines.insert(at, comment + "\n")
    path.write_text("".join(lines), encoding="utf-8")


def main():
    adding = "--add" in sys.argv[1:]
    missing = []
    for path in sources():
        head = path.read_text(encoding="utf-8").splitlines()[:3]
        if any(LINE in line for line in head):
            continue
        if adding:
            add(path, comment_for(path))
        else:
            missing.append(path.relative_to(root))
    for path in missing:
        print(f"licence: {path}: no \"{LINE}\" line at its top", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

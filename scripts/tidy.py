#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs clang-tidy (Debian's clang-tidy-14, with .clang-tidy) on the
program's and the tests' C++ files that a build folder compiles.

    scripts/tidy.py BUILD            every file
    scripts/tidy.py BUILD --changed  the files changed since main's last
                                     commit (and the uncommitted ones), for
                                     the quick loop

Prints the findings and exits 1 when there are any."""
import json
import os
import pathlib
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ("app", "dialogs", "pane", "settings", "onvif", "stream", "platform", "tests", "fuzz")


def tidy_binary():
    for name in ("clang-tidy-14", "clang-tidy"):
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            if (pathlib.Path(folder) / name).exists():
                return name
    sys.exit("tidy: no clang-tidy-14 (Debian package clang-tidy-14)")


def compiled(build):
    database = build / "compile_commands.json"
    if not database.exists():
        sys.exit(f"tidy: {database} is missing: configure the build first")
    files = set()
    for entry in json.loads(database.read_text()):
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        try:
            relative = path.relative_to(root)
        except ValueError:
            continue
        if relative.parts[0] in FOLDERS and "_autogen" not in str(relative):
            files.add(relative)
    return sorted(files)


def changed():
    base = subprocess.run(["git", "merge-base", "HEAD", "origin/main"], cwd=root, capture_output=True, text=True)
    since = base.stdout.strip() if base.returncode == 0 else "HEAD"
    out = subprocess.run(["git", "diff", "--name-only", since], cwd=root, capture_output=True, text=True).stdout
    untracked = subprocess.run(["git", "ls-files", "--others", "--exclude-standard"], cwd=root,
                               capture_output=True, text=True).stdout
    return {pathlib.Path(line) for line in (out + untracked).splitlines() if line}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = (root / sys.argv[1]).resolve()
    files = compiled(build)
    if "--changed" in sys.argv[2:]:
        wanted = changed()
        # A changed header is checked through the files that compile it.
        headers = {p.with_suffix("") for p in wanted if p.suffix == ".h"}
        files = [f for f in files if f in wanted or f.with_suffix("") in headers]
    binary = tidy_binary()

    def run(path):
        result = subprocess.run([binary, "-p", str(build), "--quiet", str(path)], cwd=root, capture_output=True,
                                text=True)
        findings = [line for line in result.stdout.splitlines() if ": error: " in line or ": warning: " in line]
        return path, result.returncode, findings, result.stdout

    failed = 0
    seen = set()
    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for path, code, findings, output in pool.map(run, files):
            new = [f for f in findings if f not in seen]
            seen.update(findings)
            if code != 0:
                failed += 1
                print(f"== {path}")
                print("\n".join(new) if new else output.strip())
    print(f"tidy: {len(files)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

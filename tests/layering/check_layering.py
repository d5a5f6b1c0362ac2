#!/usr/bin/env python3
"""Checks that every source file includes only from the folders its folder may use.

The rules are the layer table of the architecture document: a Markdown table whose columns
include "folder" and "may use". A row's folder cell names its folder in backticks (`app/qt/`);
its "may use" cell names the folders it may include from in backticks (`runtime/` also allows
every folder below it), "everything" for any folder, and "Qt" where the folder may include the
toolkit's headers. A file belongs to the row of the longest folder that holds it; a folder that
holds sources but has no row is an error too, so a new folder cannot slip past the table. The
table must also stay equal to the includes: a permission that no include uses is reported, so
the table shows the arrows as they are, not as they once were.

    check_layering.py --root . --table docs/architecture.md
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]+/[^>]*)>")
SKIPPED_DIRS = {".git", ".cache"}


class Row:
    def __init__(self, folder, may_use, everything, qt):
        self.folder, self.may_use, self.everything, self.qt = folder, may_use, everything, qt


def read_table(path):
    rows, columns = [], None
    with open(path, encoding="utf-8") as table:
        for line in table:
            if not line.startswith("|"):
                if rows:
                    break
                columns = None
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if columns is None:
                names = [cell.lower() for cell in cells]
                if "folder" in names and "may use" in names:
                    columns = (names.index("folder"), names.index("may use"))
                continue
            if set("".join(cells)) <= set("-: "):
                continue
            folder_cell, may_use_cell = cells[columns[0]], cells[columns[1]]
            folders = [f for f in re.findall(r"`([^`]+/)`", folder_cell)]
            may_use = [f for f in re.findall(r"`([^`]+/)`", may_use_cell)]
            for folder in folders:
                rows.append(Row(folder, may_use, "everything" in may_use_cell,
                                re.search(r"\bQt\b", may_use_cell) is not None))
    if not rows:
        sys.exit(f"{path}: no table with the columns 'folder' and 'may use'")
    return rows


def row_of(path, rows):
    """The row of the longest folder that holds `path`, or None."""
    holders = [row for row in rows if path.startswith(row.folder)]
    return max(holders, key=lambda row: len(row.folder)) if holders else None


def allowed(own, target):
    return (own.everything or target.folder == own.folder
            or any(target.folder.startswith(folder) for folder in own.may_use))


def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIPPED_DIRS and not (folder == root and d.startswith("build")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root, rows):
    faults, used, rowless = [], set(), set()
    for path in source_files(root):
        own = row_of(path, rows)
        if own is None:
            folder = os.path.dirname(path) + "/"
            if folder not in rowless:
                rowless.add(folder)
                faults.append(f"{folder}: holds sources ({path}, ...) but has no row in the table")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                include = PROJECT_INCLUDE.match(line)
                if include:
                    target = row_of(include.group(1), rows)
                    if target is None or target.folder == own.folder:
                        continue
                    used.update((own.folder, f) for f in own.may_use
                                if target.folder.startswith(f))
                    if not allowed(own, target):
                        faults.append(f"{path}:{number}: includes {include.group(1)}, but "
                                      f"{own.folder} may not use {target.folder}")
                elif QT_INCLUDE.match(line):
                    used.add((own.folder, "Qt"))
                    if not (own.qt or own.everything):
                        faults.append(f"{path}:{number}: includes the toolkit's "
                                      f"{QT_INCLUDE.match(line).group(1)}, but {own.folder} may "
                                      f"not use Qt")
    for row in rows:
        for permission in row.may_use + (["Qt"] if row.qt else []):
            if (row.folder, permission) not in used:
                faults.append(f"{row.folder} may use {permission}, but includes nothing from it")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--table", required=True, help="the document holding the layer table")
    arguments = parser.parse_args()
    faults = check(arguments.root, read_table(arguments.table))
    for fault in faults:
        print(fault)
    print(f"layering: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

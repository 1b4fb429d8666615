#!/usr/bin/env python3
"""Checks the include arrows of src/ against the table "Folders and what each may include" in
docs/architecture.md: every `#include "folder/..."` of a folder's files must name the folder
itself, or a folder (`usb/`) or header (`protocol/registers.h`) that its row lists before the
semicolon of the "May include" column. Prints each include the table forbids; exits 1 if any.

Usage: scripts/check_layers.py [ROOT]"""
import pathlib
import re
import sys


def allowed_by_table(text):
    rules = {}
    for line in text.splitlines():
        match = re.match(r"\| `src/([a-z_]+)/` \|.*\| ([^|]*) \|\s*$", line)
        if match:
            listed = match.group(2).split(";")[0]
            rules[match.group(1)] = set(re.findall(r"`([a-z_]+/(?:[a-z_]+\.h)?)`", listed))
    return rules


def forbidden_includes(root):
    rules = allowed_by_table((root / "docs" / "architecture.md").read_text(encoding="utf-8"))
    found = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        folder = path.relative_to(root / "src").parts[0]
        allowed = rules.get(folder)
        if allowed is None:
            found.append("%s: the folder src/%s/ has no row in docs/architecture.md" % (path.relative_to(root), folder))
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = re.match(r'\s*#\s*include\s+"(([a-z_]+)/[^"]+)"', line)
            if not match:
                continue
            header, target = match.group(1), match.group(2)
            # Generated Qt forms (ui_*.h) and the folder's own headers are always fine.
            if target == folder or target + "/" in allowed or header in allowed:
                continue
            found.append("%s:%d: includes %s, which docs/architecture.md does not allow for src/%s/" %
                         (path.relative_to(root), number, header, folder))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = forbidden_includes(root)
    for line in found:
        print(line)
    print("layers: %d include(s) against the table" % len(found) if found else "layers: every include as the table says")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

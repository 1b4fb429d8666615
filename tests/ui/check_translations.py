#!/usr/bin/env python3
"""Fails when a translation is not finished.

  check_translations.py [--lupdate LUPDATE --sources DIR] FILE.ts...

Each .ts file is read as committed and, with --lupdate, also as lupdate would rewrite it from
the sources today, so that a text added to the window without a translation is found before
it ships. An entry fails when its translation is unfinished, empty, vanished or obsolete, or
when it does not use the same %1, %2... placeholders as its source text.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(\d)")


def problems(path):
    found = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text if translation is not None else None
            kind = translation.get("type") if translation is not None else "missing"
            where = f"{os.path.basename(path)}: {name}: {source!r}"
            if kind in ("unfinished", "vanished", "obsolete", "missing") or not text:
                found.append(f"{where}: {kind or 'empty'}")
            elif sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                found.append(f"{where}: placeholders differ in {text!r}")
    return found


def refreshed_copies(files, lupdate, sources, folder):
    copies = []
    for path in files:
        copy = os.path.join(folder, os.path.basename(path))
        shutil.copy(path, copy)
        copies.append(copy)
    subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none", sources, "-ts", *copies],
                   check=True, stdout=subprocess.DEVNULL)
    return copies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate")
    parser.add_argument("--sources")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    found = []
    for path in args.files:
        found += problems(path)
    if args.lupdate:
        with tempfile.TemporaryDirectory() as folder:
            for copy in refreshed_copies(args.files, args.lupdate, args.sources, folder):
                found += [f"as the sources stand now: {p}" for p in problems(copy)]
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} unfinished translation(s): run the korvane_ui_lupdate target and translate them")
        return 1
    print(f"{len(args.files)} translation(s) complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())

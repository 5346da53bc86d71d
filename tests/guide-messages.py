#!/usr/bin/env python3
"""Checks that the user guide (packaging/README.txt) lists every message the
programs can show: each text literal of the program's and the player's
sources that reads as a sentence (at least 12 characters, a blank, a
capital or a quote first) must appear in the guide, piece for piece
between its placeholders (%1, %d, a path added in code), line breaks and
indentation aside. Texts that are not shown to the user are named below
with the reason.

  tests/guide-messages.py [SOURCE_ROOT]      exit code 1 with the texts missing
"""
import glob
import os
import re
import sys

# Literals that are not messages: what the program reads or writes
# elsewhere.
NOT_SHOWN = {
    # Lines of the converter's output the job engine recognises.
    "Could not write header for output file",
    "Error initializing output stream",
    "Unrecognized option",
    "No space left on device",
    "Permission denied",
    "No such file or directory",
    "Error writing trailer",
    "Invalid argument",
    "Conversion failed!",
    "PSP mode need one video and one audio stream",
    "Output file #0 does not contain any stream",
    "Unknown encoder",
    "Stream mapping:",
    "Repeated Fields:",
    "Multi frame detection:",
    # The Open dialog's file filter.
    "DVD folders and images (VIDEO_TS.IFO, *.iso)\\0VIDEO_TS.IFO;*.iso\\0All files (*.*)\\0*.*\\0",
    # A line of the chapter marks' file the converter reads.
    "\\ntitle=Chapter ",
    # Written into the working file's mark, never shown.
    "Korvane working file\\r\\n",
}

PLACEHOLDER = re.compile(r"%[-0-9.]*l?[a-zA-Z]|%\d")
LITERALS = re.compile(r'((?:L?"(?:[^"\\]|\\.)*"\s*)+)')
PIECE = re.compile(r'L?"((?:[^"\\]|\\.)*)"')


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


def messages(root):
    patterns = ["window/*.cpp", "window/*.h", "engine/*.cpp", "engine/*.h", "formats/*.cpp", "formats/*.h",
                "picture/*.cpp", "picture/*.h", "dvd/*.cpp", "dvd/*.h", "player/*.cpp", "player/*.h", "cli/*.cpp", "cli/*.h"]
    for pattern in patterns:
        for path in sorted(glob.glob(os.path.join(root, pattern))):
            source = re.sub(r"//[^\n]*", "", open(path, encoding="utf-8").read())
            for match in LITERALS.finditer(source):
                text = "".join(PIECE.findall(match.group(1)))
                if len(text) < 12 or " " not in text or text in NOT_SHOWN:
                    continue
                if not re.match(r'[A-Z"\\]', text):
                    continue
                yield os.path.relpath(path, root), text


def main(args):
    if args[:1] in (["-h"], ["--help"]):
        print(__doc__)
        return 0
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    guide = squeeze(open(os.path.join(root, "packaging", "README.txt"), encoding="utf-8").read())
    missing = []
    for path, text in messages(root):
        shown = text.replace('\\"', '"').replace("\\r\\n", " ").replace("\\n", " ")
        pieces = [squeeze(p) for p in PLACEHOLDER.split(shown)]
        absent = [p for p in pieces if len(p) >= 8 and p not in guide]
        if absent:
            missing.append((path, shown, absent))
    for path, shown, absent in missing:
        print(f"{path}: not in the guide: {absent[0]!r} (of {shown!r})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

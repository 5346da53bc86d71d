#!/usr/bin/env python3
"""Edits a DVD-Video disc that dvdauthor made into the shapes bought discs
have and dvdauthor does not write. Each edit changes the IFO file and its
backup (.BUP) alike; offsets are those of the DVD-Video IFO layout.

  dvd-edit.py duplicate-title VIDEO_TS TITLE FROM
      title TITLE of the disc plays what title FROM plays (the same program
      chain of the same title set), as decoy titles of bought discs do
  dvd-edit.py entry-program VIDEO_TS SET TITLE PGC PROGRAM
      title TITLE of title set SET starts at that program of that chain
      (its first chapter points there), a chain shared with another title
  dvd-edit.py zero-chain-time VIDEO_TS SET PGC
      the chain's own playback time reads 0 (its cells keep theirs)
  dvd-edit.py scramble VIDEO_TS SET PGC
      the scrambling bits of every audio and video packet of the chain's
      cells are set, as on a disc encrypted with CSS (the bytes stay)
"""
import os
import struct
import sys

SECTOR = 2048


def be16(data, at):
    return struct.unpack_from(">H", data, at)[0]


def be32(data, at):
    return struct.unpack_from(">I", data, at)[0]


def ifo_pair(video_ts, name):
    """The IFO and its backup, both of which are edited."""
    base = os.path.join(video_ts, name)
    return [base + ".IFO", base + ".BUP"]


def edit_files(paths, change):
    for path in paths:
        with open(path, "r+b") as f:
            data = bytearray(f.read())
            change(data)
            f.seek(0)
            f.write(data)


def title_entry(vmg, title):
    """Byte offset of a title's 12-byte entry in the VMG's title table."""
    table = be32(vmg, 0xC4) * SECTOR
    count = be16(vmg, table)
    if not 1 <= title <= count:
        sys.exit("dvd-edit: the disc has no title %d" % title)
    return table + 8 + 12 * (title - 1)


def program_chain(vts, pgc):
    """Byte offset of a program chain of the title set's chain table."""
    table = be32(vts, 0xCC) * SECTOR
    count = be16(vts, table)
    if not 1 <= pgc <= count:
        sys.exit("dvd-edit: the title set has no program chain %d" % pgc)
    return table + be32(vts, table + 8 + 8 * (pgc - 1) + 4)


def chain_cells(vts, pgc):
    """The (first, last) sectors of a chain's cells, in the title VOBs."""
    chain = program_chain(vts, pgc)
    cells = vts[chain + 3]
    playback = chain + be16(vts, chain + 0xE8)
    return [(be32(vts, playback + 24 * i + 8), be32(vts, playback + 24 * i + 20)) for i in range(cells)]


def duplicate_title(video_ts, title, source):
    def change(vmg):
        to, of = title_entry(vmg, title), title_entry(vmg, source)
        vmg[to:to + 12] = vmg[of:of + 12]
    edit_files(ifo_pair(video_ts, "VIDEO_TS"), change)


def entry_program(video_ts, title_set, title, pgc, program):
    def change(vts):
        table = be32(vts, 0xC8) * SECTOR
        if not 1 <= title <= be16(vts, table):
            sys.exit("dvd-edit: the title set has no title %d" % title)
        first = table + be32(vts, table + 8 + 4 * (title - 1))
        program_chain(vts, pgc)  # it must exist
        struct.pack_into(">HH", vts, first, pgc, program)
    edit_files(ifo_pair(video_ts, "VTS_%02d_0" % title_set), change)


def zero_chain_time(video_ts, title_set, pgc):
    def change(vts):
        chain = program_chain(vts, pgc)
        # Hours, minutes, seconds and frames 0; the frame rate bits stay.
        vts[chain + 4:chain + 7] = b"\0\0\0"
        vts[chain + 7] &= 0xC0
    edit_files(ifo_pair(video_ts, "VTS_%02d_0" % title_set), change)


def scramble(video_ts, title_set, pgc):
    with open(ifo_pair(video_ts, "VTS_%02d_0" % title_set)[0], "rb") as f:
        cells = chain_cells(f.read(), pgc)
    # The title VOBs, VTS_nn_1.VOB onwards, are one run of sectors.
    files = []
    for n in range(1, 10):
        path = os.path.join(video_ts, "VTS_%02d_%d.VOB" % (title_set, n))
        if os.path.exists(path):
            files.append((path, os.path.getsize(path) // SECTOR))
    for first, last in cells:
        start = 0
        for path, sectors in files:
            low, high = max(first, start), min(last, start + sectors - 1)
            if low <= high:
                with open(path, "r+b") as f:
                    for sector in range(low - start, high - start + 1):
                        f.seek(sector * SECTOR)
                        pack = bytearray(f.read(SECTOR))
                        if scramble_pack(pack):
                            f.seek(sector * SECTOR)
                            f.write(pack)
            start += sectors


def scramble_pack(pack):
    """Sets the scrambling bits of each MPEG-2 PES packet of the pack that
    carries audio or video (the navigation and padding packets have none)."""
    if pack[0:4] != b"\0\0\1\xba":
        return False
    at = 14 + (pack[13] & 7)
    changed = False
    while at + 6 <= len(pack) and pack[at:at + 3] == b"\0\0\1":
        stream, length = pack[at + 3], be16(pack, at + 4)
        if stream == 0xBD or 0xC0 <= stream <= 0xEF:
            if pack[at + 6] & 0xC0 == 0x80:
                pack[at + 6] |= 0x10
                changed = True
        at += 6 + length
    return changed


def main(args):
    if len(args) < 2:
        sys.exit(__doc__)
    command, video_ts, numbers = args[0], args[1], [int(a) for a in args[2:]]
    commands = {
        "duplicate-title": (duplicate_title, 2),
        "entry-program": (entry_program, 4),
        "zero-chain-time": (zero_chain_time, 2),
        "scramble": (scramble, 2),
    }
    if command not in commands or len(numbers) != commands[command][1]:
        sys.exit(__doc__)
    commands[command][0](video_ts, *numbers)


if __name__ == "__main__":
    main(sys.argv[1:])

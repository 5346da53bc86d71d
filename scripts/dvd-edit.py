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
  dvd-edit.py chain-titles VIDEO_TS SET PGC FROM...
      the chain's cells become the cells of chains FROM of the same title
      set one after another, as the "play all" title of a series chains its
      episodes: each cell's playback entry and position entry copied, and
      the chain's playback time their sum; the chain must have as many
      cells as they have together (its own stay in the VOBs, unplayed)
  dvd-edit.py interleave-angles VIDEO_TS TITLE SET PGC CELL
      cells CELL and CELL+1 of the chain, which follow each other in the
      VOB and hold the same number of VOBUs, become the two angles of a
      seamless angle block: their VOBUs interleaved in units (ILVUs) of two
      VOBUs, angle 1's unit first, each navigation pack pointing to the
      next unit of its own angle and of every angle, the cells' addresses,
      the cell address table (one piece per unit) and the VOBU address map
      following them, and the title counting two angles. The navigation
      packs' fast-scan pointers and the time map keep the old layout: a
      linear play does not read them.
  dvd-edit.py poke VIDEO_TS FILE OFFSET HEX
      the bytes HEX (hexadecimal digits) written at OFFSET (decimal, or
      hexadecimal with 0x) of the disc's FILE, as a scratch or a bad copy
      damages one place: an IFO and its backup alike, a VOB alone (a file
      hard-linked elsewhere is made a copy of its own first)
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


def bcd_time_frames(data, at):
    """A playback time (BCD hours, minutes, seconds, frames) in frames at 25 per second."""
    digits = [(b >> 4) * 10 + (b & 0x0F) for b in data[at:at + 3]]
    frames = ((data[at + 3] & 0x30) >> 4) * 10 + (data[at + 3] & 0x0F)
    return ((digits[0] * 60 + digits[1]) * 60 + digits[2]) * 25 + frames


def put_bcd_time(data, at, frames):
    bcd = lambda n: (n // 10) << 4 | n % 10
    seconds, frame = divmod(frames, 25)
    data[at:at + 3] = bytes([bcd(seconds // 3600), bcd(seconds // 60 % 60), bcd(seconds % 60)])
    data[at + 3] = (data[at + 3] & 0xC0) | bcd(frame)


def chain_titles(video_ts, title_set, pgc, *sources):
    def change(vts):
        entries, positions = [], []
        for source in sources:
            chain = program_chain(vts, source)
            playback, position = chain + be16(vts, chain + 0xE8), chain + be16(vts, chain + 0xEA)
            for i in range(vts[chain + 3]):
                entries.append(bytes(vts[playback + 24 * i:playback + 24 * (i + 1)]))
                positions.append(bytes(vts[position + 4 * i:position + 4 * (i + 1)]))
        chain = program_chain(vts, pgc)
        if vts[chain + 3] != len(entries):
            sys.exit("dvd-edit: chain %d has %d cells, the chains to chain %d" % (pgc, vts[chain + 3], len(entries)))
        playback, position = chain + be16(vts, chain + 0xE8), chain + be16(vts, chain + 0xEA)
        for i, (entry, place) in enumerate(zip(entries, positions)):
            vts[playback + 24 * i:playback + 24 * (i + 1)] = entry
            vts[position + 4 * i:position + 4 * (i + 1)] = place
        put_bcd_time(vts, chain + 4, sum(bcd_time_frames(entry, 4) for entry in entries))
    edit_files(ifo_pair(video_ts, "VTS_%02d_0" % title_set), change)


def scramble(video_ts, title_set, pgc):
    with open(ifo_pair(video_ts, "VTS_%02d_0" % title_set)[0], "rb") as f:
        cells = chain_cells(f.read(), pgc)
    # The title VOBs, VTS_nn_1.VOB onwards, are one run of sectors.
    files = [(path, os.path.getsize(path) // SECTOR) for path in title_vobs(video_ts, title_set)]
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


def title_vobs(video_ts, title_set):
    """The title VOB files of a title set, in order: one run of sectors."""
    files = []
    for n in range(1, 10):
        path = os.path.join(video_ts, "VTS_%02d_%d.VOB" % (title_set, n))
        if os.path.exists(path):
            files.append(path)
    return files


def nav_offsets(pack):
    """Offsets of the PCI and DSI data in a navigation pack."""
    pci = pack.find(b"\0\0\1\xbf\x03\xd4\x00")
    dsi = pack.find(b"\0\0\1\xbf\x03\xfa\x01")
    if pci < 0 or dsi < 0:
        sys.exit("dvd-edit: no navigation pack where a VOBU starts")
    return pci + 7, dsi + 7


def vobus(sectors, first, last):
    """The (start, sector count) of each VOBU from first to last."""
    units, at = [], first
    while at <= last:
        _, dsi = nav_offsets(sectors[at])
        count = be32(sectors[at], dsi + 8) + 1
        units.append((at, count))
        at += count
    return units


def interleave_angles(video_ts, title, title_set, pgc, cell):
    vts_name = "VTS_%02d_0" % title_set
    with open(ifo_pair(video_ts, vts_name)[0], "rb") as f:
        vts = f.read()
    cells = chain_cells(vts, pgc)
    (first1, last1), (first2, last2) = cells[cell - 1], cells[cell]
    if first2 != last1 + 1:
        sys.exit("dvd-edit: the two cells do not follow each other")
    files = title_vobs(video_ts, title_set)
    data = b"".join(open(path, "rb").read() for path in files)
    sectors = [bytearray(data[i:i + SECTOR]) for i in range(0, len(data), SECTOR)]
    angles = [vobus(sectors, first1, last1), vobus(sectors, first2, last2)]
    if len(angles[0]) != len(angles[1]):
        sys.exit("dvd-edit: the two angles hold different numbers of VOBUs")
    # Units of two VOBUs, angle 1's first, then angle 2's, and so on.
    units = [[a[i:i + 2] for i in range(0, len(a), 2)] for a in angles]
    count = len(units[0])
    starts = [[0] * count, [0] * count]
    sizes = [[sum(n for _, n in units[a][k]) for k in range(count)] for a in (0, 1)]
    placed, at = [], first1
    for k in range(count):
        for a in (0, 1):
            starts[a][k] = at
            for i, (old, n) in enumerate(units[a][k]):
                placed.append((a, k, i, old, n, at))
                at += n
    layout = list(sectors)
    vobu_starts = {}
    for a, k, i, old, n, new in placed:
        unit = units[a][k]
        pack = bytearray(sectors[old])
        pci, dsi = nav_offsets(pack)
        struct.pack_into(">I", pack, pci, new)
        pack[pci + 0x3C:pci + 0x3C + 36] = bytes(36)  # no non-seamless angle jumps
        struct.pack_into(">I", pack, dsi + 4, new)
        first, last = i == 0, i == len(unit) - 1
        struct.pack_into(">H", pack, dsi + 32, 0x4000 | (0x2000 if first else 0) | (0x1000 if last else 0))
        struct.pack_into(">I", pack, dsi + 34, starts[a][k] + sizes[a][k] - 1 - new)
        more = k + 1 < count
        struct.pack_into(">IH", pack, dsi + 38, starts[a][k + 1] - new if more else 0, sizes[a][k + 1] if more else 0)
        for j in range(9):
            address, size = 0, 0
            if j < 2:
                address, size = (starts[j][k + 1] - new, sizes[j][k + 1]) if more else (0x7FFFFFFF, 0)
            struct.pack_into(">IH", pack, dsi + 180 + 6 * j, address, size)
        if not last:
            following = 0x80000000 | n
        elif more:
            following = 0x80000000 | (starts[a][k + 1] - new)
        else:
            following = 0x3FFFFFFF
        struct.pack_into(">I", pack, dsi + 314, following)
        vobu_starts[(a, k, i)] = new
        layout[new] = pack
        layout[new + 1:new + n] = sectors[old + 1:old + n]
    for a, k, i, old, n, new in placed:
        if i > 0:
            earlier = vobu_starts[(a, k, i - 1)]
        elif k > 0:
            earlier = vobu_starts[(a, k - 1, len(units[a][k - 1]) - 1)]
        else:
            earlier = None
        struct.pack_into(">I", layout[new], nav_offsets(layout[new])[1] + 318,
                         0x3FFFFFFF if earlier is None else 0x80000000 | (new - earlier))
    out = b"".join(bytes(s) for s in layout)
    at = 0
    for path in files:
        size = os.path.getsize(path)
        with open(path, "r+b") as f:
            f.write(out[at:at + size])
        at += size

    def cell_addresses(a):
        last_unit = units[a][-1]
        return (starts[a][0], starts[a][0] + sizes[a][0] - 1,
                vobu_starts[(a, count - 1, len(last_unit) - 1)], starts[a][-1] + sizes[a][-1] - 1)

    def change_vts(ifo):
        chain = program_chain(ifo, pgc)
        playback = chain + be16(ifo, chain + 0xE8)
        position = chain + be16(ifo, chain + 0xEA)
        vob_ids = []
        for a in (0, 1):
            entry = playback + 24 * (cell - 1 + a)
            # Block mode first or last, block type angle, seamless play,
            # interleaved, seamless angle change.
            ifo[entry] = (0x40 if a == 0 else 0xC0) | 0x10 | 0x08 | 0x04 | 0x01
            struct.pack_into(">IIII", ifo, entry + 8, *cell_addresses(a))
            vob_ids.append(be16(ifo, position + 4 * (cell - 1 + a)))
        # The cell address table lists each unit of an angle's cell as a
        # piece of its own, as authoring tools write interleaved cells.
        adt = be32(ifo, 0xE0) * SECTOR
        entries = []
        for i in range((be32(ifo, adt + 4) + 1 - 8) // 12):
            vob_id, cell_id, first, last = struct.unpack_from(">HBxII", ifo, adt + 8 + 12 * i)
            if vob_id in vob_ids:
                a = vob_ids.index(vob_id)
                for k in range(count):
                    entries.append((vob_id, cell_id, starts[a][k], starts[a][k] + sizes[a][k] - 1))
            else:
                entries.append((vob_id, cell_id, first, last))
        entries.sort()
        if 8 + 12 * len(entries) > (be32(ifo, 0xE4) - be32(ifo, 0xE0)) * SECTOR:
            sys.exit("dvd-edit: no room for the cell pieces in the cell address table")
        struct.pack_into(">I", ifo, adt + 4, 8 + 12 * len(entries) - 1)
        for i, entry in enumerate(entries):
            struct.pack_into(">HBxII", ifo, adt + 8 + 12 * i, *entry)
        admap = be32(ifo, 0xE4) * SECTOR
        entries = (be32(ifo, admap) + 1 - 4) // 4
        known = sorted(be32(ifo, admap + 4 + 4 * i) for i in range(entries))
        moved = set(old for _, _, _, old, _, _ in placed)
        new_map = sorted([s for s in known if s not in moved] + list(vobu_starts.values()))
        for i, start in enumerate(new_map):
            struct.pack_into(">I", ifo, admap + 4 + 4 * i, start)
    edit_files(ifo_pair(video_ts, vts_name), change_vts)

    def change_vmg(vmg):
        vmg[title_entry(vmg, title) + 1] = 2
    edit_files(ifo_pair(video_ts, "VIDEO_TS"), change_vmg)


def poke(video_ts, name, offset, data):
    names = [name]
    if name.upper().endswith(".IFO"):
        names.append(name[:-4] + ".BUP")
    for each in names:
        path = os.path.join(video_ts, each)
        if os.stat(path).st_nlink > 1:
            with open(path, "rb") as f:
                whole = f.read()
            os.unlink(path)
            with open(path, "wb") as f:
                f.write(whole)
        with open(path, "r+b") as f:
            f.seek(0, 2)
            if offset + len(data) > f.tell():
                sys.exit("dvd-edit: %s holds no byte at %#x" % (each, offset + len(data) - 1))
            f.seek(offset)
            f.write(data)


def main(args):
    if args[:1] in (["-h"], ["--help"]):
        print(__doc__)
        return
    if len(args) < 2:
        sys.exit(__doc__)
    if args[0] == "poke":
        if len(args) != 5:
            sys.exit(__doc__)
        poke(args[1], args[2], int(args[3], 0), bytes.fromhex(args[4]))
        return
    command, video_ts, numbers = args[0], args[1], [int(a) for a in args[2:]]
    commands = {
        "duplicate-title": (duplicate_title, 2),
        "entry-program": (entry_program, 4),
        "zero-chain-time": (zero_chain_time, 2),
        "scramble": (scramble, 2),
        "interleave-angles": (interleave_angles, 4),
        "chain-titles": (chain_titles, None),
    }
    expected = commands[command][1] if command in commands else 0
    if command not in commands or (len(numbers) != expected if expected else len(numbers) < 4):
        sys.exit(__doc__)
    commands[command][0](video_ts, *numbers)


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Build the "Best ANSIs" pictures of the issue from their drawings.

Usage: mkans.py [--out DIR] [ansi.N.txt ...]
       (default: every ansi.*.txt beside this script, written to the folder above it)

Each drawing ansi.N.txt becomes DIR/ansi.N.ans: CP437 bytes for an ANSI.SYS-style
DOS console (80 columns, immediate wrap after column 80, scroll fill in the current
attribute). The drawing is plain UTF-8 text:

    # comment lines
    height 24                 number of rows of the picture
    [glyphs]                  one row per line between | bars: the CP437 glyph of each cell
    |...80 cells...|
    [fg]                      foreground colour per cell: 0-9 A-F (VGA index), '.' = any
    [bg]                      background colour per cell: 0-7 ('.' or missing = 0)
    [late]                    optional: '*' marks cells drawn in a second pass, after
                              the rest, by moving the cursor back up to them

Missing rows or cells are blank (black). The output only uses ESC[...m, C, A, B, D,
H, J, K, s and u, never writes column 80 right before a CR LF, and contains none of
the bytes 1-5, 9 or 26, so the issue packer can close picture N with byte N.
"""
import os
import re
import sys

ESC = "\x1b["
BLANK, FULL = 0x20, 0xDB
UPPER, LOWER, LEFT, RIGHT = 0xDF, 0xDC, 0xDD, 0xDE
ANSI_OF_VGA = [0, 4, 2, 6, 1, 5, 3, 7]  # VGA colour bits -> ANSI colour number
INDEX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "index.txt")
UNI_TO_CP437 = {ch: b for b, ch in enumerate(bytes(range(256)).decode("cp437"))}


class DrawingError(Exception):
    pass


def section_names(index_path=INDEX):
    """The names of the sections the issue's index lists: the lines the reader looks up."""
    with open(index_path, encoding="utf-8") as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    return {row[1] for row in rows if len(row) > 1 and row[0] in ("text", "ansi")}


def read_drawing(path):
    """Parse a drawing file into (height, cells, late); cells[r][c] = (byte, fg, bg)."""
    height, section, grids = None, None, {"glyphs": [], "fg": [], "bg": [], "late": []}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f.read().split("\n"), 1):
            line = line.rstrip("\r")
            m = re.fullmatch(r"\[(glyphs|fg|bg|late)\]", line)
            if m:
                section = m.group(1)
            elif section is None:
                m = re.fullmatch(r"height\s+(\d+)", line.strip())
                if m:
                    height = int(m.group(1))
                elif line.strip() and not line.startswith("#"):
                    raise DrawingError(f"{path}:{n}: unexpected header line")
            elif line.strip():
                if not (line.startswith("|") and line.endswith("|")) or len(line) > 82:
                    raise DrawingError(f"{path}:{n}: grid rows are |...| with at most 80 cells")
                grids[section].append(line[1:-1])
    if height is None:
        raise DrawingError(f"{path}: missing 'height N'")

    def cell(grid, r, c, default):
        rows = grids[grid]
        return rows[r][c] if r < len(rows) and c < len(rows[r]) else default

    cells, late = [], []
    for r in range(height):
        row, lrow = [], []
        for c in range(80):
            ch = cell("glyphs", r, c, " ")
            fg, bg = cell("fg", r, c, "."), cell("bg", r, c, "0")
            if ch not in UNI_TO_CP437 or not 0x20 <= UNI_TO_CP437[ch] <= 0xFE:
                raise DrawingError(f"{path}: row {r + 1} col {c + 1}: glyph {ch!r} not drawable")
            fgv = 7 if fg == "." else int(fg, 16)
            bgv = 0 if bg == "." else int(bg, 16)
            if bgv > 7:
                raise DrawingError(f"{path}: row {r + 1} col {c + 1}: background {bg} > 7")
            row.append((UNI_TO_CP437[ch], fgv, bgv))
            lrow.append(cell("late", r, c, " ") == "*")
        cells.append(row)
        late.append(lrow)
    return height, cells, late


def options(cell):
    """Ways to draw a cell that look the same: (byte, fg or None, bg or None)."""
    b, fg, bg = cell
    solid = None
    if b == BLANK or (b != FULL and fg == bg):
        solid = bg
    elif b == FULL:
        solid = fg
    if solid is not None:
        opts = [(FULL, solid, None)]
        if solid < 8:
            opts.insert(0, (BLANK, None, solid))
        return opts
    opts = [(b, fg, bg)]
    swap = {UPPER: LOWER, LOWER: UPPER, LEFT: RIGHT, RIGHT: LEFT}
    if b in swap and fg < 8:
        opts.append((swap[b], bg, fg))
    return opts


def is_black(cell):
    return options(cell)[0] == (BLANK, None, 0)


def sgr(cur, want):
    """Shortest SGR that takes attribute cur=(fg,bg) to satisfy want=(fg|None, bg|None)."""
    fg = cur[0] if want[0] is None else want[0]
    bg = cur[1] if want[1] is None else want[1]
    if (fg, bg) == cur:
        return "", cur
    parts = []
    if fg < 8 and cur[0] >= 8:  # bold can only be cleared by a reset
        parts.append("0")
        base = (7, 0)
    else:
        base = cur
    if fg >= 8 and base[0] < 8:
        parts.append("1")
    if fg & 7 != base[0] & 7:
        parts.append(str(30 + ANSI_OF_VGA[fg & 7]))
    if bg != base[1]:
        parts.append(str(40 + ANSI_OF_VGA[bg]))
    return ESC + ";".join(parts) + "m", (fg, bg)


def encode(height, cells, late):
    out = [ESC + "0m" + ESC + "2J"]
    attr = (7, 0)
    crow, ccol = 0, 0  # cursor position in picture rows/columns
    dirty_next = False

    def put(cell):
        nonlocal attr
        best = None
        for opt in options(cell):
            seq, new = sgr(attr, opt[1:])
            if best is None or len(seq) < len(best[0]):
                best = (seq, new, opt[0])
        out.append(best[0])
        attr = best[1]
        out.append(chr(best[2]))

    for r in range(height):
        row = [BLANK_CELL if late[r][c] else cells[r][c] for c in range(80)]
        if dirty_next:  # a wrap from column 80 may have scrolled in a coloured row
            seq, attr = sgr(attr, (None, 0))
            out.append(seq + ESC + "K")
            dirty_next = False
        last = max((c for c in range(80) if not is_black(row[c])), default=-1)
        c = 0
        while c <= last:
            if is_black(row[c]):
                n = 1
                while is_black(row[c + n]):
                    n += 1
                skip = f"{ESC}{n}C"
                spaces = n + len(sgr(attr, (None, 0))[0])
                if len(skip) < spaces:
                    out.append(skip)
                else:
                    for _ in range(n):
                        put(row[c])
                c += n
            else:
                put(row[c])
                c += 1
        crow, ccol = r, last + 1
        if last == 79:
            crow, ccol = r + 1, 0
            dirty_next = attr[1] != 0
        elif r < height - 1:
            if attr[1] != 0:  # rows scrolled in by the LF take the current attribute
                seq, attr = sgr(attr, (None, 0))
                out.append(seq)
            out.append("\r\n")
            crow, ccol = r + 1, 0

    if not is_black(cells[height - 1][79]):
        raise DrawingError("the last row may not use column 80: writing it scrolls the screen")
    runs = late_runs(cells, late, height)
    if runs:
        out.append(ESC + "s")
        bottom_screen_row = min(crow, 24)
        for r, c0, c1 in runs:
            if height <= 25:
                out.append(f"{ESC}{r + 1};{c0 + 1}H")
            else:
                up = crow - r
                if up > bottom_screen_row:
                    raise DrawingError(f"late cell on row {r + 1} has scrolled off the screen")
                if up > 0:
                    out.append(f"{ESC}{up}A")
                elif up < 0:
                    out.append(f"{ESC}{-up}B")
                if c0 > ccol:
                    out.append(f"{ESC}{c0 - ccol}C")
                elif c0 < ccol:
                    out.append(f"{ESC}{ccol - c0}D")
            if c1 == 79:
                raise DrawingError("late cells may not use column 80")
            for c in range(c0, c1 + 1):
                put(cells[r][c])
            crow, ccol = r, c1 + 1
        out.append(ESC + "u")
    out.append(ESC + "0m")
    return "".join(out).encode("latin-1")


BLANK_CELL = (BLANK, 7, 0)


def late_runs(cells, late, height):
    """Rows/column spans of the second pass; short gaps are bridged by redrawing."""
    runs = []
    for r in range(height):
        cols = [c for c in range(80) if late[r][c]]
        for c in cols:
            if runs and runs[-1][0] == r and c - runs[-1][2] <= 4:
                runs[-1][2] = c
            else:
                runs.append([r, c, c])
    return runs


def check(data, name, sections):
    """Refuse bytes that would break the issue file or the console."""
    bad = sorted({b for b in data if b in (1, 2, 3, 4, 5, 0, 7, 8, 9, 26, 0xFF)})
    if bad:
        raise DrawingError(f"{name}: forbidden bytes {bad}")
    if b"SAUCE" in data:
        raise DrawingError(f"{name}: contains SAUCE")
    if re.search(rb"\r(?!\n)|(?<!\r)\n", data):
        raise DrawingError(f"{name}: CR and LF must come in CR LF pairs")
    for seq in re.findall(rb"\x1b(.?)([0-9;]*)(.?)", data):
        if seq[0] != b"[" or seq[2] not in b"ABCDHfJKmsu" or not seq[2]:
            raise DrawingError(f"{name}: unexpected escape sequence {seq!r}")
    for line in data.split(b"\r"):
        if line.lstrip(b"\n").decode("latin-1") in sections:
            raise DrawingError(f"{name}: a line reads like a section name")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "..")
    if argv[:1] == ["--out"]:
        if len(argv) < 2:
            raise DrawingError("--out needs a folder")
        out_dir, argv = argv[1], argv[2:]
    srcs = argv or sorted(os.path.join(here, f) for f in os.listdir(here)
                          if re.fullmatch(r"ansi\.\d\.txt", f))
    sections = section_names()
    for src in srcs:
        base = os.path.basename(src)[:-4]
        height, cells, late = read_drawing(src)
        data = encode(height, cells, late)
        check(data, base, sections)
        n = int(base.split(".")[1])
        if n in data:
            raise DrawingError(f"{base}: contains its terminator byte {n}")
        dst = os.path.join(out_dir, base + ".ans")
        with open(dst, "wb") as f:
            f.write(data)
        print(f"{base}.ans: {height} rows, {len(data)} bytes")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except DrawingError as e:
        sys.exit(f"mkans: {e}")

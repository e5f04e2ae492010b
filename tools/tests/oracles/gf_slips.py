#!/usr/bin/env python3
"""Counts cycle slips in a GPS RINEX 2 observation file by geometry-free
phase jumps: L1 - (f1/f2) L2 in cycles moving by more than 0.05 dt + 0.15
between consecutive phase epochs of a satellite; the epoch after a jump
starts a new arc. Prints the total. Test oracle only."""
import sys

F1, F2 = 1575.42e6, 1227.60e6


def value(line, i):
    f = line[i * 16:i * 16 + 14]
    return float(f) if f.strip() else 0.0


def lost_lock(line, i):
    c = line[i * 16 + 14:i * 16 + 15]
    return c.isdigit() and int(c) % 2 == 1


def main(path):
    with open(path, encoding="ascii", errors="replace") as f:
        lines = f.read().splitlines()
    i = 0
    types = []
    while "END OF HEADER" not in lines[i]:
        if "# / TYPES OF OBSERV" in lines[i]:
            types += lines[i][6:60].split()
        i += 1
    i += 1
    per_line = 5
    rows = (len(types) + per_line - 1) // per_line
    last = {}
    slips = 0
    while i < len(lines):
        head = lines[i]
        if len(head) < 32:
            i += 1
            continue
        flag, count = int(head[28]), int(head[29:32])
        if flag > 1:
            i += 1 + count
            continue
        t = int(head[10:13]) * 3600 + int(head[13:16]) * 60 + float(head[16:27])
        prns = head[32:68]
        i += 1
        while len(prns.strip()) < count * 3:
            prns += lines[i][32:68]
            i += 1
        for s in range(count):
            prn = prns[s * 3:s * 3 + 3]
            text = "".join(lines[i + r].ljust(80)[:80] for r in range(rows))
            i += rows
            get = {}
            for k, name in enumerate(types):
                get[name] = (value(text, k), lost_lock(text, k))
            l1, lli1 = get.get("L1", (0.0, False))
            l2, lli2 = get.get("L2", (0.0, False))
            if lli1:
                l1 = 0.0
            if lli2:
                l2 = 0.0
            if l1 == 0.0 or l2 == 0.0:
                continue
            gf = l1 - F1 / F2 * l2
            prev = last.get(prn)
            if prev is not None and abs(gf - prev[1]) > 0.05 * abs(t - prev[0]) + 0.15:
                slips += 1
                last.pop(prn)
                continue
            last[prn] = (t, gf)
    print(slips)


if __name__ == "__main__":
    main(sys.argv[1])

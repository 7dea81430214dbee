#!/usr/bin/env python3
"""Where a process's memory goes, by mapped file: sums /proc/PID/smaps (or a copy of it, such as
`tradewick-bench --keep-smaps DIR` keeps) per mapping, biggest resident first.

    bench/smaps_by_mapping.py SMAPS_OR_PID [--top N]
    bench/smaps_by_mapping.py A B [--top N]      A against B, biggest differences first

Columns, in KiB: resident (Rss), proportional (Pss), private (clean + dirty: pages no other
process maps) and anonymous (copy-on-write pages: a library's relocations and data). Rss does
not move with what else runs on the machine; Pss does.
"""
import argparse
import collections
import os
import re

FIELDS = ("Rss", "Pss", "Private", "Anonymous")
HEADER = re.compile(r"^[0-9a-f]+-[0-9a-f]+ ")


def read(source):
    path = f"/proc/{source}/smaps" if source.isdigit() else source
    per = collections.defaultdict(collections.Counter)
    name = None
    with open(path) as f:
        for line in f:
            if HEADER.match(line):
                parts = line.split(maxsplit=5)
                name = parts[5].strip() if len(parts) > 5 else "[anonymous]"
                continue
            key, _, rest = line.partition(":")
            value = rest.split()
            if not value or not value[0].isdigit():
                continue
            kib = int(value[0])
            if key in ("Private_Clean", "Private_Dirty"):
                per[name]["Private"] += kib
            elif key in ("Rss", "Pss", "Anonymous"):
                per[name][key] += kib
    return per


def totals(per):
    out = collections.Counter()
    file_backed = collections.Counter()
    for name, c in per.items():
        out.update(c)
        if name.startswith("/") and not name.startswith(("/memfd:", "/SYSV")):
            file_backed.update(c)
    return out, file_backed


def row(c):
    return " ".join(f"{c[k]:9d}" for k in FIELDS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("smaps", nargs="+", help="an smaps file or a pid (one, or two to compare)")
    parser.add_argument("--top", type=int, default=40)
    args = parser.parse_args()
    if len(args.smaps) > 2:
        parser.error("one or two smaps")
    maps = [read(s) for s in args.smaps]
    names = [os.path.basename(s) for s in args.smaps]
    for name, per in zip(names, maps):
        everything, file_backed = totals(per)
        print(f"{name}: all {row(everything)}")
        print(f"{name}: file-backed {row(file_backed)}")
    print(" " * 4 + " ".join(f"{k:>9}" for k in FIELDS) + "  mapping")
    if len(maps) == 1:
        per = maps[0]
        for name in sorted(per, key=lambda n: -per[n]["Rss"])[: args.top]:
            print(f"    {row(per[name])}  {name}")
        return
    a, b = maps
    empty = collections.Counter()
    keys = set(a) | set(b)
    for name in sorted(keys, key=lambda n: -abs(a.get(n, empty)["Rss"] - b.get(n, empty)["Rss"]))[
        : args.top
    ]:
        ca, cb = a.get(name, empty), b.get(name, empty)
        diff = collections.Counter({k: ca[k] - cb[k] for k in FIELDS})
        print(f"  A {row(ca)}  {name}\n  B {row(cb)}\n  - {row(diff)}")


if __name__ == "__main__":
    main()

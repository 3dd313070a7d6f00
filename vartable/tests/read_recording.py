#!/usr/bin/env python3
"""Reads a recording file of a variable table as an independent reader would, and prints what it holds.

    read_recording.py FILE tab|none [FILE tab|none ...]

The file is Windows-1252 text; every line must end with CR LF. With the tab separator the file is a run of blocks: the file name, an
empty line, the header line (a tab, the item addresses each followed by a tab, "Timestamp"), an empty
line, then data lines numbered from 1 in "%-5d" and a tab, one field per header column and the time text.
Prints, after a line "== FILE" for each file, "header NAME | ITEM | ..." and "line N | VALUE | ... | TIME"
(tab) or "value TEXT" (none); exits 1 with the reason on the first line that breaks the layout.
"""
import sys


def fail(reason):
    print(reason)
    sys.exit(1)


def read(path, separator):
    data = open(path, "rb").read()
    if data and not data.endswith(b"\r\n"):
        fail("the last line has no CR LF")
    lines = data.split(b"\r\n")[:-1] if data else []
    for n, raw in enumerate(lines):
        if b"\n" in raw or b"\r" in raw:
            fail("line %d has a bare line break" % (n + 1))
    lines = [raw.decode("cp1252") for raw in lines]
    out = []
    if separator == "none":
        for line in lines:
            if "\t" in line:
                fail("a tab in a bare value: %r" % line)
            out.append("value " + line)
    else:
        at = 0
        while at < len(lines):
            if at + 4 > len(lines) or lines[at + 1] != "" or lines[at + 3] != "":
                fail("no header block at line %d" % (at + 1))
            name, header = lines[at], lines[at + 2]
            if not header.startswith("\t") or not header.endswith("Timestamp"):
                fail("bad header line %r" % header)
            items = header[1:].split("\t")[:-1]
            out.append(" | ".join(["header " + name] + items))
            at += 4
            number = 1
            while at < len(lines) and lines[at] != name:
                line = lines[at]
                if line[:5] != "%-5d" % number or line[5:6] != "\t":
                    fail("line %r is not numbered %d in %%-5d and a tab" % (line, number))
                fields = line[6:].split("\t")
                if len(fields) != len(items) + 1:
                    fail("line %r has %d fields for %d columns" % (line, len(fields) - 1, len(items)))
                out.append(" | ".join(["line %d" % number] + fields))
                number += 1
                at += 1
    print("== " + path)
    for line in out:
        print(line)


args = sys.argv[1:]
for i in range(0, len(args) - 1, 2):
    read(args[i], args[i + 1])

"""The command line that the generators of checked-in tables share.

With no option a generator writes its header to standard output; with --check
FILE it says whether FILE is what it would write. The identifier table reads
Unicode's data from --data (Debian's unicode-data by default); the upcase table
reads NTFS's own from a volume that it formats.
"""
import argparse
import os
import sys


def skip(reason):
    """The status of a check that cannot run here: 77, which CTest counts as
    skipped, or 1 where EMBEDGEN_NO_SKIP is set (CI)."""
    print(f"SKIPPED: {reason}")
    return 1 if os.environ.get("EMBEDGEN_NO_SKIP") else 77


def distinct_blocks(blocks):
    """Each distinct block once, and for each block its place among them, which
    the header's index keeps in a byte."""
    distinct, index = [], []
    for block in blocks:
        if block not in distinct:
            distinct.append(block)
        index.append(distinct.index(block))
    if len(distinct) > 256:
        sys.exit("more than 256 distinct blocks: the index of blocks holds bytes")
    return distinct, index


def emit(text, check, source):
    """Writes text, or with check compares FILE with it. Returns the exit status."""
    if not check:
        sys.stdout.write(text)
        return 0
    with open(check, encoding="utf-8") as committed:
        if committed.read() == text:
            return 0
    print(f"{check} differs from what {sys.argv[0]} writes from {source}: regenerate it")
    return 1


def run(generate):
    """generate(data folder) -> the header's text. Returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/usr/share/unicode")
    parser.add_argument("--check", metavar="FILE")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.data, "UnicodeData.txt")):
        return skip(f"no UnicodeData.txt in {args.data} (Debian package unicode-data)")
    return emit(generate(args.data), args.check, args.data)


def table_lines(comment, table, cells, per_line=3):
    """The lines of the constant `table` (its declaration up to the brace)
    holding `cells`, per_line to a line, after the lines of `comment`."""
    lines = comment + ["// clang-format off", table]
    for i in range(0, len(cells), per_line):
        lines.append("    " + " ".join(cells[i:i + per_line]))
    return lines + ["};", "// clang-format on"]


def header(intro, body):
    """A header of the lines `intro`, then `body` (lines of C++) in the namespace."""
    lines = intro + ["#pragma once", "", "#include <cstdint>", "", "namespace embedgen {", ""]
    return "\n".join(lines + body + ["", "}  // namespace embedgen", ""])

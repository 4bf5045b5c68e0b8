"""The command line that the generators of checked-in tables share.

With no option a generator writes its header to standard output; with --check
FILE it says whether FILE is what it would write. Both read Unicode's data from
--data (Debian's unicode-data by default).
"""
import argparse
import os
import sys


def run(generate):
    """generate(data folder) -> the header's text. Returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/usr/share/unicode")
    parser.add_argument("--check", metavar="FILE")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.data, "UnicodeData.txt")):
        print(f"SKIPPED: no UnicodeData.txt in {args.data} (Debian package unicode-data)")
        return 1 if os.environ.get("EMBEDGEN_NO_SKIP") else 77
    text = generate(args.data)
    if not args.check:
        sys.stdout.write(text)
        return 0
    with open(args.check, encoding="utf-8") as committed:
        if committed.read() == text:
            return 0
    print(f"{args.check} differs from what {sys.argv[0]} writes from {args.data}: regenerate it")
    return 1


def table_header(intro, record, table, cells):
    """A header that declares `record` (lines of C++) and the constant `table`
    (its declaration up to the brace) holding `cells`, three to a line."""
    lines = intro + ["#pragma once", "", "#include <cstdint>", "", "namespace embedgen {", ""]
    lines += record + ["", "// In ascending order, without overlaps.", "// clang-format off", table]
    for i in range(0, len(cells), 3):
        lines.append("    " + " ".join(cells[i:i + 3]))
    lines += ["};", "// clang-format on", "", "}  // namespace embedgen", ""]
    return "\n".join(lines)

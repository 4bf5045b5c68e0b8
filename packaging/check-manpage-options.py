#!/usr/bin/env python3
"""The manual page's OPTIONS are the options `embedgen --help` prints, each
with its spellings in the same order; the page may add other spellings after
them (-help, -?, /?).
    check-manpage-options.py PAGE EMBEDGEN"""
import re
import subprocess
import sys


def spellings(head):
    """The options a head names: "-s, --source-root=DIR" gives -s and --source-root."""
    found = []
    for token in re.split(r"[\s,]+", head):
        if token == "--" or re.match(r"^(-|/)[^\s]", token):
            found.append(re.split(r"[=\[]", token)[0] if token != "--" else token)
        elif token.startswith("@"):
            found.append("@")
    return found


def help_options(executable):
    text = subprocess.run([executable, "--help"], check=True, capture_output=True, text=True).stdout
    options = []
    for line in text.splitlines():
        # An option's line starts its head in the first columns; its text stands after a gap.
        if re.match(r"^ {2,6}[-@]", line):
            options.append(spellings(re.split(r"\s{2,}", line.strip())[0]))
    return options


def page_options(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    start = lines.index(".SH OPTIONS")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH "))
    options = []
    for i in range(start, end):
        if lines[i] == ".TP":
            head = re.sub(r"\\f[BIRP]", "", lines[i + 1]).replace("\\-", "-").replace('"', " ")
            options.append(spellings(re.sub(r"^\.[A-Z]+\s*", "", head)))
    return options


def main():
    page, executable = sys.argv[1], sys.argv[2]
    wanted = {entry[0]: entry for entry in help_options(executable)}
    given = {entry[0]: entry for entry in page_options(page)}
    problems = [] if wanted else ["--help printed no option"]
    for first in sorted(wanted.keys() | given.keys()):
        help_entry, page_entry = wanted.get(first), given.get(first)
        if help_entry is None or page_entry is None or page_entry[: len(help_entry)] != help_entry:
            problems.append(f"--help prints {help_entry}, the manual page {page_entry}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

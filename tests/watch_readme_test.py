#!/usr/bin/env python3
"""The README's VS Code task, read from its json block, against a real watch.

Runs `embedgen --watch` on a folder that gets a refused pair of names, then
loses every asset, and applies the task's problem matcher to what the watch
prints: each error and warning line must yield the folder's path, its level
and its message, and every round must start and end with the lines that the
background patterns wait for.
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time


def without_comments(text):
    """tasks.json takes // comments outside strings; json does not."""
    out, in_string, i = [], False, 0
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def task_of(readme):
    for block in re.findall(r"```json\n(.*?)```", readme, re.S):
        if "problemMatcher" in block:
            return json.loads(without_comments(block))["tasks"][0]
    sys.exit("README.md holds no json block with a problem matcher")


def wait_for(path, count, limit=60):
    """Waits, generously, until the file holds `count` end lines."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        with open(path, encoding="utf-8", errors="replace") as f:
            if f.read().count("embedgen: watch: end\n") >= count:
                return
        time.sleep(0.02)
    sys.exit("the watch did not end round %d" % count)


def main():
    embedgen, readme = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        matcher = task_of(f.read())["problemMatcher"]
    pattern = matcher["pattern"]
    assert pattern["kind"] == "file", "embedgen's lines carry no line number"
    line_re = re.compile(pattern["regexp"])
    begins = re.compile(matcher["background"]["beginsPattern"])
    ends = re.compile(matcher["background"]["endsPattern"])

    with tempfile.TemporaryDirectory() as tmp:
        tmp = os.path.realpath(tmp)
        forest = os.path.join(tmp, "src", "world", "forest")
        os.makedirs(forest)
        for name in ("a.b.png", "a_b.png", "wolf.anm"):
            open(os.path.join(forest, name), "w").close()
        err_path = os.path.join(tmp, "err")
        with open(err_path, "w") as err:
            watch = subprocess.Popen([embedgen, "--watch", "src/world/forest"], cwd=tmp,
                                     stdout=subprocess.DEVNULL, stderr=err)
        try:
            wait_for(err_path, 1)  # the refused pair
            for name in ("a.b.png", "a_b.png", "wolf.anm"):
                os.remove(os.path.join(forest, name))
            wait_for(err_path, 2)  # nothing to embed
        finally:
            watch.send_signal(signal.SIGINT)
            watch.wait(timeout=60)
        with open(err_path, encoding="utf-8") as f:
            lines = f.read().splitlines()

    problems = 0
    for line in lines:
        if not re.match(r"embedgen: (error|warning): ", line):
            assert not line_re.match(line), "not a problem, but matched: " + line
            continue
        found = line_re.match(line)
        assert found, "no match: " + line
        level = found.group(pattern["severity"])
        message = found.group(pattern["message"])
        path = found.group(pattern["file"])
        assert level in ("error", "warning"), line
        assert message and line.endswith(message), line
        # As the folder was named: relative to where the watch started, the workspace.
        assert path == os.path.join("src", "world", "forest"), "%s: the path found is %r" % (line, path)
        problems += 1
    assert problems >= 2, "\n".join(lines)
    assert sum(1 for l in lines if begins.search(l)) == sum(1 for l in lines if ends.search(l)) >= 2, lines
    print("\n".join(lines))


if __name__ == "__main__":
    main()

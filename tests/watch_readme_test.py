#!/usr/bin/env python3
"""The README's VS Code task, read from its json block, against a real watch.

Runs the task's command at the root of a game with asconfig.json, whose one
asset folder (its class made by an earlier run) gets a refused pair of names,
then loses every asset, is removed and made again and loses change events;
beside it, a watch on a folder too deep to be watched (which is polled, and
which the walk of a game's root cannot reach). Applies the task's problem
matcher to what each watch prints: each error and warning line must yield a
watched folder's path, its level and its message, and lie between the lines
that the background patterns wait for.
"""
import json
import os
import shlex
import shutil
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


def make_deep(tmp):
    """A folder past PATH_MAX, made a few names at a time, with a picture."""
    names = ["d" * 200] * 21 + ["cave"]
    here = os.getcwd()
    os.chdir(tmp)
    try:
        for name in names:
            os.mkdir(name)
            os.chdir(name)
        open("rock.png", "w").close()
    finally:
        os.chdir(here)
    return os.path.join(*names)


def task_argv(task, embedgen):
    """The task's command line, its program the embedgen under test."""
    argv = shlex.split(task["command"])
    assert argv[0] == "embedgen", task["command"]
    assert task.get("runOptions", {}).get("runOn") == "folderOpen", "the task does not start with the folder"
    return [embedgen] + argv[1:] + task.get("args", [])


def main():
    embedgen, readme = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        task = task_of(f.read())
    matcher = task["problemMatcher"]
    pattern = matcher["pattern"]
    assert pattern["kind"] == "file", "embedgen's lines carry no line number"
    line_re = re.compile(pattern["regexp"])
    begins = re.compile(matcher["background"]["beginsPattern"])
    ends = re.compile(matcher["background"]["endsPattern"])

    with tempfile.TemporaryDirectory() as tmp:
        tmp = os.path.realpath(tmp)
        game = os.path.join(tmp, "game")
        forest = os.path.join(game, "src", "world", "forest")
        os.makedirs(forest)
        with open(os.path.join(game, "asconfig.json"), "w") as f:
            f.write('{\n  // as VS Code writes it\n  "compilerOptions": {"source-path": ["src"]}\n}\n')
        open(os.path.join(forest, "wolf.anm"), "w").close()
        # The folder's first class, which the root's run then finds.
        subprocess.run([embedgen, "src/world/forest"], cwd=game, stdout=subprocess.DEVNULL, check=True)
        for name in ("a.b.png", "a_b.png"):
            open(os.path.join(forest, name), "w").close()
        deep = make_deep(tmp)
        err_path = os.path.join(tmp, "err")
        deep_err_path = os.path.join(tmp, "deep-err")
        with open(err_path, "w") as err, open(deep_err_path, "w") as deep_err:
            watch = subprocess.Popen(task_argv(task, embedgen), cwd=game, stdout=subprocess.DEVNULL, stderr=err)
            deep_watch = subprocess.Popen([embedgen, "--watch", "--quiet", deep], cwd=tmp,
                                          stdout=subprocess.DEVNULL, stderr=deep_err)
        try:
            wait_for(deep_err_path, 2)  # its class, then polled
            wait_for(err_path, 1)  # the refused pair
            for name in ("a.b.png", "a_b.png", "wolf.anm"):
                os.remove(os.path.join(forest, name))
            wait_for(err_path, 2)  # nothing to embed
            os.rmdir(forest)
            wait_for(err_path, 3)  # removed
            os.mkdir(forest)
            open(os.path.join(forest, "b.png"), "w").close()
            wait_for(err_path, 4)  # back
            watch.send_signal(signal.SIGSTOP)
            for i in range(20000):
                open(os.path.join(forest, "burst_%d.png" % i), "w").close()
            watch.send_signal(signal.SIGCONT)
            wait_for(err_path, 6)  # events lost, and the folder listed again
        finally:
            for process in (watch, deep_watch):
                process.send_signal(signal.SIGINT)
                process.wait(timeout=60)
        logs = []
        for path in (err_path, deep_err_path):
            with open(path, encoding="utf-8") as f:
                logs.append(f.read().splitlines())
        shutil.rmtree(os.path.join(tmp, "d" * 200), ignore_errors=True)

    problems = 0
    kinds = set()
    for lines in logs:
        inside = False
        for line in lines:
            if begins.search(line):
                assert not inside, "a begin inside a round: %s" % lines
                inside = True
            elif ends.search(line):
                assert inside, "an end outside a round: %s" % lines
                inside = False
            if not re.match(r"embedgen: (error|warning): ", line):
                assert not line_re.match(line), "not a problem, but matched: " + line
                continue
            assert inside, "outside a round, where the matcher does not look: " + line
            found = line_re.match(line)
            assert found, "no match: " + line
            level = found.group(pattern["severity"])
            message = found.group(pattern["message"])
            path = found.group(pattern["file"])
            assert level in ("error", "warning"), line
            assert message and line.endswith(message), line
            # As the folder was named: relative to where the watch started, the workspace.
            assert path in (os.path.join("src", "world", "forest"), deep), "%s: the path found is %r" % (line, path)
            for kind in ("removed", "lost change events", "it is polled", "nothing to embed", "error"):
                if kind in line:
                    kinds.add(kind)
            problems += 1
        assert not inside, lines
    missing = {"removed", "lost change events", "it is polled", "error"} - kinds
    everything = "\n".join(line for lines in logs for line in lines)
    assert not missing, "no line of %s in:\n%s" % (missing, everything)
    print(everything)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs the commands that README.md gives a user, as written, in order.

    packaging/check-readme.py [--readme FILE] PACKAGE_DIR...

The tree is copied as a fresh clone would have it (the files git tracks) into
a new home folder, whose ~/Downloads holds the packages found in each
PACKAGE_DIR (the trees of the package and npm-package presets: the .deb, the
Linux archive and the npm package), and ~/.local/bin comes first on PATH, as
the README tells. Each fenced block is marked on the line above it:

    <!-- check: run in DIR -->                 run the block with bash -e in DIR
    <!-- check: run in DIR until /REGEX/ -->   a command that runs until stopped:
                                               it passes once a line of its
                                               output matches REGEX, and is
                                               then stopped
    <!-- check: run in DIR until /A/ and /B/ --> ... once lines match each
    <!-- check: run online in DIR ... -->      npm may reach the registry
    <!-- check: file PATH -->                  write the block to PATH; a file
                                               the tree holds must hold the
                                               block as written
    <!-- check: file PATH, then run CMD -->    ... and run CMD in PATH's folder
    <!-- check: not run: WHY -->               a shell block left out, and why

DIR and PATH are taken from the copy's top folder, or from the home folder
when they start with ~/. A shell block without a mark fails the check, so
that no command reaches the README unchecked. A block with sudo runs as root
alone (sudo itself may be missing there); another user skips it, which fails
where EMBEDGEN_NO_SKIP is set. npm runs offline (the packages need nothing
from the registry) but in a block marked online, which takes what it can
from this user's npm cache. Where ccache is installed, builds go through
this user's cache, so that a second run does not compile the tree again.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MARK = re.compile(r"^<!-- check: (.*?) -->$")
FENCE = re.compile(r"^```(\S*)\s*$")
SHELLS = {"sh", "shell", "bash", "console"}
RUN = re.compile(r"^run (online )?in (\S+)(?: until (/.*/))?$")
FILE = re.compile(r"^file (\S+)(?:, then run (.+))?$")
# How long a command that runs until stopped may take to print its line.
# A compiler's first build on a loaded machine takes most of it.
UNTIL_TIMEOUT = 300


class Failed(Exception):
    pass


def blocks(readme):
    """Yields (line, mark, language, text) for each fenced block."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise Failed(f"{readme}:{start + 1}: a block that never ends")
        i += 1
        mark = MARK.match(lines[start - 1]) if start > 0 else None
        yield start + 1, mark.group(1) if mark else None, fence.group(1), "\n".join(body) + "\n"


def place(home, clone, where):
    if where == "~" or where.startswith("~/"):
        return os.path.normpath(os.path.join(home, where[2:]))
    return os.path.normpath(os.path.join(clone, where))


def copy_tree(source, destination):
    """The files git tracks, as they stand: what a fresh clone holds."""
    files = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                           capture_output=True).stdout.split(b"\0")
    for name in filter(None, files):
        name = os.fsdecode(name)
        target = os.path.join(destination, name)
        if not os.path.lexists(os.path.join(source, name)):
            continue  # removed and not yet committed
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target, follow_symlinks=False)


def patterns_of(until):
    """"/A/ and /B/" as the patterns A and B."""
    return [re.compile(p.encode()) for p in re.split(r"/ and /", until[1:-1])]


def run(label, script, cwd, env, until=None):
    """Runs a script in a process group of its own; returns its output."""
    print(f"== {label}", flush=True)
    sys.stdout.write("".join(f"   $ {line}\n" for line in script.splitlines() if line.strip()))
    process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", script], cwd=cwd, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    output = b""
    patterns = patterns_of(until) if until is not None else None
    deadline = time.monotonic() + UNTIL_TIMEOUT
    seen = False
    while True:
        if patterns is not None:
            if time.monotonic() > deadline:
                break
            ready, _, _ = select.select([process.stdout], [], [], 1)
            if not ready:
                continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        output += chunk
        sys.stdout.buffer.write(chunk)
        sys.stdout.flush()
        lines = output.split(b"\n")
        if patterns is not None and all(any(p.search(line) for line in lines) for p in patterns):
            seen = True
            break
    if patterns is not None and process.poll() is None:
        # It runs until stopped: stop it, and whatever it started.
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
    status = process.wait()
    if patterns is not None:
        if not seen:
            raise Failed(f"{label}: no lines matched {until} "
                         f"({'status %d' % status if status >= 0 else 'still running'} "
                         f"after {UNTIL_TIMEOUT} s at most)")
        return output
    if status != 0:
        raise Failed(f"{label}: status {status}")
    return output


def deb_installed():
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "embedgen"], capture_output=True, text=True)
    return status.stdout.endswith(" installed")


def main():
    args = sys.argv[1:]
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = os.path.join(source, "README.md")
    if args[:1] == ["--readme"] and len(args) > 1:
        readme = os.path.abspath(args[1])
        args = args[2:]
    if not args or any(arg.startswith("-") for arg in args):
        sys.exit(__doc__)
    package_dirs = [os.path.abspath(arg) for arg in args]
    root = os.getuid() == 0
    no_skip = bool(os.environ.get("EMBEDGEN_NO_SKIP"))

    work = tempfile.mkdtemp(prefix="check-readme-")
    deb_was_installed = deb_installed()
    try:
        home = os.path.join(work, "home")
        clone = os.path.join(home, "embedgen")
        downloads = os.path.join(home, "Downloads")
        shims = os.path.join(work, "shims")
        for folder in (home, clone, downloads, shims, os.path.join(work, "tmp")):
            os.makedirs(folder)
        copy_tree(source, clone)
        for package_dir in package_dirs:
            packages = [name for name in sorted(os.listdir(package_dir))
                        if re.match(r"embedgen[-_].*\.(deb|tar\.gz|tgz)$", name)]
            if not packages:
                raise Failed(f"{package_dir} holds no package")
            for name in packages:
                shutil.copy(os.path.join(package_dir, name), downloads)

        # A new user: nothing of this machine's home, caches or settings.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("npm_config_", "XDG_", "CMAKE_")) and key not in ("MANPATH", "OLDPWD")}
        path = [os.path.join(home, ".local", "bin")]
        if root and not shutil.which("sudo"):
            with open(os.path.join(shims, "sudo"), "w") as shim:
                shim.write('#!/bin/sh\nexec "$@"\n')
            os.chmod(os.path.join(shims, "sudo"), 0o755)
            path.append(shims)
        env.update(HOME=home, TMPDIR=os.path.join(work, "tmp"), PATH=":".join(path + [env.get("PATH", "/usr/bin:/bin")]),
                   DEBIAN_FRONTEND="noninteractive", npm_config_offline="true", npm_config_audit="false",
                   npm_config_fund="false", npm_config_update_notifier="false")
        if shutil.which("ccache"):
            # Paths taken from the copy's top, which moves from run to run. A
            # build with debug information (-g: the default preset's, which the
            # demo and the tests use) would hash the folder it compiles in, and
            # so miss in every new copy: its debug information may name the
            # first copy's folder instead.
            env.update(CMAKE_CXX_COMPILER_LAUNCHER="ccache", CCACHE_BASEDIR=work, CCACHE_NOHASHDIR="1",
                       CCACHE_DIR=os.environ.get("CCACHE_DIR") or subprocess.run(
                           ["ccache", "--get-config", "cache_dir"], capture_output=True, text=True).stdout.strip())

        npm_cache = None
        if shutil.which("npm"):
            npm_cache = subprocess.run(["npm", "config", "get", "cache"], capture_output=True,
                                       text=True).stdout.strip() or None
        ran = 0
        for line, mark, language, text in blocks(readme):
            label = f"{os.path.basename(readme)}:{line}"
            if mark is None:
                if language in SHELLS:
                    raise Failed(f"{label}: a shell block without a check mark")
                continue
            if mark.startswith("not run:"):
                print(f"== {label}: not run:{mark[len('not run:'):]}")
                continue
            file_mark, run_mark = FILE.match(mark), RUN.match(mark)
            if file_mark:
                target = place(home, clone, file_mark.group(1))
                if os.path.exists(target):
                    with open(target, encoding="utf-8") as held:
                        if held.read() != text:
                            raise Failed(f"{label}: the block is not {file_mark.group(1)} as the tree holds it")
                    print(f"== {label}: {os.path.relpath(target, home)} holds the block")
                else:
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    with open(target, "w", encoding="utf-8") as out:
                        out.write(text)
                    print(f"== {label}: wrote {os.path.relpath(target, home)}")
                if file_mark.group(2):
                    run(f"{label} ({file_mark.group(2)})", file_mark.group(2) + "\n", os.path.dirname(target), env)
                    ran += 1
                continue
            if not run_mark:
                raise Failed(f"{label}: cannot read the mark '{mark}'")
            if language not in SHELLS:
                raise Failed(f"{label}: only a shell block can run, not '{language}'")
            if re.search(r"(^|[;&|(]\s*)sudo\s", text, re.M) and not root:
                if no_skip:
                    raise Failed(f"{label} needs root")
                print(f"== {label}: skipped, it needs root")
                continue
            cwd = place(home, clone, run_mark.group(2))
            block_env = env
            if run_mark.group(1):
                block_env = dict(env, npm_config_offline="false", npm_config_prefer_offline="true")
                if npm_cache:
                    block_env["npm_config_cache"] = npm_cache
            run(f"{label} (in {os.path.relpath(cwd, home)})", text, cwd, block_env, run_mark.group(3))
            ran += 1
        if ran == 0:
            raise Failed("README.md has no command marked to run")
        print(f"check-readme: every command of README.md ran ({ran} blocks)")
    except Failed as failure:
        print(f"check-readme: FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        if root and not deb_was_installed and deb_installed():
            subprocess.run(["dpkg", "-r", "embedgen"], stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

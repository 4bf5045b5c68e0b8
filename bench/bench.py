#!/usr/bin/env python3
"""Times embedgen against `ls -f` on asset folders of growing size.

Usage: bench/bench.py [path/to/embedgen] [--sizes 1000,20000,200000] [--runs 11]
                      [--crafted 200000] [--shuffled 200000] [--stems 200000]
                      [--compare path/to/other/embedgen] [--game 100x50]
                      [--unthreaded] [--busy] [--watch] [--base DIR]
                      [--project 200x400,1800x11] [--wide 2000,4000,8000]

Each folder holds names like asset_0001234.png spread over every asset kind
plus unrelated files, on tmpfs when /dev/shm exists (in DIR with --base). The
crafted folder holds as many entries, of the same kinds, with names chosen so
that their variable names' FNV-1a hashes (the clash table's unkeyed hash until
it took a keyed one) share their low 20 bits: an unkeyed table probes them as
one long cluster. The
ordinary folders are filled in name order, so each kind is listed nearly sorted
(tmpfs lists newest first, that is in reverse); the shuffled folder holds the
same names as the ordinary one, created in a random order. The stem folders
hold names that share a long stem before their number, as an animation's
frames do: one a 230-byte ASCII stem, one a stem of Japanese and accented
Latin letters of as many bytes. The commands run interleaved (one run of each
in turn, after warm-up runs), standard output goes to a file on tmpfs (a
terminal or a pipe would time the reader, /dev/null would spare the writes),
and the table shows medians, with the spread of the "embedgen" rounds (the
interquartile range: a difference of medians smaller than it is noise).
"embedgen" writes the class file afresh; "up to date" finds it already current. With --compare, another
build runs interleaved with the first on the same folders, and its rows follow;
with --unthreaded, so does the first build with its second threads turned off
(EMBEDGEN_THREADS=0), and with --each-thread the first build with one
thread on at a time (EMBEDGEN_THREADS=read-ahead, and any other thread
named in HELPER_THREADS). With --busy, every folder's rows are measured again
beside a busy neighbour: a CPU-bound process on each core.

The whole game (--game FOLDERSxASSETS, empty for none) is a source tree
game/src/pkgNN/folderNN of that many asset folders, each with that many assets
of the five kinds and a few unrelated files. It is processed three ways in the
same rounds: one run naming every folder (`embedgen pkg00/folder00 ...`, from
game/src), one run in each folder (started with the folder as its working
directory, no shell between), and one run in each folder through the npm
package's launcher (`node node_modules/embedgen/bin/embedgen.js`, laid out as
the package lays it out, with this build as its native one). Every class file
is removed before each way, so each writes them afresh; each way's standard
output goes to a file on tmpfs. As many runs of `true`, one in each folder,
show what starting the processes alone costs. The first round checks that the
three ways write the same class files and the same trace.

With --watch, the rows of `embedgen --watch --quiet`, each with a process of
its own: save to class (a folder of 300 pictures watched with the system's
events; 20 pictures saved one after another, each a new file, timed from just
before its creation to the class file renamed into place, as an inotify watch
of this script's own on the parent sees it, and to the watch's end line);
idle (20 folders of 300 entries, nothing changing: context switches and CPU
time over 10 s with events, over 20 s with --poll at its default interval,
from /proc, every thread counted); memory (the folder of 300 pictures, 100
cycles each adding or removing a picture and waiting for the end line: the
resident set after each cycle). Each row waits for the first pass's end line
before it starts; with --busy, the saves are timed again beside the busy
neighbour. Nothing here is timed in a test.

With --project ASSETFOLDERSxPICTURES,CODEFOLDERSxFILES (empty for none), the
project mode at a game's root with asconfig.json: game/src/assets/areaNN/roomNNN
asset folders of that many pictures, game/src/com/studio/modNN/partNNNN code
folders of that many .as files, every class made beforehand by one run naming
the asset folders with --source-root src. Timed: `embedgen` at the root (up to
date; its trace to a file on tmpfs), `embedgen --quiet` and `embedgen --check
--quiet`, beside `find src` on the same tree. With --wide (counts, empty for
none), a game whose source root holds that many asset folders of one picture
side by side, every class up to date: `embedgen -s src` at its root, one row
per count, to show the time growing with the folders, not with their square.
"""
import argparse
import ctypes
import filecmp
import math
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

EXTENSIONS = ["png", "jpg", "xms", "xma", "anm", "txt"]


def ordinary_names(size):
    return [f"asset_{i:07d}.{EXTENSIONS[i % len(EXTENSIONS)]}" for i in range(size)]


FNV_OFFSET, FNV_PRIME = 14695981039346656037, 1099511628211
LOW_BITS = 20
LOW_MASK = (1 << LOW_BITS) - 1
ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789"


def fnv_low(state, text):
    for byte in text.encode():
        state = ((state ^ byte) * FNV_PRIME) & LOW_MASK
    return state


def fnv_low_undo(state, text):
    """The state before text that fnv_low takes to `state` (the prime is odd, so invertible)."""
    inverse = pow(FNV_PRIME, -1, 1 << LOW_BITS)
    for byte in reversed(text.encode()):
        state = ((state * inverse) & LOW_MASK) ^ byte
    return state


def words(count, seed):
    """count distinct five-letter words, in a fixed pseudo-random order."""
    found, i = [], seed
    while len(found) < count:
        i = (i * 2862933555777941757 + 3037000493) % (1 << 64)
        n = i >> 34
        found.append("".join(ALPHABET[(n // 36 ** k) % 36] for k in range(5)))
    return list(dict.fromkeys(found))


def crafted_names(size):
    """Names "<a><b>.<ext>" whose identifiers "<a><b>_<ext>" hash to one value in
    their low bits: meet in the middle between the states after <a> and the
    states that <b>_<ext> must start from."""
    target = 0x5A5A5 & LOW_MASK
    kinds = EXTENSIONS[:-1]
    per_kind = -(-size * len(kinds) // len(EXTENSIONS) // len(kinds))
    half = int((per_kind << LOW_BITS) ** 0.5 * 1.3)
    after_a = {}
    for a in words(half, 1):
        after_a.setdefault(fnv_low(FNV_OFFSET & LOW_MASK, a), []).append(a)
    names = []
    for kind in kinds:
        found = []
        for b in words(half, 2):
            for a in after_a.get(fnv_low_undo(target, f"{b}_{kind}"), ()):
                found.append(f"{a}{b}.{kind}")
            if len(found) >= per_kind:
                break
        names += found[:per_kind]
    names = names[: size * len(kinds) // len(EXTENSIONS)]
    names += [f"other_{i:07d}.txt" for i in range(size - len(names))]
    return names


def shuffled_names(size):
    names = ordinary_names(size)
    random.Random(size).shuffle(names)
    return names


ASCII_STEM = ("character_walk_cycle_left_" * 9)[:229] + "_"
WIDE_STEM = "森の木_forêt_élan_" * 10


def stem_names(stem):
    def names(size):
        return [f"{stem}{i:07d}.{EXTENSIONS[i % len(EXTENSIONS)]}" for i in range(size)]
    return names


def make_folder(root, label, names):
    forest = os.path.join(root, label, "game", "src", "world", "forest")
    os.makedirs(forest)
    for name in names:
        with open(os.path.join(forest, name), "wb"):
            pass
    return forest


def run_once(command, cwd, stdout_path, prepare=None, env=None):
    if prepare:
        prepare()
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command} failed in {cwd} with status {status}")
    return elapsed, usage.ru_maxrss  # seconds, KiB


def peak_memory_kib(command, cwd, stdout_path, env=None):
    """The command's own peak resident set. rusage of a child forked from this
    interpreter would count the interpreter's pages too, so let GNU time
    (Debian package `time`), a small process, start it."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    with open(stdout_path, "wb") as out:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, stdout=out,
                              stderr=subprocess.PIPE, check=True, env=env)
    return int(done.stderr.split()[-1])


def measure(builds, forest, runs, warmup, stdout_path):
    """Medians and peak memory of each build (fresh and up to date) and of `ls -f`."""
    class_file = os.path.join(os.path.dirname(forest), "xForest.as")

    def remove_class():
        if os.path.exists(class_file):
            os.remove(class_file)

    cases = {}
    for label, embedgen, env in builds:
        cases[(label, "fresh")] = ([embedgen], remove_class, env)
        cases[(label, "up to date")] = ([embedgen], None, env)
    cases[(None, "ls -f")] = (["ls", "-f"], None, None)
    times = {name: [] for name in cases}
    for round_ in range(warmup + runs):
        for name, (command, prepare, env) in cases.items():
            elapsed, _ = run_once(command, forest, stdout_path, prepare, env)
            if round_ >= warmup:
                times[name].append(elapsed)
    peak = {}
    for name, (command, prepare, env) in cases.items():
        if prepare:
            prepare()
        peak[name] = peak_memory_kib(command, forest, stdout_path, env)
    medians = {name: statistics.median(values) for name, values in times.items()}
    return medians, spreads(times), peak, os.path.getsize(class_file)


def spreads(times):
    """The interquartile range of each command's times: how far apart the middle
    half of its rounds lie, against which a difference of medians is read."""
    spread = {}
    for name, values in times.items():
        quartiles = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
        spread[name] = quartiles[2] - quartiles[0]
    return spread


HELPER_THREADS = ["read-ahead"]  # as EMBEDGEN_THREADS names them
GAME_WORDS = ["tree", "rock", "hero", "wolf", "door", "coin", "cloud", "torch", "crate", "bush"]
GAME_KINDS = ["png", "jpg", "xms", "xma", "anm"]
GAME_OTHERS = ["readme.txt", "level.tmx", "sketch.psd"]


def make_game(root, folders, assets):
    """game/src/pkgNN/folderNN, ten folders to a package; returns the source root
    and the folders relative to it."""
    src = os.path.join(root, "game", "src")
    relative = []
    for f in range(folders):
        folder = os.path.join(f"pkg{f // 10:02d}", f"folder{f:02d}")
        os.makedirs(os.path.join(src, folder))
        names = [f"{GAME_WORDS[(f + i) % len(GAME_WORDS)]}_{f:02d}{i:03d}.{GAME_KINDS[i % len(GAME_KINDS)]}"
                 for i in range(assets)] + GAME_OTHERS
        for name in names:
            with open(os.path.join(src, folder, name), "wb"):
                pass
        relative.append(folder)
    return src, relative


def class_file(src, folder):
    parent, name = os.path.split(folder)
    return os.path.join(src, parent, "x" + name[:1].upper() + name[1:] + ".as")


def run_all(runs, stdout_path):
    """Runs each (command, cwd) in turn, standard output to one file; seconds in all."""
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        for command, cwd in runs:
            child = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
            _, status, _ = os.wait4(child.pid, 0)
            if status != 0:
                sys.exit(f"{command} failed in {cwd} with status {status}")
        return time.perf_counter() - start


def takes_folders(embedgen):
    """Whether this build takes folders on its command line (its usage says [FOLDER])."""
    done = subprocess.run([embedgen, "--help"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"[FOLDER]" in done.stdout


def npm_launcher(root, embedgen):
    """The npm package's launcher, with this build where the package puts the Linux one."""
    package = os.path.join(root, "npm", "node_modules", "embedgen")
    os.makedirs(os.path.join(package, "bin"))
    os.makedirs(os.path.join(package, "native", "linux-x64"))
    here = os.path.dirname(os.path.abspath(__file__))
    launcher = os.path.join(package, "bin", "embedgen.js")
    shutil.copy2(os.path.join(here, "..", "packaging", "npm", "embedgen.js"), launcher)
    shutil.copy2(embedgen, os.path.join(package, "native", "linux-x64", "embedgen"))
    return launcher


def measure_game(root, embedgen, shape, runs, warmup):
    folder_count, assets = (int(n) for n in shape.split("x"))
    src, folders = make_game(root, folder_count, assets)
    paths = [os.path.join(src, folder) for folder in folders]
    classes = [class_file(src, folder) for folder in folders]
    node = shutil.which("node")
    true = shutil.which("true")
    ways = {}
    if takes_folders(embedgen):
        ways["one run"] = [([embedgen] + folders, src)]
    ways["runs"] = [([embedgen], path) for path in paths]
    if node:
        launcher = npm_launcher(root, embedgen)
        ways["npm"] = [([node, launcher], path) for path in paths]
    ways["true"] = [([true], path) for path in paths]
    writes = [way for way in ways if way != "true"]
    stdout_path = os.path.join(root, "stdout.txt")

    def remove_classes():
        for path in classes:
            if os.path.exists(path):
                os.remove(path)

    times = {way: [] for way in ways}
    first = {}
    loads = [os.getloadavg()[0]]
    for round_ in range(warmup + runs):
        for way, commands in ways.items():
            remove_classes()
            elapsed = run_all(commands, stdout_path)
            if round_ >= warmup:
                times[way].append(elapsed)
            if round_ == 0 and way in writes:
                kept = os.path.join(root, "first", way.replace(" ", "-"))
                os.makedirs(kept)
                for i, path in enumerate(classes):
                    if not os.path.exists(path):
                        sys.exit(f"{way}: no {path}")
                    shutil.copy(path, os.path.join(kept, f"{i}.as"))
                shutil.copy(stdout_path, os.path.join(kept, "stdout"))
                first[way] = kept
        loads.append(os.getloadavg()[0])
    for way in writes[1:]:
        for i, path in enumerate(classes):
            if not filecmp.cmp(os.path.join(first[writes[0]], f"{i}.as"),
                               os.path.join(first[way], f"{i}.as"), shallow=False):
                sys.exit(f"{writes[0]} and {way} wrote different text into {path}")
        if not filecmp.cmp(os.path.join(first[writes[0]], "stdout"),
                           os.path.join(first[way], "stdout"), shallow=False):
            sys.exit(f"{writes[0]} and {way} printed different traces")
    trace = os.path.getsize(os.path.join(first[writes[0]], "stdout"))
    peak = {}
    for way in writes:
        remove_classes()
        command, cwd = ways[way][0]
        peak[way] = peak_memory_kib(command, cwd, stdout_path)
    medians = {way: statistics.median(values) for way, values in times.items()}
    return folder_count, assets, medians, peak, trace, loads


def print_game(embedgen, shape, root, runs, warmup):
    folder_count, assets, median, peak, trace, loads = measure_game(root, embedgen, shape, runs, warmup)
    print(f"\n# a whole game: {folder_count} folders of {assets} assets and {len(GAME_OTHERS)} other files each, "
          f"trace {trace / 1024:.0f} KiB, load average {loads[0]:.2f} before the rounds, "
          f"{min(loads[1:]):.2f} to {max(loads[1:]):.2f} after each")
    print("| a whole game | time | per folder | against one run | peak memory |")
    print("|:--|--:|--:|--:|--:|")
    one = median.get("one run")
    rows = [("one run", f"`embedgen` naming the {folder_count} folders"),
            ("runs", f"{folder_count} runs of `embedgen`, one in each folder"),
            ("npm", f"{folder_count} runs through the npm launcher"),
            ("true", f"{folder_count} runs of `true`, one in each folder")]
    for way, label in rows:
        if way not in median:
            print(f"| {label} | not run | | | |")
            continue
        ratio = f"{median[way] / one:.1f}" if one else ""
        memory = f"{peak[way] / 1024:.1f} MiB" if way in peak else ""
        print(f"| {label} | {median[way] * 1e3:.1f} ms | {median[way] / folder_count * 1e3:.2f} ms "
              f"| {ratio} | {memory} |", flush=True)


def make_project(root, assets, pictures, code, files):
    """A game with asconfig.json; returns its root and its asset folders relative to it."""
    game = os.path.join(root, "project")
    folders = []
    for f in range(assets):
        folder = os.path.join("src", "assets", f"area{f // 20:02d}", f"room{f:03d}")
        os.makedirs(os.path.join(game, folder))
        for i in range(pictures):
            with open(os.path.join(game, folder, f"pic_{f:03d}_{i:04d}.png"), "wb"):
                pass
        folders.append(folder)
    for f in range(code):
        folder = os.path.join(game, "src", "com", "studio", f"mod{f // 60:02d}", f"part{f:04d}")
        os.makedirs(folder)
        for i in range(files):
            with open(os.path.join(folder, f"Part{f:04d}_{i:02d}.as"), "wb"):
                pass
    with open(os.path.join(game, "asconfig.json"), "w") as config:
        config.write('{\n  // the game\n  "compilerOptions": {"source-path": ["src"]}\n}\n')
    return game, folders


def make_all_classes(embedgen, game, folders, chunk=500):
    for at in range(0, len(folders), chunk):
        # Quiet still says each class written: the table is what this prints.
        subprocess.run([embedgen, "-q", "-s", "src"] + folders[at:at + chunk], cwd=game, check=True,
                       stderr=subprocess.DEVNULL)


def median_run(command, cwd, stdout_path, runs, warmup):
    times = [run_once(command, cwd, stdout_path)[0] for _ in range(warmup + runs)]
    return statistics.median(times[warmup:])


def print_project(embedgen, shape, root, runs, warmup):
    (assets, pictures), (code, files) = [tuple(int(n) for n in part.split("x")) for part in shape.split(",")]
    game, folders = make_project(root, assets, pictures, code, files)
    make_all_classes(embedgen, game, folders)
    stdout_path = os.path.join(root, "project-stdout.txt")
    find = median_run(["find", "src"], game, stdout_path, runs, warmup)
    entries = sum(len(names) + len(dirs) for _, dirs, names in os.walk(os.path.join(game, "src")))
    print(f"\nProject mode at the root: {assets} asset folders of {pictures} pictures, {code} code folders of "
          f"{files} files, {entries:,} entries below src, every class up to date")
    print("| command | median | `find src` | ratio |")
    print("|--|--:|--:|--:|")
    for command in (["embedgen"], ["embedgen", "--quiet"], ["embedgen", "--check", "--quiet"]):
        seconds = median_run([embedgen] + command[1:], game, stdout_path, runs, warmup)
        print(f"| `{' '.join(command)}` | {seconds * 1000:.0f} ms | {find * 1000:.0f} ms | {seconds / find:.2f} |")
    shutil.rmtree(game)


def print_wide(embedgen, counts, root, runs, warmup):
    print("\nFolders side by side in one source root, one picture each, every class up to date: `embedgen -s src`")
    print("| folders | median | per folder |")
    print("|--:|--:|--:|")
    for count in counts:
        game = os.path.join(root, f"wide{count}")
        folders = []
        for f in range(count):
            folder = os.path.join("src", f"folder{f:05d}")
            os.makedirs(os.path.join(game, folder))
            with open(os.path.join(game, folder, f"pic{f:05d}.png"), "wb"):
                pass
            folders.append(folder)
        make_all_classes(embedgen, game, folders)
        seconds = median_run([embedgen, "-s", "src"], game, os.path.join(root, "wide-stdout.txt"),
                             max(3, runs // 3), 1)
        print(f"| {count:,} | {seconds:.2f} s | {seconds / count * 1e6:.0f} µs |")
        shutil.rmtree(game)


def busy_neighbour():
    """A CPU-bound process on each core, as a build beside the run would be."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)]


def print_folders(root, folders, builds, args, stdout_path, suffix):
    neighbours = busy_neighbour() if suffix else []
    try:
        for label, size, names in folders:
            forest = make_folder(root, "folder", names(size))
            loads = [os.getloadavg()[0]]
            median, spread, peak, class_size = measure(builds, forest, args.runs, args.warmup, stdout_path)
            loads.append(os.getloadavg()[0])
            ls = median[(None, "ls -f")]
            for build, _, _ in builds:
                fresh, current = median[(build, "fresh")], median[(build, "up to date")]
                memory = max(peak[(build, "fresh")], peak[(build, "up to date")])
                print(f"| {label}{build}{suffix} | {fresh * 1e3:.1f} ms | {current * 1e3:.1f} ms "
                      f"| {ls * 1e3:.1f} ms | {fresh / ls:.2f} "
                      f"| {fresh / size * 1e9:.0f} ns | {memory / 1024:.1f} MiB "
                      f"| {class_size / 2**20:.2f} MiB | {spread[(build, 'fresh')] * 1e3:.1f} ms "
                      f"| {loads[0]:.1f}-{loads[1]:.1f} |", flush=True)
            shutil.rmtree(os.path.join(root, "folder"))
    finally:
        for neighbour in neighbours:
            neighbour.kill()
            neighbour.wait()


WATCH_ENTRIES = 300
WATCH_SAVES = 20
WATCH_FOLDERS = 20
IDLE_EVENTS_S = 10
IDLE_POLL_S = 20
MEMORY_CYCLES = 100
MEMORY_SETTLED = 5  # cycles after which the resident set is taken as settled
CYCLE_BEGINS = b"embedgen: watch: begin"
CYCLE_ENDS = b"embedgen: watch: end"
IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80


def inotify_on(folder):
    """A non-blocking inotify descriptor on folder for files written or renamed
    into it: the standard library has no binding, libc has."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(folder), IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
        sys.exit(f"inotify on {folder}: {os.strerror(ctypes.get_errno())}")
    return fd


def event_names(fd):
    """The names of the events waiting on an inotify descriptor; none when none wait."""
    names = []
    while True:
        try:
            data = os.read(fd, 64 * 1024)
        except BlockingIOError:
            return names
        at = 0
        while at < len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            names.append(data[at + 16:at + 16 + length].split(b"\0", 1)[0])
            at += 16 + length


class WatchProcess:
    """`embedgen --watch --quiet` over some folders, its standard error read as
    it comes: the end lines say when each cycle is over."""

    def __init__(self, embedgen, folders, stdout_path, poll=False, cwd=None):
        command = [embedgen, "--watch", "--quiet"] + (["--poll"] if poll else []) + folders
        with open(stdout_path, "wb") as out:
            self.child = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE, cwd=cwd)
        os.set_blocking(self.child.stderr.fileno(), False)
        self.pending = b""
        self.ends = 0
        self.others = []  # lines that are neither begin nor end: warnings
        self.wait_end()

    def read_lines(self):
        """Takes what standard error holds; the time the last end line was read, or None."""
        try:
            data = os.read(self.child.stderr.fileno(), 64 * 1024)
        except BlockingIOError:
            return None
        if not data:
            sys.exit(f"the watch ended with status {self.child.wait()}: {self.others}")
        now = time.perf_counter()
        *lines, self.pending = (self.pending + data).split(b"\n")
        ended = None
        for line in lines:
            if line == CYCLE_ENDS:
                self.ends += 1
                ended = now
            elif line != CYCLE_BEGINS:
                self.others.append(line.decode(errors="replace"))
        return ended

    def wait_end(self, inotify=None, class_name=None, timeout=10.0):
        """Waits for the next end line, and with an inotify descriptor for the
        class file named too; the times each came (perf_counter seconds)."""
        deadline = time.perf_counter() + timeout
        ended = written = None
        stderr = self.child.stderr.fileno()
        while ended is None or (inotify is not None and written is None):
            left = deadline - time.perf_counter()
            if left <= 0:
                sys.exit(f"no end line or class file within {timeout} s: {self.others}")
            ready, _, _ = select.select([stderr] + ([inotify] if inotify is not None else []), [], [], left)
            if inotify in ready and written is None and class_name in event_names(inotify):
                written = time.perf_counter()
            if stderr in ready:
                ended = self.read_lines() or ended
        return ended, written

    def quiet_for(self, seconds):
        """Sleeps, then says how many cycles ran meanwhile (there should be none)."""
        before = self.ends
        time.sleep(seconds)
        while self.read_lines():
            pass
        return self.ends - before

    def tasks(self):
        path = f"/proc/{self.child.pid}/task"
        return [os.path.join(path, task) for task in os.listdir(path)]

    def switches(self):
        """Voluntary and involuntary context switches, every thread together."""
        voluntary = involuntary = 0
        for task in self.tasks():
            with open(os.path.join(task, "status")) as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary += int(line.split()[1])
        return voluntary, involuntary

    def cpu_seconds(self):
        """CPU time, every thread together: the scheduler's nanoseconds where the
        kernel keeps them, else user and system time in clock ticks."""
        total = 0.0
        for task in self.tasks():
            try:
                with open(os.path.join(task, "schedstat")) as schedstat:
                    total += int(schedstat.read().split()[0]) / 1e9
            except FileNotFoundError:
                with open(os.path.join(task, "stat")) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                    total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return total

    def resident_kib(self):
        with open(f"/proc/{self.child.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        self.child.terminate()
        self.child.wait()
        self.child.stderr.close()
        for line in self.others:
            print(f"(the watch said: {line})", file=sys.stderr)


def nearest_rank(values, share):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def measure_saves(embedgen, forest, stdout_path, root=None):
    """Each save a new picture, created after the watch has been quiet a while;
    milliseconds from just before its creation to the class file renamed into
    place and to the end line. With `root`, the watch is the project mode's there."""
    parent = os.path.dirname(forest)
    class_name = b"x" + os.fsencode(os.path.basename(forest)).capitalize() + b".as"
    inotify = inotify_on(parent)
    watch = WatchProcess(embedgen, [] if root else [forest], stdout_path, cwd=root)
    written, ended = [], []
    try:
        pace = random.Random(WATCH_SAVES)
        for i in range(WATCH_SAVES):
            # Apart by more than the quiet window, at no fixed phase of anything.
            time.sleep(0.2 + pace.random() * 0.1)
            event_names(inotify)
            start = time.perf_counter()
            with open(os.path.join(forest, f"saved_{i:03d}.png"), "wb") as picture:
                picture.write(b"\x89PNG\r\n\x1a\n")
            end, write = watch.wait_end(inotify, class_name)
            written.append((write - start) * 1e3)
            ended.append((end - start) * 1e3)
    finally:
        watch.stop()
        os.close(inotify)
    with open(os.path.join(parent, class_name.decode()), "rb") as text:
        registered = text.read()
    missing = [i for i in range(WATCH_SAVES) if f"saved_{i:03d}".encode() not in registered]
    if missing:
        sys.exit(f"the class misses saved pictures {missing}")
    # The next row finds the folder as this one did, and creates its pictures anew.
    for i in range(WATCH_SAVES):
        os.remove(os.path.join(forest, f"saved_{i:03d}.png"))
    return written, ended


def measure_idle(embedgen, folders, stdout_path, poll, seconds):
    """Context switches, CPU seconds and cycles of a watch left alone for `seconds`."""
    watch = WatchProcess(embedgen, folders, stdout_path, poll)
    try:
        time.sleep(1.0)  # past any cycle the first pass's own writes could bring
        switches, cpu, start = watch.switches(), watch.cpu_seconds(), time.perf_counter()
        cycles = watch.quiet_for(seconds)
        elapsed = time.perf_counter() - start
        after = watch.switches()
        switches = (after[0] - switches[0], after[1] - switches[1])
        return switches, watch.cpu_seconds() - cpu, elapsed, cycles
    finally:
        watch.stop()


def measure_memory(embedgen, forest, stdout_path):
    """The resident set (KiB) after the first pass and after each cycle."""
    watch = WatchProcess(embedgen, [forest], stdout_path)
    resident = [watch.resident_kib()]
    picture = os.path.join(forest, "coming_and_going.png")
    try:
        for i in range(MEMORY_CYCLES):
            if i % 2 == 0:
                with open(picture, "wb"):
                    pass
            else:
                os.remove(picture)
            watch.wait_end()
            resident.append(watch.resident_kib())
    finally:
        watch.stop()
    return resident


def print_watch(embedgen, root, busy):
    base = os.path.join(root, "watch")
    os.makedirs(base)
    stdout_path = os.path.join(base, "stdout.txt")
    forest = make_folder(base, "one", [f"asset_{i:07d}.png" for i in range(WATCH_ENTRIES)])
    _, relative = make_game(base, WATCH_FOLDERS, WATCH_ENTRIES - len(GAME_OTHERS))
    folders = [os.path.join(base, "game", "src", folder) for folder in relative]
    print(f"\n# embedgen --watch --quiet: {os.uname().sysname} events (inotify), "
          f"load average {os.getloadavg()[0]:.2f}")
    print("| watch | measured | target | met | load |")
    print("|:--|--:|--:|:--|--:|")

    def row(label, measured, target="", met=None, loads=None):
        verdict = "" if met is None else ("yes" if met else "**no**")
        load = f"{loads[0]:.1f}-{loads[1]:.1f}" if loads else ""
        print(f"| {label} | {measured} | {target} | {verdict} | {load} |", flush=True)

    def save_rows(suffix, root=None):
        load = os.getloadavg()[0]
        written, ended = measure_saves(embedgen, forest, stdout_path, root)
        loads = (load, os.getloadavg()[0])
        where = f"{WATCH_ENTRIES} pictures, {WATCH_SAVES} saves{suffix}"
        median, p95 = statistics.median(written), nearest_rank(written, 0.95)
        row(f"save to class file, {where}: median", f"{median:.1f} ms", "≤ 100 ms", median <= 100, loads)
        row(f"save to class file, {where}: p95", f"{p95:.1f} ms", "≤ 150 ms", p95 <= 150, loads)
        row(f"save to class file, {where}: slowest", f"{max(written):.1f} ms", "", None, loads)
        row(f"save to end line, {where}: median / p95",
            f"{statistics.median(ended):.1f} / {nearest_rank(ended, 0.95):.1f} ms", "", None, loads)

    save_rows("")
    # The same folder watched from its project's root, beside a few asset folders of its own.
    game = os.path.dirname(os.path.dirname(os.path.dirname(forest)))
    with open(os.path.join(game, "asconfig.json"), "w") as settings:
        settings.write('{"compilerOptions": {"source-path": ["src"]}}\n')
    for name in ("desert", "swamp", "cave", "sky"):
        other = os.path.join(game, "src", "world", name)
        os.makedirs(other)
        for i in range(WATCH_ENTRIES):
            with open(os.path.join(other, f"asset_{i:07d}.png"), "wb"):
                pass
        subprocess.run([embedgen, "--quiet", "-s", "src", os.path.join("src", "world", name)], cwd=game, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    save_rows(", at the project's root (5 asset folders)", game)
    where = f"{WATCH_FOLDERS} folders of {WATCH_ENTRIES}"
    for poll, seconds in ((False, IDLE_EVENTS_S), (True, IDLE_POLL_S)):
        load = os.getloadavg()[0]
        switches, cpu, elapsed, cycles = measure_idle(embedgen, folders, stdout_path, poll, seconds)
        loads = (load, os.getloadavg()[0])
        how = f"--poll, {where}, {elapsed:.0f} s" if poll else f"events, {where}, {elapsed:.0f} s"
        share = cpu / elapsed * 100
        said = f"{sum(switches)} ({switches[0]} + {switches[1]})"
        if poll:
            row(f"idle, {how}: context switches (voluntary + involuntary)", said, "", None, loads)
            row(f"idle, {how}: CPU", f"{share:.2f} % ({cpu * 1e3:.1f} ms)", "< 1 %", share < 1, loads)
        else:
            row(f"idle, {how}: context switches (voluntary + involuntary)", said, "0", sum(switches) == 0, loads)
            row(f"idle, {how}: CPU", f"{cpu * 1e3:.2f} ms", "", None, loads)
        if cycles:
            row(f"idle, {how}: cycles while nothing changed", f"{cycles}", "0", False, loads)

    load = os.getloadavg()[0]
    resident = measure_memory(embedgen, forest, stdout_path)
    loads = (load, os.getloadavg()[0])
    settled, last = resident[MEMORY_SETTLED], resident[-1]
    growth = max(resident[MEMORY_SETTLED:]) - settled
    row(f"resident set after cycle {MEMORY_SETTLED} → {MEMORY_CYCLES} (first pass {resident[0] / 1024:.2f} MiB)",
        f"{settled / 1024:.2f} → {last / 1024:.2f} MiB, at most +{growth} KiB", "within 1 MiB",
        growth <= 1024, loads)
    if busy:
        neighbours = busy_neighbour()
        try:
            save_rows(", busy")
        finally:
            for neighbour in neighbours:
                neighbour.kill()
                neighbour.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("embedgen", nargs="?", default="build/default/embedgen")
    parser.add_argument("--sizes", default="1000,20000,200000")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--crafted", default="200000", help="sizes of crafted folders; empty for none")
    parser.add_argument("--shuffled", default="200000", help="sizes of shuffled folders; empty for none")
    parser.add_argument("--stems", default="200000",
                        help="sizes of the folders whose names share a long stem, ASCII and not; empty for none")
    parser.add_argument("--compare", help="another build, measured in the same rounds")
    parser.add_argument("--each-thread", action="store_true",
                        help="--unthreaded, and the first build with one second thread on at a time")
    parser.add_argument("--unthreaded", action="store_true",
                        help="the first build with its second threads off (EMBEDGEN_THREADS=0) as well, in the same rounds")
    parser.add_argument("--busy", action="store_true",
                        help="the folders' rows (and the watch's saves) again beside a busy neighbour: "
                             "a CPU-bound process on each core")
    parser.add_argument("--game", default="100x50",
                        help="a whole game, FOLDERSxASSETS, each way in the same rounds; empty for none")
    parser.add_argument("--base", help="where the folders are made (default /dev/shm, a tmpfs, where there is one)")
    parser.add_argument("--project", default="",
                        help="the project mode at a game's root, ASSETFOLDERSxPICTURES,CODEFOLDERSxFILES "
                             "(200x400,1800x11 for the issue's game); empty for none")
    parser.add_argument("--wide", default="",
                        help="counts of asset folders side by side in one source root (2000,4000,8000); empty for none")
    parser.add_argument("--watch", action="store_true",
                        help="the rows of --watch: save to class, idle with events and polled, memory over cycles")
    args = parser.parse_args()
    builds = [("", os.path.abspath(args.embedgen), None)]
    if args.unthreaded or args.each_thread:
        builds.append((" (no threads)", os.path.abspath(args.embedgen), dict(os.environ, EMBEDGEN_THREADS="0")))
    if args.each_thread:
        for thread in HELPER_THREADS:
            builds.append((f" ({thread} alone)", os.path.abspath(args.embedgen),
                           dict(os.environ, EMBEDGEN_THREADS=thread)))
    if args.compare:
        builds.append((" (" + args.compare + ")", os.path.abspath(args.compare), None))
    base = args.base or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    root = tempfile.mkdtemp(prefix="embedgen-bench-", dir=base)
    try:
        print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, folders in {os.path.dirname(root)}, "
              f"load average {os.getloadavg()[0]:.2f}")
        folders = [(f"{int(s):,}", int(s), ordinary_names) for s in args.sizes.split(",") if s]
        folders += [(f"{int(s):,} shuffled", int(s), shuffled_names) for s in args.shuffled.split(",") if s]
        folders += [(f"{int(s):,} crafted", int(s), crafted_names) for s in args.crafted.split(",") if s]
        folders += [(f"{int(s):,} ASCII stem", int(s), stem_names(ASCII_STEM)) for s in args.stems.split(",") if s]
        folders += [(f"{int(s):,} non-ASCII stem", int(s), stem_names(WIDE_STEM))
                    for s in args.stems.split(",") if s]
        if folders:
            print("| entries | embedgen | up to date | ls -f | ratio | per entry | peak memory | class file | spread | load |")
            print("|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
        stdout_path = os.path.join(root, "stdout.txt")
        print_folders(root, folders, builds, args, stdout_path, "")
        if args.busy:
            print_folders(root, folders, builds, args, stdout_path, ", busy")
        if args.game:
            print_game(builds[0][1], args.game, root, args.runs, args.warmup)
        if args.project:
            print_project(builds[0][1], args.project, root, args.runs, args.warmup)
        if args.wide:
            print_wide(builds[0][1], [int(n) for n in args.wide.split(",") if n], root, args.runs, args.warmup)
        if args.watch:
            print_watch(builds[0][1], root, args.busy)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times embedgen against `ls -f` on asset folders of growing size.

Usage: bench/bench.py [path/to/embedgen] [--sizes 1000,20000,200000] [--runs 11]
                      [--crafted 200000] [--shuffled 200000] [--compare path/to/other/embedgen]

Each folder holds names like asset_0001234.png spread over every asset kind
plus unrelated files, on tmpfs when /dev/shm exists. The crafted folder holds
as many entries, of the same kinds, with names chosen so that their variable
names' FNV-1a hashes (the clash table's unkeyed hash until it took a keyed one)
share their low 20 bits: an unkeyed table probes them as one long cluster. The
ordinary folders are filled in name order, so each kind is listed nearly sorted
(tmpfs lists newest first, that is in reverse); the shuffled folder holds the
same names as the ordinary one, created in a random order. The commands run
interleaved (one run of each in turn, after warm-up runs), standard output
goes to /dev/null, and the table shows medians. "embedgen" writes the class
file afresh; "up to date" finds it already current. With --compare, another
build runs interleaved with the first on the same folders, and its rows follow.
"""
import argparse
import os
import random
import shutil
import statistics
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


def make_folder(root, label, names):
    forest = os.path.join(root, label, "game", "src", "world", "forest")
    os.makedirs(forest)
    for name in names:
        with open(os.path.join(forest, name), "wb"):
            pass
    return forest


def run_once(command, cwd, prepare=None):
    if prepare:
        prepare()
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command} failed in {cwd} with status {status}")
    return elapsed, usage.ru_maxrss  # seconds, KiB


def peak_memory_kib(command, cwd):
    """The command's own peak resident set. rusage of a child forked from this
    interpreter would count the interpreter's pages too, so let GNU time
    (Debian package `time`), a small process, start it."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    with open(os.devnull, "wb") as null:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, stdout=null,
                              stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])


def measure(builds, forest, runs, warmup):
    """Medians and peak memory of each build (fresh and up to date) and of `ls -f`."""
    class_file = os.path.join(os.path.dirname(forest), "xForest.as")

    def remove_class():
        if os.path.exists(class_file):
            os.remove(class_file)

    cases = {}
    for label, embedgen in builds:
        cases[(label, "fresh")] = ([embedgen], remove_class)
        cases[(label, "up to date")] = ([embedgen], None)
    cases[(None, "ls -f")] = (["ls", "-f"], None)
    times = {name: [] for name in cases}
    for round_ in range(warmup + runs):
        for name, (command, prepare) in cases.items():
            elapsed, _ = run_once(command, forest, prepare)
            if round_ >= warmup:
                times[name].append(elapsed)
    peak = {}
    for name, (command, prepare) in cases.items():
        if prepare:
            prepare()
        peak[name] = peak_memory_kib(command, forest)
    return {name: statistics.median(values) for name, values in times.items()}, peak, os.path.getsize(class_file)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("embedgen", nargs="?", default="build/default/embedgen")
    parser.add_argument("--sizes", default="1000,20000,200000")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--crafted", default="200000", help="sizes of crafted folders; empty for none")
    parser.add_argument("--shuffled", default="200000", help="sizes of shuffled folders; empty for none")
    parser.add_argument("--compare", help="another build, measured in the same rounds")
    args = parser.parse_args()
    builds = [("", os.path.abspath(args.embedgen))]
    if args.compare:
        builds.append((" (" + args.compare + ")", os.path.abspath(args.compare)))
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    root = tempfile.mkdtemp(prefix="embedgen-bench-", dir=base)
    try:
        print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, folders in {os.path.dirname(root)}, "
              f"load average {os.getloadavg()[0]:.2f}")
        print("| entries | embedgen | up to date | ls -f | ratio | per entry | peak memory | class file |")
        print("|--:|--:|--:|--:|--:|--:|--:|--:|")
        folders = [(f"{int(s):,}", int(s), ordinary_names) for s in args.sizes.split(",") if s]
        folders += [(f"{int(s):,} shuffled", int(s), shuffled_names) for s in args.shuffled.split(",") if s]
        folders += [(f"{int(s):,} crafted", int(s), crafted_names) for s in args.crafted.split(",") if s]
        for label, size, names in folders:
            forest = make_folder(root, "folder", names(size))
            median, peak, class_size = measure(builds, forest, args.runs, args.warmup)
            ls = median[(None, "ls -f")]
            for build, _ in builds:
                fresh, current = median[(build, "fresh")], median[(build, "up to date")]
                memory = max(peak[(build, "fresh")], peak[(build, "up to date")])
                print(f"| {label}{build} | {fresh * 1e3:.1f} ms | {current * 1e3:.1f} ms "
                      f"| {ls * 1e3:.1f} ms | {fresh / ls:.2f} "
                      f"| {fresh / size * 1e9:.0f} ns | {memory / 1024:.1f} MiB "
                      f"| {class_size / 2**20:.2f} MiB |", flush=True)
            shutil.rmtree(os.path.join(root, "folder"))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

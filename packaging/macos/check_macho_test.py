#!/usr/bin/env python3
"""Shows that check_macho.py refuses what macOS would refuse to run, on
copies of an arm64 executable of the build with one fault each.

   check_macho_test.py ARM64_EXECUTABLE MIN_MACOS
"""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_macho  # noqa: E402


def as_built(data):
    return data


def changed_page(data):
    data[len(data) // 3] ^= 0x01
    return data


def unsigned(data):
    # Renamed to a command that macOS does not read, the signature is gone.
    for cmd, offset, _ in check_macho.load_commands(data)[3]:
        if cmd == check_macho.LC_CODE_SIGNATURE:
            struct.pack_into("<I", data, offset, 0x7FFFFFFF)
    return data


def second_library(data):
    name = b"/usr/lib/libSystem.B.dylib"
    at = data.find(name)
    data[at:at + len(name)] = b"/usr/lib/libc++.1.dylib".ljust(len(name), b"\0")
    return data


def main():
    executable, min_macos = sys.argv[1:]
    with open(executable, "rb") as f:
        original = f.read()
    # What: the fault; the architecture and version asked; what the check must say (None: pass).
    cases = [
        ("as built", as_built, "arm64", min_macos, None),
        ("a page changed after the link", changed_page, "arm64", min_macos, "does not match its hash"),
        ("its code signature left out", unsigned, "arm64", min_macos, "no code signature"),
        ("a library beyond libSystem", second_library, "arm64", min_macos, "loads /usr/lib/libc++.1.dylib"),
        ("asked for x86_64", as_built, "x86_64", min_macos, "built for arm64"),
        ("asked for macOS 12.0", as_built, "arm64", "12.0", "not 12.0"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "embedgen")
        for what, fault, arch, version, expected in cases:
            with open(path, "wb") as f:
                f.write(fault(bytearray(original)))
            try:
                said = check_macho.check(path, arch, version)
                ok = expected is None
            except check_macho.Bad as error:
                said = f"refused: {error}"
                ok = expected is not None and expected in str(error)
            print(f"{'ok' if ok else 'FAIL'}: {what}: {said}")
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

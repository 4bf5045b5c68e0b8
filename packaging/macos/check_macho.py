#!/usr/bin/env python3
"""Checks a macOS executable built here, where none can be run.

   check_macho.py --arch arm64|x86_64 --min-macos 11.0 FILE...

Each FILE must be a 64-bit Mach-O executable (PIE) of that architecture for
macOS, no older than the given version, loading no library but libSystem.
A code signature, when there is one, must be Apple's ad-hoc kind and every
page hash in it must match the file's bytes: macOS kills a program whose
pages do not match, as after a strip or any edit following the link. An arm64
executable must carry one, since Apple silicon runs no unsigned code.
"""
import argparse
import hashlib
import struct
import sys

CPU_TYPES = {"arm64": 0x0100000C, "x86_64": 0x01000007}
MH_MAGIC_64 = 0xFEEDFACF
MH_EXECUTE = 2
MH_PIE = 0x200000
LC_CODE_SIGNATURE = 0x1D
LC_BUILD_VERSION = 0x32
LC_VERSION_MIN_MACOSX = 0x24
PLATFORM_MACOS = 1
# Every way a Mach-O file names a library to load.
LC_DYLIBS = {0xC: "load", 0x80000018: "weak", 0x8000001F: "reexport", 0x20: "lazy", 0x80000023: "upward"}
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CS_ADHOC = 0x2
HASHES = {1: hashlib.sha1, 2: hashlib.sha256}


class Bad(Exception):
    pass


def version(packed):
    text = f"{packed >> 16}.{(packed >> 8) & 0xFF}"
    return text + f".{packed & 0xFF}" if packed & 0xFF else text


def version_key(text):
    parts = [int(p) for p in text.split(".")] + [0, 0]
    return parts[0] << 16 | parts[1] << 8 | parts[2]


def load_commands(data):
    magic, cputype, _, filetype, ncmds, sizeofcmds, flags, _ = struct.unpack_from("<IiiIIIII", data)
    if magic != MH_MAGIC_64:
        raise Bad("not a 64-bit Mach-O file (a universal or 32-bit one is not what the build makes)")
    commands = []
    offset = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, offset)
        if size < 8 or offset + size > 32 + sizeofcmds:
            raise Bad("a load command runs past the header")
        commands.append((cmd, offset, size))
        offset += size
    return cputype & 0xFFFFFFFF, filetype, flags, commands


def check_signature(data, dataoff, datasize):
    """Returns what the signature covers; raises Bad where a hash differs."""
    if dataoff + datasize > len(data):
        raise Bad("the code signature runs past the end of the file")
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        raise Bad(f"the code signature is no embedded signature (magic {magic:#x})")
    directory = None
    for i in range(count):
        slot, offset = struct.unpack_from(">II", blob, 12 + 8 * i)
        if slot == CSSLOT_CODEDIRECTORY:
            directory = offset
    if directory is None:
        raise Bad("the code signature has no code directory")
    (magic, _, _, flags, hash_offset, _, special_slots, code_slots, code_limit,
     hash_size, hash_type, _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", blob, directory)
    if magic != CSMAGIC_CODEDIRECTORY:
        raise Bad("the code directory is damaged")
    if not flags & CS_ADHOC:
        raise Bad("the signature is not ad hoc (flags %#x)" % flags)
    if special_slots:
        raise Bad(f"the signature hashes {special_slots} special slots, which a linker's ad-hoc one does not")
    if code_limit != dataoff:
        raise Bad(f"the signature covers {code_limit} bytes, not the {dataoff} before it")
    if hash_type not in HASHES:
        raise Bad(f"unknown hash type {hash_type}")
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        raise Bad(f"{code_slots} page hashes for {code_limit} bytes in pages of {page}")
    for i in range(code_slots):
        start = directory + hash_offset + i * hash_size
        recorded = blob[start:start + hash_size]
        actual = HASHES[hash_type](data[i * page:min((i + 1) * page, code_limit)]).digest()[:hash_size]
        if recorded != actual:
            raise Bad(f"page {i} (bytes {i * page}-{min((i + 1) * page, code_limit) - 1}) does not match its hash")
    return f"ad-hoc signature, {code_slots} page hashes of {page} bytes match"


def check(path, arch, min_macos):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 32:
        raise Bad("too short for a Mach-O file")
    cputype, filetype, flags, commands = load_commands(data)
    if cputype != CPU_TYPES[arch]:
        other = {v: k for k, v in CPU_TYPES.items()}.get(cputype, f"CPU type {cputype:#x}")
        raise Bad(f"built for {other}, not {arch}")
    if filetype != MH_EXECUTE:
        raise Bad(f"not an executable (file type {filetype})")
    if not flags & MH_PIE:
        raise Bad("not position-independent")
    libraries, minimum, signature = [], None, None
    for cmd, offset, size in commands:
        if cmd in LC_DYLIBS:
            (name_offset,) = struct.unpack_from("<I", data, offset + 8)
            name = data[offset + name_offset:offset + size].split(b"\0")[0].decode()
            libraries.append(name)
        elif cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<II", data, offset + 8)
            if platform != PLATFORM_MACOS:
                raise Bad(f"built for platform {platform}, not macOS")
            minimum = minos
        elif cmd == LC_VERSION_MIN_MACOSX:
            (minimum,) = struct.unpack_from("<I", data, offset + 8)
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, offset + 8)
    if libraries != [LIBSYSTEM]:
        raise Bad(f"loads {', '.join(libraries) or 'nothing'}; only {LIBSYSTEM} is on every Mac")
    if minimum is None:
        raise Bad("states no minimum macOS version")
    if minimum != version_key(min_macos):
        raise Bad(f"needs macOS {version(minimum)}, not {min_macos} as stated")
    if signature is not None:
        signed = check_signature(data, *signature)
    elif arch == "arm64":
        raise Bad("no code signature: Apple silicon refuses to run it")
    else:
        signed = "unsigned, as Intel Macs allow"
    return f"Mach-O {arch} executable, macOS {version(minimum)} or later, loads libSystem only, {signed}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=sorted(CPU_TYPES))
    parser.add_argument("--min-macos", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        try:
            print(f"{path}: {check(path, args.arch, args.min_macos)}")
        except (Bad, struct.error, OSError, UnicodeDecodeError) as error:
            print(f"{path}: FAIL: {error}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

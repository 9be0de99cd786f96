#!/usr/bin/env python3
# The puxpack tool against the independent reader of tests/tools/puxpack.py: packs built by the
# tool read back byte for byte, packs written by the reader load through the tool's real loader,
# scrambling twice is the identity, and the tool refuses compressed names without zlib or gzip.
# Usage: round-trips.py PUXPACK
import gzip
import os
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import puxpack  # noqa: E402

TOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def run(*arguments):
    return subprocess.run([TOOL, *arguments], capture_output=True)


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def read_tree(root):
    result = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as source:
                result[os.path.relpath(full, root).replace(os.sep, "/")] = source.read()
    return result


keys = puxpack.Keys()
hero = bytes(range(256)) * 40 + b"hero"
files = {
    "boot.sprk": b"boot script bytes",
    "Sprites/Hero.png": hero,
    "maps/deep/level one.map": b"\0\1\2" * 1000,
    "empty.txt": b"",
    "ui/title.ktxbz": zlib.compress(b"zlib texture " * 50),
    "ui/title.ktxaz": gzip.compress(b"gzip texture " * 50),
}

with tempfile.TemporaryDirectory() as work:
    tree = os.path.join(work, "tree")
    write_tree(tree, files)
    built = os.path.join(work, "Gloamrun.puxpack1")
    result = run("build", tree, "-o", built, "--guid", "demo-1")
    check(result.returncode == 0, "build succeeds: %r" % result.stderr)

    entries, guid = puxpack.read_pack(built, keys)
    check(guid == "demo-1", "the guid is stored")
    check({entry.name: entry.stored for entry in entries} == files, "the Python reader gets the tree back byte for byte")
    check(all(entry.offset % 16 == 0 for entry in entries), "entries start on 16-byte boundaries")
    contents = {entry.name: entry.contents() for entry in entries}
    check(contents["ui/title.ktxbz"] == b"zlib texture " * 50, "zlib entries inflate")
    check(contents["ui/title.ktxaz"] == b"gzip texture " * 50, "gzip entries inflate")

    extracted = os.path.join(work, "extracted")
    result = run("extract", built, extracted)
    check(result.returncode == 0 and read_tree(extracted) == files, "puxpack extract gives the tree back")

    result = run("list", built)
    lines = result.stdout.decode().splitlines()
    check(result.returncode == 0 and len(lines) == len(files), "list prints one line per entry")
    check(any(line.startswith("ui/title.ktxbz\t") and line.endswith("\tcompressed") for line in lines),
          "list marks compressed entries")

    written = os.path.join(work, "written.puxpack1")
    puxpack.write_pack(written, [("Sprites/Hero.png", hero, 3), ("boot.sprk", b"python boot"),
                                 ("ui/t.ktxbz", zlib.compress(b"inflated once"))])
    for name, expected in (("sprites/HERO.png", hero), ("boot.sprk", b"python boot"), ("ui/t.ktxbz", b"inflated once")):
        result = run("cat", written, name)
        check(result.returncode == 0 and result.stdout == expected, "puxpack cat reads %s of a Python pack" % name)
    result = run("cat", written, "missing.png")
    check(result.returncode == 1 and b"Packfile data missing.png not found." in result.stderr,
          "puxpack cat names a missing entry")

    sample = os.urandom(5000)
    check(keys.scramble(keys.scramble(sample)) == sample, "scrambling twice is the identity")
    check(keys.scramble(sample) != sample, "scrambling changes the bytes")

    bad = os.path.join(work, "bad")
    write_tree(bad, {"broken.ktxbz": b"not compressed at all"})
    result = run("build", bad, "-o", os.path.join(work, "bad.puxpack1"))
    check(result.returncode == 1 and b"not zlib or gzip data" in result.stderr, "build refuses plain .ktxbz data")
    check(not os.path.exists(os.path.join(work, "bad.puxpack1")), "a refused build writes nothing")

    evil = os.path.join(work, "evil.puxpack1")
    puxpack.write_pack(evil, [("../outside.txt", b"escape")])
    result = run("extract", evil, os.path.join(work, "safe"))
    check(result.returncode == 1 and not os.path.exists(os.path.join(work, "outside.txt")),
          "extract refuses names that leave the folder")

    check(run("frobnicate").returncode == 2, "an unknown command is a usage error")
    check(run("build", tree).returncode == 2, "build without -o is a usage error")

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all puxpack round trips passed")

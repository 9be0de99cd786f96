#!/usr/bin/env python3
# The quibc tool's command line, one case per row: help with status 0; a wrong command line as
# one line naming the fault, with status 2; listing a dialogue and its compile errors (status 1);
# the exact stored bytes of a compile with key 0; a compile read back with the default key (the
# byte length of the dialogue name) and refused with another; a compiled file named otherwise
# read with --name; file errors; an output that a failed compile leaves as it was.
# Usage: command-line.py QUIBC
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_cases import Case, equals, main, usage_error  # noqa: E402

BOB_BYTES = bytes.fromhex(
    "00 78 E6 DC 1F 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00"
    " 78 E6 DC E9 B4 C3 42 02 00 00 00 62 6F 62 00 68 69 00 E9 B4 C3 42")

INTRO = b"""=== start ===
bob: "Hello"
1 Yes -> yes [once]
2 No -> no
-
=== yes ===
-> exit
=== no ===
-> exit
"""

INTRO_LISTING = """( === start === )
( say bob: "Hello"  )
( startchoices )
[1 Yes -> yes [?intro.quib1:])
[2 No -> no )
( showchoices )
( === $endchoicenode1 === )
( === yes === )
( -> exit  )
( === no === )
( -> exit  )
"""


def file_is(name, content):
    def check(folder):
        with open(os.path.join(folder, name), "rb") as file:
            return None if file.read() == content else f"{name} does not hold what was expected"

    return check


def unchanged(name, content):
    def check(folder):
        problem = file_is(name, content)(folder)
        left = [entry for entry in os.listdir(folder) if ".tmp-" in entry]
        return problem or (f"temporary files left: {left}" if left else None)

    return check


def build_cases(quibc, folder, arguments):
    files = {
        "bob.quib": b'bob: "hi"\n',
        "intro.quib": INTRO,
        "x.quib": b"=== start ===\nbob: \"hi\"\n=== exit ===\n",
        "nul.quib": b"bob: \"hi\"\n\0",
        "kept.out": b"kept\n",
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content)
    os.mkdir(os.path.join(folder, "packed"))
    return [
        Case(["--help"], 0, out="usage: quibc", err=""),
        Case(["list", "--help"], 0, out="usage: quibc", err=""),
        Case([], 2, out="", err=usage_error("missing command")),
        Case(["frob"], 2, out="", err=usage_error("frob")),
        Case(["list"], 2, out="", err=usage_error("missing FILE")),
        Case(["list", "bob.quib", "x.quib"], 2, out="", err=usage_error("x.quib")),
        Case(["list", "bob.quib", "--key", "1"], 2, out="", err=usage_error("--key")),
        Case(["compile", "bob.quib"], 2, out="", err=usage_error("-o")),
        Case(["compile", "bob.quib", "-o", "o.bin", "--key", "five"], 2, out="", err=usage_error("five")),
        Case(["list", "bob.quib"], 0, out=equals('( say bob: "hi"  )\n'), err=""),
        Case(["list", "intro.quib"], 0, out=equals(INTRO_LISTING), err=""),
        Case(["list", "x.quib"], 1, out="", err="x.quib(3) Node can't be named 'exit'."),
        Case(["list", "missing.quib"], 1, out="", err="cannot read missing.quib"),
        Case(["list", "nul.quib"], 1, out="", err="NUL byte"),
        Case(["compile", "bob.quib", "-o", "bob.bin", "--key", "0"], 0, out="", err="",
             then=file_is("bob.bin", BOB_BYTES)),
        Case(["read", "bob.bin", "--key", "0"], 0, out=equals('( say bob: "hi"  )\n'), err=""),
        Case(["compile", "intro.quib", "-o", "packed/intro.quib"], 0, out="", err=""),
        Case(["read", "packed/intro.quib"], 0, out=equals(INTRO_LISTING), err=""),
        Case(["read", "packed/intro.quib", "--key", "4"], 1, out="", err="not compiled dialogue data"),
        Case(["read", "intro.quib"], 1, out="", err="not compiled dialogue data"),
        Case(["compile", "intro.quib", "-o", "intro.bin"], 0, out="", err=""),
        Case(["read", "intro.bin"], 1, out="", err="--name NAME"),
        Case(["read", "intro.bin", "--name", "intro"], 0, out=equals(INTRO_LISTING), err=""),
        Case(["read", "intro.bin", "--name", "in"], 1, out="", err="key 2"),
        Case(["read", "intro.bin", "--name", "intro", "--key", "5"], 2, out="", err=usage_error("--key", "--name")),
        Case(["compile", "intro.quib", "-o", "o.bin", "--name", "intro"], 2, out="", err=usage_error("--name")),
        Case(["read", "missing.bin"], 1, out="", err="cannot read missing.bin"),
        Case(["compile", "x.quib", "-o", "kept.out"], 1, out="", err="Node can't be named 'exit'.",
             then=unchanged("kept.out", b"kept\n")),
        Case(["compile", "bob.quib", "-o", "nowhere/bob.bin"], 1, out="", err="cannot write nowhere/bob.bin"),
    ]


if __name__ == "__main__":
    main(build_cases)

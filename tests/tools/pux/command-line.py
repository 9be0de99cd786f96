#!/usr/bin/env python3
# The pux tool's command line, one case per row: help on standard output with status 0; a wrong
# command line as one line naming the fault, with status 2; options before or after the file;
# the codec commands reading a file, "-" or standard input and writing -o FILE or standard
# output; file errors naming the file and the system's reason; reader errors of every dict
# command on standard error; text with a NUL byte refused; outputs that a failed run leaves as
# they were.
# Usage: command-line.py PUX FIXTURE_FOLDER
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_cases import Case, equals, main, starts_with, usage_error  # noqa: E402

KEY = "000102030405060708090a0b0c0d0e0f"
TEXT = b"".join(b"entity %d walks to %d\n" % (n, n * 7919 % 1000) for n in range(2000))

# Each codec as the command that makes the form and the one that reads it back, each as its
# command words and its options.
CODECS = [
    ((["compress"], []), (["decompress"], [])),
    ((["gzip"], []), (["gunzip"], [])),
    ((["b85", "encode"], ["--compress"]), (["b85", "decode"], ["--decompress"])),
    ((["encrypt"], ["--key", KEY]), (["decrypt"], ["--key", KEY])),
]


def file_is(name, content):
    def check(folder):
        with open(os.path.join(folder, name), "rb") as file:
            return None if file.read() == content else f"{name} does not hold what was expected"

    return check


def unchanged(name, content):
    """After a failed write: the file keeps its content and no temporary file is left."""

    def check(folder):
        problem = file_is(name, content)(folder)
        left = [entry for entry in os.listdir(folder) if ".tmp-" in entry]
        return problem or (f"temporary files left: {left}" if left else None)

    return check


def build_cases(pux, folder, arguments):
    prefs = os.path.join(os.path.abspath(arguments[0]), "Prefs.json")
    files = {
        "text.txt": TEXT,
        "bad.txt": b"a = 1\nb = 1.2.3\n",
        "nul.txt": b"a = 1\n\0b = 2\n",
        "nul.b85": b"abc\0def\n",
        "kept.out": b"kept\n",
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content)
    os.mkdir(os.path.join(folder, "folder"))
    with open(os.path.join(folder, "locked.txt"), "wb") as file:
        file.write(TEXT)
    os.chmod(os.path.join(folder, "locked.txt"), 0)
    subprocess.run([pux, "dict", "binary", prefs, "-o", "prefs.bin"], cwd=folder, check=True)
    with open(os.path.join(folder, "prefs.bin"), "rb") as file:
        binary = file.read()
    with open(os.path.join(folder, "cut.bin"), "wb") as file:
        file.write(binary[:60])
    made = {}
    for (words, options), _ in CODECS:
        made[words[0]] = subprocess.run([pux] + words + options, cwd=folder, input=TEXT, capture_output=True,
                                        check=True).stdout

    usage = starts_with("usage: pux")
    cases = [
        Case(["--help"], 0, out=usage, err=""),
        Case(["-h"], 0, out=usage, err=""),
        Case(["dict", "--help"], 0, out=usage, err=""),
        Case(["compress", "text.txt", "--help"], 0, out=usage, err=""),
        Case(["-v", "version"], 0, out=starts_with("Gloamrun engine foundation"), err=""),
        Case([], 2, out="", err=usage_error("missing command")),
        Case(["frobnicate"], 2, out="", err=usage_error("unknown command 'frobnicate'")),
        Case(["--bogus", "version"], 2, out="", err=usage_error("'--bogus'")),
        Case(["version", "extra"], 2, out="", err=usage_error("unexpected argument 'extra'")),
        Case(["dict"], 2, out="", err=usage_error("missing subcommand")),
        Case(["dict", "frob", "text.txt"], 2, out="", err=usage_error("unknown subcommand 'frob'")),
        Case(["b85"], 2, out="", err=usage_error("missing subcommand")),
        Case(["b85", "decode", "--escape"], 2, out="", err=usage_error("unknown option '--escape'")),
        Case(["compress", "--level", "9", "text.txt"], 2, out="", err=usage_error("unknown option '--level'")),
        Case(["compress", "text.txt", "bad.txt"], 2, out="", err=usage_error("unexpected argument 'bad.txt'")),
        Case(["compress", "text.txt", "-o"], 2, out="", err=usage_error("'-o' needs a value")),
        Case(["pp"], 2, out="", err=usage_error("missing FILE")),
        Case(["dict", "text"], 2, out="", err=usage_error("missing FILE")),
        Case(["dict", "binary", prefs], 2, out="", err=usage_error("missing -o")),
        Case(["dict", "text", "--flags", "9", "bad.txt"], 2, out="", err=usage_error("--flags", "'9'")),
        Case(["encrypt", "text.txt"], 2, out="", err=usage_error("missing --key")),
        Case(["decrypt", "--key", "1234", "text.txt"], 2, out="", err=usage_error("--key", "'1234'")),
        # The reader's errors of every dict command on standard error, naming the file.
        Case(["dict", "check", "bad.txt"], 1, out="", err=equals("pux: bad.txt: malformed number around line 2\n")),
        Case(["dict", "text", "bad.txt"], 1, out="", err="bad.txt: malformed number around line 2"),
        Case(["dict", "binary", "bad.txt", "-o", "bad.bin"], 1, out="", err="bad.txt: malformed number"),
        Case(["dict", "check", "cut.bin"], 1, out="", err="pux: cut.bin: "),
        Case(["dict", "check", "prefs.bin"], 0, out=equals("ok\n"), err=""),
        Case(["dict", "text", "-o", "prefs.txt", "prefs.bin"], 0, out="", err=""),
        # Text cut short by a NUL byte is refused with the byte's offset; binary input is not text.
        Case(["pp", "nul.txt"], 1, out="", err="nul.txt: NUL byte at offset 6, not a text file"),
        Case(["dict", "check", "nul.txt"], 1, out="", err="nul.txt: NUL byte at offset 6"),
        Case(["dict", "text", "-"], 1, out="", err="standard input: NUL byte at offset 6", stdin=b"a = 1\n\0"),
        Case(["b85", "decode", "nul.b85"], 1, out="", err="nul.b85: NUL byte at offset 3"),
        # Outputs: devices are written in place, a failed run leaves an old output whole.
        Case(["compress", "text.txt", "-o", "/dev/full"], 1, out="",
             err="cannot write /dev/full: No space left on device"),
        Case(["compress", "text.txt", "-o", "no/such/folder/out"], 1, out="",
             err="cannot write no/such/folder/out: No such file or directory"),
        Case(["compress", "text.txt", "-o", "folder"], 1, out="", err="cannot write folder: Is a directory"),
        Case(["decompress", "text.txt", "-o", "kept.out"], 1, out="", err="not sound compressed data",
             then=unchanged("kept.out", b"kept\n")),
        Case(["dict", "binary", "bad.txt", "-o", "kept.out"], 1, then=unchanged("kept.out", b"kept\n")),
    ]
    # Every command that reads a file names it with the system's reason.
    reasons = {
        "missing.txt": "No such file or directory",
        "folder": "Is a directory",
        "locked.txt": "Permission denied",
        "text.txt/inside": "Not a directory",
    }
    readers = [["pp"], ["dict", "check"], ["dict", "text"]]
    readers += [words + options for pair in CODECS for words, options in pair]
    for reader in readers:
        for name, reason in reasons.items():
            cases.append(Case(reader + [name], 1, out="", err=f"cannot read {name}: {reason}",
                              unprivileged=name == "locked.txt"))
    # Each codec takes its input as a file, as "-" or on standard input, with the options on
    # either side, and writes standard output or -o FILE alike.
    # The encrypted form carries a stamp, so outputs are checked by reading them back.
    for (words, options), (back, backOptions) in CODECS:
        tag = words[0]
        reads_back = decodes_to(pux, folder, back + backOptions, TEXT)
        cases += [
            Case(words + options + ["text.txt"], 0, out=reads_back, err=""),
            Case(words + ["-"] + options, 0, out=reads_back, err="", stdin=TEXT),
            Case(words + ["-o", f"{tag}.1"] + options + ["text.txt"], 0, out="", err="",
                 then=lambda folder, name=f"{tag}.1", check=reads_back: file_passes(folder, name, check)),
            Case(words + ["text.txt"] + options + ["-o", f"{tag}.2"], 0, out="", err="",
                 then=lambda folder, name=f"{tag}.2", check=reads_back: file_passes(folder, name, check)),
            Case(back + [f"{tag}.2", "-o", f"{tag}.back"] + backOptions, 0, out="", err="",
                 then=file_is(f"{tag}.back", TEXT)),
            Case(back + backOptions, 0, out=bytes_are(TEXT), err="", stdin=made[tag]),
        ]
    return cases


def decodes_to(pux, folder, decode, content):
    """Output that the decoding command turns back into the content."""

    def check(out):
        result = subprocess.run([pux] + decode, cwd=folder, input=out.encode(errors="surrogateescape"),
                                capture_output=True)
        return None if result.returncode == 0 and result.stdout == content else "does not read back"

    return check


def file_passes(folder, name, check):
    with open(os.path.join(folder, name), "rb") as file:
        problem = check(file.read().decode(errors="surrogateescape"))
    return f"{name} {problem}" if problem else None


def bytes_are(content):
    """Standard output as exactly these bytes (the case runner decodes it reversibly)."""
    text = content.decode(errors="surrogateescape")
    return lambda out: None if out == text else "is not the expected bytes"


if __name__ == "__main__":
    main(build_cases)

#!/usr/bin/env python3
# The sprig tool's command line, one case per row: help on standard output with status 0; a
# wrong command line as one line naming the fault, with status 2; options before or after the
# file; file errors naming the file and the system's reason; source text with a NUL byte
# refused; compiled units run through the host; the engine's debug lines only with --verbose;
# outputs that a failed run leaves as they were.
# Usage: command-line.py SPRIG
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_cases import Case, equals, lacks, main, starts_with, usage_error  # noqa: E402

SOURCES = {
    "hello.sprig": b'print("hello")\n',
    "main.sprig": b'function _main() {\n    print("main ran")\n}\n',
    "forever.sprig": b'function _main() {\n    local n = 0\n    while (true) {\n'
    b'        print("frame ", n)\n        n++\n        breakhere()\n    }\n}\n',
    "broken.sprig": b'print("unfinished"\n',
    "nul.sprig": b'print("a")\0print("b")\n',
    "importer.sprig": b'import("nowhere.sprig")\n',
    "imports-nul.sprig": b'import("nul.sprig")\n',
    "-dash.sprig": b'print("dash")\n',
    "defined/defines.sprig": b"shared <- 1\0\n",
    "defined/main.sprig": b'function _main() {\n    print("never")\n}\n',
    "prelude/defines.sprig": b'#define GREETING "from the prelude"\n',
    "prelude/main.sprig": b'#ifdef RETAIL\nprint(GREETING, " retail ", RETAIL, " ", LEVEL)\n#else\n'
    b'print(GREETING, " development")\n#endif\n',
}


def unchanged(name, content):
    """After a failed write: the file keeps its content and no temporary file is left."""

    def check(folder):
        with open(os.path.join(folder, name), "rb") as file:
            if file.read() != content:
                return f"{name} was changed"
        left = [entry for entry in os.listdir(folder) if ".tmp-" in entry]
        return f"temporary files left: {left}" if left else None

    return check


def absent(name):
    return lambda folder: f"{name} was written" if os.path.exists(os.path.join(folder, name)) else None


def build_cases(sprig, folder, _):
    for name, content in SOURCES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(content)
    os.mkdir(os.path.join(folder, "folder.sprig"))
    with open(os.path.join(folder, "locked.sprig"), "wb") as file:
        file.write(SOURCES["hello.sprig"])
    os.chmod(os.path.join(folder, "locked.sprig"), 0)
    subprocess.run([sprig, "compile", "main.sprig", "-o", "main.sprk"], cwd=folder, check=True)
    subprocess.run([sprig, "compile", "hello.sprig", "-o", "kept.sprk"], cwd=folder, check=True)
    with open(os.path.join(folder, "main.sprk"), "rb") as file:
        unit = file.read()
    with open(os.path.join(folder, "cut.sprk"), "wb") as file:
        file.write(unit[:100])
    with open(os.path.join(folder, "kept.sprk"), "rb") as file:
        kept = file.read()

    usage = starts_with("usage: sprig")
    reasons = {
        "missing.sprig": "No such file or directory",
        "folder.sprig": "Is a directory",
        "locked.sprig": "Permission denied",
        "hello.sprig/inside.sprig": "Not a directory",
    }
    commands = {
        "exec": [],
        "list": [],
        "run": [],
        "compile": ["-o", "out.sprk"],
    }
    cases = [
        # Help, wherever it is asked for.
        Case(["--help"], 0, out=usage, err=""),
        Case(["-h"], 0, out=usage, err=""),
        Case(["run", "--help"], 0, out=usage, err=""),
        Case(["exec", "hello.sprig", "-h"], 0, out=usage, err=""),
        # A wrong command line: one line naming the fault.
        Case([], 2, out="", err=usage_error("missing command")),
        Case(["build", "hello.sprig"], 2, out="", err=usage_error("unknown command 'build'")),
        Case(["--bogus", "exec", "hello.sprig"], 2, out="", err=usage_error("'--bogus'")),
        Case(["exec"], 2, out="", err=usage_error("missing FILE")),
        Case(["list"], 2, out="", err=usage_error("missing FILE")),
        Case(["run"], 2, out="", err=usage_error("missing FILE")),
        Case(["exec", "hello.sprig", "main.sprig"], 2, out="", err=usage_error("unexpected argument 'main.sprig'")),
        Case(["compile", "hello.sprig"], 2, out="", err=usage_error("missing -o")),
        Case(["compile", "hello.sprig", "out.sprk"], 2, out="", err=usage_error("'out.sprk'")),
        Case(["compile", "hello.sprig", "-o"], 2, out="", err=usage_error("'-o' needs a value")),
        Case(["run", "forever.sprig", "--speed", "2"], 2, out="", err=usage_error("unknown option '--speed'")),
        Case(["run", "forever.sprig", "--frames"], 2, out="", err=usage_error("'--frames' needs a value")),
        Case(["exec", "--frames", "2", "hello.sprig"], 2, out="", err=usage_error("unknown option '--frames'")),
    ]
    for option, value in [("--frames", "x"), ("--frames", "-1"), ("--frames", "1.5"), ("--dt", "0"),
                          ("--dt", "-1"), ("--dt", "x"), ("--dt", "inf")]:
        cases.append(Case(["run", "forever.sprig", option, value], 2, out="", err=usage_error(option, f"'{value}'")))
    cases += [
        # Options before or after the file, in either spelling; "--" ends the options.
        Case(["run", "--frames", "2", "forever.sprig"], 0, out=equals("frame 0\nframe 1\n"), err=""),
        Case(["run", "forever.sprig", "--frames=2"], 0, out=equals("frame 0\nframe 1\n"), err=""),
        Case(["run", "--dt", "0.5", "forever.sprig", "--frames", "1"], 0, out=equals("frame 0\n"), err=""),
        Case(["compile", "-o", "first.sprk", "hello.sprig"], 0, out="", err=""),
        Case(["exec", "first.sprk"], 0, out=equals("hello\n"), err=""),
        Case(["exec", "--", "-dash.sprig"], 0, out=equals("dash\n"), err=""),
        # Script output on standard output; nothing else without --verbose.
        Case(["exec", "hello.sprig"], 0, out=equals("hello\n"), err=""),
        Case(["run", "main.sprig"], 0, out=equals("main ran\n"), err=""),
        Case(["list", "hello.sprig"], 0, out=starts_with("function $root$"), err=""),
        Case(["exec", "-v", "hello.sprig"], 0, out=equals("hello\n"), err="Resize StringTable"),
        Case(["--verbose", "run", "main.sprig"], 0, out=equals("main ran\n"), err="Code size"),
        # Compile errors are shown whether verbose or not, and write nothing.
        Case(["exec", "broken.sprig"], 1, out="", err="broken.sprig(2)"),
        Case(["compile", "broken.sprig", "-o", "broken.sprk"], 1, out="", err="broken.sprig(2)",
             then=absent("broken.sprk")),
        # A compiled unit runs through the host as the source does.
        Case(["run", "main.sprk"], 0, out=equals("main ran\n"), err=""),
        Case(["run", "cut.sprk"], 1, out="", err="cut.sprk holds no sound compiled unit"),
        Case(["exec", "cut.sprk"], 1, out="", err="cut.sprk holds no sound compiled unit"),
        Case(["list", "cut.sprk"], 1, err="damaged"),
        # Outputs: the reason for a failed write, and an old output left whole by a failed run.
        Case(["compile", "hello.sprig", "-o", "no/such/folder/unit.sprk"], 1, out="",
             err="cannot write no/such/folder/unit.sprk: No such file or directory"),
        Case(["compile", "hello.sprig", "-o", "folder.sprig"], 1, out="",
             err="cannot write folder.sprig: Is a directory"),
        Case(["compile", "broken.sprig", "-o", "kept.sprk"], 1, then=unchanged("kept.sprk", kept)),
        Case(["compile", "missing.sprig", "-o", "kept.sprk"], 1, then=unchanged("kept.sprk", kept)),
        # Macros defined on the command line, then those of each prelude in order, reach the
        # unit; a name defined twice keeps its first value. The unit holds only the main file.
        Case(["compile", "prelude/main.sprig", "--define", "RETAIL=1", "--define=LEVEL=\"x=y\"", "--define", "RETAIL=2",
              "--prelude", "prelude/defines.sprig", "-o", "retail.sprk"], 0, out="", err=""),
        Case(["exec", "retail.sprk"], 0, out=equals("from the prelude retail 1 x=y\n"), err=""),
        Case(["compile", "--prelude", "prelude/defines.sprig", "prelude/main.sprig", "-o", "dev.sprk"], 0, err=""),
        Case(["exec", "dev.sprk"], 0, out=equals("from the prelude development\n"), err=""),
        Case(["list", "dev.sprk"], 0, out=lacks("prelude/defines.sprig")),
        Case(["compile", "hello.sprig", "--define", "RETAIL", "-o", "kept.sprk"], 2, out="",
             err=usage_error("--define", "'RETAIL'"), then=unchanged("kept.sprk", kept)),
        Case(["compile", "hello.sprig", "--define", "=1", "-o", "kept.sprk"], 2, out="",
             err=usage_error("--define", "'=1'")),
        # A prelude that cannot be read or does not compile ends the compile before anything is written.
        Case(["compile", "hello.sprig", "--prelude", "missing.sprig", "-o", "kept.sprk"], 1, out="",
             err="cannot read missing.sprig: No such file or directory", then=unchanged("kept.sprk", kept)),
        Case(["compile", "hello.sprig", "--prelude", "broken.sprig", "-o", "kept.sprk"], 1, out="",
             err="broken.sprig(2)", then=unchanged("kept.sprk", kept)),
        # Imports: one that is not there is the importing file's compile error; one that is not
        # text is refused with its offset.
        Case(["exec", "importer.sprig"], 1, out="", err="Can't open file 'nowhere.sprig'"),
        Case(["exec", "imports-nul.sprig"], 1, out="", err="nul.sprig: NUL byte at offset 10"),
        Case(["run", "defined/main.sprig"], 1, out="", err="defines.sprig: NUL byte at offset 11"),
    ]
    # Every command that reads a file: the file and the system's reason, and source text cut by
    # a NUL byte refused with the byte's offset.
    for command, extra in commands.items():
        for name, reason in reasons.items():
            cases.append(Case([command, name] + extra, 1, out="", err=f"cannot read {name}: {reason}",
                              unprivileged=name == "locked.sprig"))
        cases.append(Case([command, "nul.sprig"] + extra, 1, out="",
                          err="nul.sprig: NUL byte at offset 10, not a text file"))
    return cases


if __name__ == "__main__":
    main(build_cases)

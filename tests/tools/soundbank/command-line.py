#!/usr/bin/env python3
# The soundbank tool's command line, one case per row: help; a wrong command line as one line
# naming the fault, with status 2; mistakes in a description or its WAV files named with their
# file and entry, with status 1; banks built whole or split, listed back, the same for the same
# input, never holding the key; damaged banks refused with what was wrong.
# Usage: command-line.py SOUNDBANK
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_cases import Case, main, starts_with, usage_error  # noqa: E402

KEY = "a key that must stay secret"
# The sound service's bank key (engine/app/PuxSoundBankKey.h), the tool's default.
BUILT_IN_KEY = "mvtqlrgfajdwpechnkuysoiqzb4e7w2x"

DESCRIPTION = b"""
buses: { "bus:/sfx/ui": { volume: 0.5 } }
vcas: { "vca:/master": { buses: ["bus:/"] } }
events: {
    "event:/click": { bus: "bus:/sfx/ui", instruments: ["click"] }
    "event:/engine": { is3D: 1, looping: 1, minDistance: 2, maxDistance: 40, instruments: ["click", "programmer"],
                       parameters: { gear: { labels: ["low", "high"] } } }
}
parameters: { time: { max: 24, default: 12 } }
audio: { click: "click.wav" }
"""


def wave(rate=22050, channels=1, bits=16, frames=100):
    data = b"".join(struct.pack("<h", int(8000 * math.sin(i / 5))) * channels for i in range(frames))
    if bits == 8:
        data = bytes(len(data) // 2)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def description_with(old, new):
    return DESCRIPTION.replace(old, new)


def exists(*names):
    def check(folder):
        missing = [name for name in names if not os.path.exists(os.path.join(folder, name))]
        return f"missing {missing}" if missing else None

    return check


def lacks_key(*names):
    def check(folder):
        for name in names:
            with open(os.path.join(folder, name), "rb") as file:
                if KEY.encode() in file.read():
                    return f"{name} holds the key"
        return None

    return check


def same_files(first, second):
    def check(folder):
        with open(os.path.join(folder, first), "rb") as a, open(os.path.join(folder, second), "rb") as b:
            return None if a.read() == b.read() else f"{first} and {second} differ"

    return check


def build_cases(tool, folder, arguments):
    files = {
        "desc.txt": DESCRIPTION,
        "click.wav": wave(),
        "unknown-entry.txt": DESCRIPTION + b"sounds: {}\n",
        "bad-bus.txt": description_with(b'bus: "bus:/sfx/ui"', b'bus: "sfx"'),
        "bad-instrument.txt": description_with(b'instruments: ["click"]', b'instruments: ["clack"]'),
        "bad-default.txt": description_with(b"default: 12", b"default: 30"),
        "bad-distance.txt": description_with(b"minDistance: 2", b"minDistance: 0"),
        "missing-wave.txt": description_with(b'"click.wav"', b'"gone.wav"'),
        "eight-bit.txt": description_with(b'"click.wav"', b'"eight.wav"'),
        "eight.wav": wave(bits=8),
        "malformed.txt": b"events: { \"event:/a\": { volume: 1.2.3 } }\n",
        "not-a-bank.bank": b"RIFF....WAVE",
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content)
    os.mkdir(os.path.join(folder, "split"))
    os.mkdir(os.path.join(folder, "again"))
    os.mkdir(os.path.join(folder, "own"))
    os.mkdir(os.path.join(folder, "keyed"))
    build = ["build", "desc.txt", "--key", KEY]
    subprocess.run([tool] + build + ["-o", "tocut"], cwd=folder, check=True)
    with open(os.path.join(folder, "tocut.bank"), "rb") as file:
        data = file.read()
    with open(os.path.join(folder, "cut.bank"), "wb") as file:
        file.write(data[: len(data) // 2])

    usage = starts_with("usage: soundbank")
    cases = [
        Case(["--help"], 0, out=usage, err=""),
        Case(["build", "--help"], 0, out=usage, err=""),
        Case([], 2, out="", err=usage_error("missing command")),
        Case(["mix"], 2, out="", err=usage_error("unknown command 'mix'")),
        Case(["build", "desc.txt", "-o", "out", "--key", ""], 2, out="", err=usage_error("missing --key")),
        Case(["build", "desc.txt", "--key", KEY], 2, out="", err=usage_error("missing -o")),
        Case(["build", "-o", "out", "--key", KEY], 2, out="", err=usage_error("missing DESC")),
        Case(build + ["-o", "out", "extra"], 2, out="", err=usage_error("unexpected argument 'extra'")),
        Case(build + ["-o", "out/"], 2, out="", err=usage_error("NAME")),
        Case(["build", "desc.txt", "-o", "out", "--key", KEY, "--strip"], 2, out="", err=usage_error("'--strip'")),
        Case(["list"], 2, out="", err=usage_error("missing FILE")),
        # Mistakes name the file and what was wrong.
        Case(["build", "gone.txt", "-o", "out", "--key", KEY], 1, out="",
             err="cannot read gone.txt: No such file or directory"),
        Case(["build", "malformed.txt", "-o", "out", "--key", KEY], 1, out="", err="malformed.txt: "),
        Case(["build", "unknown-entry.txt", "-o", "out", "--key", KEY], 1, out="", err="unknown entry 'sounds'"),
        Case(["build", "bad-bus.txt", "-o", "out", "--key", KEY], 1, out="",
             err="event:/click: bus 'sfx' is not a bus path"),
        Case(["build", "bad-instrument.txt", "-o", "out", "--key", KEY], 1, out="",
             err="event:/click: instrument 'clack' is neither an audio key"),
        Case(["build", "bad-default.txt", "-o", "out", "--key", KEY], 1, out="",
             err="global parameter 'time': needs min <= default <= max"),
        Case(["build", "bad-distance.txt", "-o", "out", "--key", KEY], 1, out="",
             err="event:/engine: needs 0 < minDistance <= maxDistance"),
        Case(["build", "missing-wave.txt", "-o", "out", "--key", KEY], 1, out="",
             err="cannot read gone.wav: No such file or directory"),
        Case(["build", "eight-bit.txt", "-o", "out", "--key", KEY], 1, out="", err="eight.wav: not 16 bits per sample",
             then=lambda folder: None if not os.path.exists(os.path.join(folder, "out.bank")) else "out.bank made"),
        # Built whole, twice alike, and split; none of the files holds the key.
        Case(build + ["-o", "whole"], 0, out="", err="", then=lacks_key("whole.bank")),
        Case(build + ["-o", "again/whole"], 0, out="", err="", then=same_files("whole.bank", "again/whole.bank")),
        # Without --key the program's own bank key is used.
        Case(["build", "desc.txt", "-o", "own/whole"], 0, out="", err="", then=lacks_key("own/whole.bank")),
        Case(["build", "desc.txt", "-o", "keyed/whole", "--key", BUILT_IN_KEY], 0, out="", err="",
             then=same_files("own/whole.bank", "keyed/whole.bank")),
        Case(build + ["-o", "split/whole", "--split"], 0, out="", err="",
             then=lacks_key("split/whole.bank", "split/whole.strings.bank", "split/whole.assets.bank")),
        Case(["list", "whole.bank"], 0, err="", out=lambda out: None if all(
            text in out for text in [
                "parts: structure paths audio", "bus:/sfx/ui volume 0.5, in bus:/sfx", "vca:/master: bus:/",
                "event:/engine: 3-D, looping, volume 1, bus bus:/, distance 2 to 40",
                "parameter gear: 0 to 1, default 0, labels low high", "programmer instrument programmer",
                "parameter time: 0 to 24, default 12", "click: mono, 22050 Hz, 100 frames",
            ]) and KEY not in out else "lacks a line of the listing, or holds the key"),
        Case(["list", "split/whole.bank"], 0, out="parts: structure\n", err=""),
        Case(["list", "split/whole.strings.bank"], 0, out="event event:/click #", err=""),
        Case(["list", "split/whole.assets.bank"], 0, out="click: mono", err=""),
        Case(["list", "not-a-bank.bank"], 1, out="", err="not-a-bank.bank: not a sound bank"),
        Case(["list", "cut.bank"], 1, out="", err=lambda err: None if err.startswith("soundbank: cut.bank: ") and
             "at offset" in err else "does not say where the bank is damaged"),
    ]
    return cases


if __name__ == "__main__":
    main(build_cases)

#!/usr/bin/env python3
# The assetgen tool's command line, one case per row: help; a wrong command line as one line naming
# the fault, with status 2; a mistake in the text named by file and line, with status 1 and the
# earlier outputs untouched; each kind's files (a tone's WAV file too), and build placing them by the
# text's kind line.
# Usage: command-line.py ASSETGEN
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_cases import Case, main, starts_with, usage_error  # noqa: E402

SHEET = b"kind sheet\nsize 2 2\ncolor g #00ff00\nframe a\ngg\n..\nframe b\n..\ngg\ntag blink 0 1 loop\n"
GRID = b"kind grid\nsize 2 2\ncolumns 8\ncolor g #00ff00\nframe a\ngg\ngg\n"
FONT = b"kind font\nsize 2 2\nname tiny\ncolor w #ffffff\nframe A\nw.\n.w\nframe 32\n..\n..\n"
SHORT_ROW = b"kind grid\nsize 16 1\nframe a\n...............\n"
TONE = b"kind tone\nname beep\nwave square\npitch 440 880\nlength 100\nenvelope 5 10 0.5 20\n"
TONE_TOO_SHORT = b"kind tone\nwave sine\nlength 10\nenvelope 5 5 1 5\n"

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def files(*names, missing=()):
    def check(folder):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                return f"missing {name}"
            if name.endswith(".png"):
                with open(path, "rb") as file:
                    if not file.read(8) == PNG_SIGNATURE:
                        return f"{name} is not a PNG file"
        made = [name for name in missing if os.path.exists(os.path.join(folder, name))]
        if made:
            return f"made {made}"
        leftovers = [name for name in os.listdir(folder) if ".tmp-" in name]
        return f"temporary files left: {leftovers}" if leftovers else None

    return check


def wave_of(name, frames):
    """A 16-bit mono WAV file of frames samples at 48000 Hz."""

    def check(folder):
        with open(os.path.join(folder, name), "rb") as file:
            data = file.read()
        header = data[:4] + data[8:16] + data[22:24] + data[24:28] + data[34:36] + data[36:40]
        expected = b"RIFFWAVEfmt " + b"\x01\x00" + (48000).to_bytes(4, "little") + b"\x10\x00" + b"data"
        if header != expected:
            return f"{name} is not a 16-bit mono WAV file at 48000 Hz"
        size = int.from_bytes(data[40:44], "little")
        return None if size == frames * 2 == len(data) - 44 else f"{name} holds {size} bytes of samples"

    return check


def holds(name, text):
    def check(folder):
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            return None if text in file.read() else f"{name} lacks {text!r}"

    return check


def unchanged(name, content):
    def check(folder):
        with open(os.path.join(folder, name), "rb") as file:
            return None if file.read() == content else f"{name} was changed"

    return check


def build_cases(tool, folder, arguments):
    inputs = {
        "sheet.txt": SHEET,
        "grid.txt": GRID,
        "font.txt": FONT,
        "meadow_tiles.txt": SHORT_ROW,
        "tone.txt": TONE,
        "short.txt": TONE_TOO_SHORT,
        "old.wav": b"an earlier sound",
        "kindless.txt": b"size 1 1\nframe a\n.\n",
        "nul.txt": b"kind grid\nsize 1 1\0\n",
        "old.png": b"an earlier picture",
        "old.json": b"an earlier description",
    }
    for name, content in inputs.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content)

    # A description that cannot be written keeps the picture from being replaced as well.
    os.mkdir(os.path.join(folder, "taken.json"))
    with open(os.path.join(folder, "taken.png"), "wb") as file:
        file.write(inputs["old.png"])

    usage = starts_with("usage: assetgen")
    return [
        Case(["--help"], 0, out=usage, err=""),
        Case(["sheet", "--help"], 0, out=usage, err=""),
        Case([], 2, out="", err=usage_error("missing command")),
        Case(["paint"], 2, out="", err=usage_error("unknown command 'paint'")),
        Case(["sheet", "sheet.txt"], 2, out="", err=usage_error("missing -o OUT")),
        Case(["sheet", "-o", "out"], 2, out="", err=usage_error("missing IN.txt")),
        Case(["grid", "grid.txt", "more.txt", "-o", "out"], 2, out="", err=usage_error("unexpected argument 'more.txt'")),
        Case(["build", "grid.txt"], 2, out="", err=usage_error("missing -d DIR")),
        Case(["font", "font.txt", "-o", "out", "--size", "3"], 2, out="", err=usage_error("'--size'")),
        # Mistakes name the file and line; the outputs that were there stay as they were.
        Case(["grid", "meadow_tiles.txt", "-o", "old"], 1, out="",
             err="assetgen: meadow_tiles.txt:4: row has 15 characters, expected 16\n",
             then=unchanged("old.png", inputs["old.png"])),
        Case(["sheet", "grid.txt", "-o", "old"], 1, out="", err="grid.txt:1: the art is a grid, not a sheet",
             then=unchanged("old.json", inputs["old.json"])),
        Case(["sheet", "sheet.txt", "-o", "taken"], 1, out="", err="cannot write taken.json: Is a directory",
             then=lambda f: unchanged("taken.png", inputs["old.png"])(f) or files()(f)),
        Case(["build", "kindless.txt", "-d", "tree"], 1, out="", err="kindless.txt:1: the first line must say the kind"),
        Case(["tone", "short.txt", "-o", "old"], 1, out="",
             err="assetgen: short.txt:4: the envelope takes 15 ms, longer than the tone's 10\n",
             then=unchanged("old.wav", inputs["old.wav"])),
        Case(["tone", "grid.txt", "-o", "out"], 1, out="", err="grid.txt:1: the first line must be 'kind tone'"),
        Case(["grid", "gone.txt", "-o", "out"], 1, out="", err="cannot read gone.txt: No such file or directory"),
        Case(["grid", "nul.txt", "-o", "out"], 1, out="", err="nul.txt: NUL byte at offset"),
        Case(["sheet", "sheet.txt", "-o", "no-folder/out"], 1, out="", err="cannot write no-folder/out.png",
             then=files(missing=["no-folder"])),
        # Each kind's files.
        Case(["sheet", "sheet.txt", "-o", "blink"], 0, out="", err="",
             then=lambda f: files("blink.png", "blink.json")(f) or holds("blink.json", '"name": "blink"')(f)),
        Case(["grid", "grid.txt", "-o", "tiles"], 0, out="", err="", then=files("tiles.png", missing=["tiles.json"])),
        Case(["font", "font.txt", "-o", "letters"], 0, out="", err="",
             then=lambda f: files("letters.png", "letters.fnt")(f) or holds("letters.fnt", 'file="letters.png"')(f)),
        Case(["tone", "tone.txt", "-o", "chirp"], 0, out="", err="", then=wave_of("chirp.wav", 4800)),
        # build: the kind line decides the folder, the name line or the file name the base name.
        Case(["build", "sheet.txt", "grid.txt", "font.txt", "-d", "tree"], 0, out="", err="",
             then=files("tree/spritesheets/sheet.png", "tree/spritesheets/sheet.json", "tree/spritesheets/grid.png",
                        "tree/fonts/tiny.fnt", "tree/fonts/tiny.png")),
        Case(["build", "tone.txt", "grid.txt", "-d", "tree"], 0, out="", err="",
             then=lambda f: files("tree/spritesheets/grid.png")(f) or wave_of("tree/sounds/beep.wav", 4800)(f)),
    ]


main(build_cases)

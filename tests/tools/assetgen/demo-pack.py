#!/usr/bin/env python3
# The demo pack holds the art that the build made from demo/art: every text's outputs under their
# bare names (a sheet's PNG and description, a grid's PNG, a font's control file and page), and the
# descriptions as assetgen wrote them; and the "master" sound bank built from the tones of
# demo/sounds, with the demo's events and the music bus, without the texts it was made from.
# Usage: demo-pack.py PUXPACK PACK ART_FOLDER SOUNDBANK
import os
import subprocess
import sys
import tempfile

BANK_HOLDS = ["event:/system/screenshot", "event:/system/error", "event:/demo/step", "event:/demo/talk",
              "event:/demo/lamp", "bus:/music volume 1", "step: mono, 48000 Hz"]


def outputs_of(path):
    """The bare names of the files that the text at path becomes."""
    kind, name = None, os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8") as file:
        for line in file:
            words = line.split()
            if words and words[0] == "kind":
                kind = words[1]
            if words and words[0] == "name":
                name = words[1]
    return {"sheet": [name + ".png", name + ".json"], "grid": [name + ".png"], "font": [name + ".fnt", name + ".png"]}[kind]


def main():
    puxpack, pack, art, soundbank = sys.argv[1:5]
    listing = subprocess.run([puxpack, "list", pack], capture_output=True, text=True, check=True).stdout
    stored = {line.split("\t")[0] for line in listing.splitlines() if line}
    problems = []
    for text in sorted(os.listdir(art)):
        if text.endswith(".txt"):
            missing = [name for name in outputs_of(os.path.join(art, text)) if name not in stored]
            if missing:
                problems.append(f"{text}: the pack lacks {missing}")
    # The font's printable ASCII and French letters, é among them by its code point.
    for entry, wanted in (("pixel.fnt", 'chars count=111'), ("pixel.fnt", 'char id=233 '),
                          ("gamesheet.json", '"debug_marker_13"')):
        shown = subprocess.run([puxpack, "cat", pack, entry], capture_output=True, text=True).stdout
        if wanted not in shown:
            problems.append(f"{entry} lacks {wanted}")
    problems += [f"the pack holds the sound text {name}" for name in stored if name.endswith((".txt", ".desc"))]
    if "master.bank" not in stored:
        problems.append("the pack lacks master.bank")
    else:
        with tempfile.TemporaryDirectory() as folder:
            bank = os.path.join(folder, "master.bank")
            with open(bank, "wb") as file:
                file.write(subprocess.run([puxpack, "cat", pack, "master.bank"], capture_output=True, check=True).stdout)
            shown = subprocess.run([soundbank, "list", bank], capture_output=True, text=True).stdout
        problems += [f"master.bank lacks {wanted}" for wanted in BANK_HOLDS if wanted not in shown]
    for problem in problems:
        print(problem)
    print("the demo pack holds the art and the sounds" if not problems else f"{len(problems)} problems")
    sys.exit(1 if problems else 0)


main()

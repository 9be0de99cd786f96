#!/usr/bin/env python3
# The map generator: the committed demo map is exactly what the generator makes of the committed
# layout (so neither drifts from the other), and a faulty layout is refused with status 1, a
# message naming the file and line, and no output written.
# Usage: mapgen-check.py MAPGEN DEMO_FOLDER
import os
import subprocess
import sys
import tempfile

MAPGEN, DEMO = sys.argv[1], sys.argv[2]
ART = os.path.abspath(os.path.join(DEMO, "art", "meadow_tiles.txt"))


def run(layout, output):
    return subprocess.run([sys.executable, MAPGEN, layout, "-o", output], capture_output=True, text=True)


def layout_text(ground_rows, extra=""):
    return (f"size 3 2\ntileset meadow_tiles.tsj {ART}\ntile , grass\ntile ~ water\n"
            "layer ground\n" + "\n".join(ground_rows) + "\n" + extra)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        made = os.path.join(folder, "meadow.json")
        result = run(os.path.join(DEMO, "maps", "meadow_layout.txt"), made)
        if result.returncode != 0:
            failures.append(f"meadow: status {result.returncode}: {result.stderr}")
        else:
            with open(made, "rb") as new, open(os.path.join(DEMO, "data", "meadow.json"), "rb") as committed:
                if new.read() != committed.read():
                    failures.append("meadow: demo/data/meadow.json differs from what the layout makes")

        cases = [
            ("good", layout_text([",~,", ",,,"]), 0, None),
            ("short row", layout_text([",~", ",,,"]), 1, ":6: row has 2 characters, expected 3"),
            ("unknown tile", layout_text([",X,", ",,,"]), 1, "no tile for 'X'"),
            ("missing rows", layout_text([",,,"]), 1, "layer ground has 1 rows, expected 2"),
            ("bad property", layout_text([",,,", ",,,"], "object lamp l at 1,1 number:long=2\n"), 1,
             "unknown property type 'long'"),
            ("bad point", layout_text([",,,", ",,,"], "object lamp l at 1;1\n"), 1, "expected COLUMN,ROW"),
            ("bad size", "size 3 x\n", 1, ":1: size wants two positive whole numbers"),
            ("no tile set", "size 3 2\n", 1, "size and tileset are required"),
            ("unknown line", "size 3 2\nwidth 3\n", 1, ":2: cannot read 'width 3'"),
        ]
        for name, text, status, message in cases:
            layout = os.path.join(folder, "case.txt")
            output = os.path.join(folder, "case.json")
            if os.path.exists(output):
                os.remove(output)
            with open(layout, "w", encoding="utf-8") as file:
                file.write(text)
            result = run(layout, output)
            if result.returncode != status:
                failures.append(f"{name}: status {result.returncode}, expected {status}: {result.stderr}")
            elif message is not None and message not in result.stderr:
                failures.append(f"{name}: {result.stderr.strip()!r} does not say {message!r}")
            elif status != 0 and os.path.exists(output):
                failures.append(f"{name}: wrote {output} although it failed")
            elif status == 0 and not os.path.exists(output):
                failures.append(f"{name}: wrote nothing")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# Runs a fuzz target's replay program on its seed folder and one more input, and passes only when
# the program fails and the input it names last, the one it was running, is that input: a crashing
# seed or regression input must fail the test run and be named in its output.
# Usage: expect-replay-failure.py REPLAY SEED-FOLDER FAILING-INPUT
import subprocess
import sys

program, seeds, failing = sys.argv[1:]
run = subprocess.run([program, seeds, failing], capture_output=True, text=True, timeout=120)
named = [line for line in run.stdout.splitlines() if line.endswith(" bytes)")]
if run.returncode == 0:
    sys.exit(f"the replay of {failing} passed:\n{run.stdout}{run.stderr}")
if not named or not named[-1].startswith(failing + " ("):
    sys.exit(f"the replay failed without naming {failing} last:\n{run.stdout}{run.stderr}")
print(f"{failing} failed the replay (status {run.returncode})")

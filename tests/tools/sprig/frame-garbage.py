#!/usr/bin/env python3
# Garbage made every frame is collected: `sprig run` of a script that drops a few tables, an
# array and a string in each of 100,000 frames, and `sprig exec` of one that does so between
# 100,000 suspensions, each peak at most a fixed amount above the same script's peak over 1,000
# frames. Left uncollected, the garbage takes well over 100 MB (more under the sanitizers).
# Peaks are the children's maximum resident sizes; the sanitizers' quarantine of freed memory is
# switched off, since it would hold what the collector frees.
# Usage: frame-garbage.py SPRIG
import os
import shutil
import subprocess
import sys
import tempfile

# Headroom for the live set, the collector's threshold of unreferenced objects and the
# allocator's own slack; far below what 100,000 frames of garbage would take.
BOUND_MB = 32

RUN = """function _main() {
    for (local n = 0; n < FRAMES; n++) {
        local t = { a = [n, n + 1, "item" + n], b = { c = n } }
        breakhere()
    }
}
"""

EXEC = """for (local n = 0; n < FRAMES; n++) {
    local t = { a = [n, n + 1, "item" + n], b = { c = n } }
    suspendthread()
}
"""


def measure(command, folder):
    """Runs the command and returns its peak resident size in kilobytes (wait4 reports the
    usage of the one child waited for)."""
    environment = dict(os.environ)
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"
    child = subprocess.Popen(command, cwd=folder, env=environment, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"FAIL {' '.join(command)}: exit status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


def main():
    sprig = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="frame-garbage-")
    failed = False
    try:
        for command, script in (("run", RUN), ("exec", EXEC)):
            peaks = {}
            for frames in (1000, 100000):
                name = f"{command}-{frames}.sprig"
                with open(os.path.join(folder, name), "w") as file:
                    file.write(script.replace("FRAMES", str(frames)))
                peaks[frames] = measure([sprig, command, name], folder)
            grown_mb = (peaks[100000] - peaks[1000]) / 1024
            print(f"sprig {command}: peak {peaks[1000] // 1024} MB after 1,000 frames, "
                  f"{peaks[100000] // 1024} MB after 100,000")
            if grown_mb > BOUND_MB:
                print(f"FAIL sprig {command}: grew by {grown_mb:.0f} MB, more than {BOUND_MB} MB")
                failed = True
    finally:
        shutil.rmtree(folder)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

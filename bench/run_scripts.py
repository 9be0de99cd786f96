#!/usr/bin/env python3
"""Runs the script benchmarks of bench/scripts side by side with Lua 5.4 and prints one line per
pair: the median time of the Sprig program, of the Lua program and their ratio. A time is the
whole process's processor time (user and system), which other work on a shared machine does not
inflate as it does wall time; --wall measures wall time instead. Each pair
runs several times in alternation; a program that fails, runs out of time or memory, or prints
something other than its partner is reported as n/a. Then the compiler's throughput and the
longest collector pause, read from their Google Benchmark programs."""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

TIMEOUT_SECONDS = 120
MEMORY_LIMIT_BYTES = 4 << 30


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def timed_run(command, wall):
    """Time and standard output of one run, or (None, reason) when it failed."""
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=TIMEOUT_SECONDS, preexec_fn=limit_memory)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    elapsed = time.perf_counter() - start
    if not wall:
        elapsed = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        message = done.stderr.decode(errors="replace").strip().splitlines()
        return None, message[-1] if message else "exit %d" % done.returncode
    return elapsed, done.stdout


def measure_pair(sprig_command, lua_command, runs, wall):
    """Median times (or None) and a note on what failed."""
    times = {"sprig": [], "lua": []}
    outputs = {}
    notes = []
    for _ in range(runs):
        for side, command in (("sprig", sprig_command), ("lua", lua_command)):
            if times[side] is None:
                continue
            elapsed, output = timed_run(command, wall)
            if elapsed is None:
                times[side] = None
                notes.append("%s: %s" % (side, output))
                continue
            times[side].append(elapsed)
            outputs[side] = output
    if times["sprig"] is not None and times["lua"] is not None and outputs["sprig"] != outputs["lua"]:
        notes.append("outputs differ")
        times["sprig"] = None
    medians = {side: statistics.median(values) if values else None for side, values in times.items()}
    return medians["sprig"], medians["lua"], "; ".join(notes)


def google_benchmark(program, name_filter):
    """The benchmark entries of one Google Benchmark program, or None."""
    if not os.path.exists(program):
        return None
    try:
        done = subprocess.run([program, "--benchmark_filter=" + name_filter, "--benchmark_format=json"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
        return json.loads(done.stdout)["benchmarks"]
    except (subprocess.SubprocessError, ValueError, KeyError):
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", default="build/release/bin", help="folder of the release programs")
    parser.add_argument("--scripts", default=os.path.join(os.path.dirname(__file__), "scripts"))
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--wall", action="store_true", help="measure wall time, not processor time")
    parser.add_argument("names", nargs="*", help="benchmarks to run (all when none)")
    arguments = parser.parse_args()

    runner = os.path.join(arguments.bin, "sprig_bench_runner")
    names = sorted(name[:-6] for name in os.listdir(arguments.scripts) if name.endswith(".sprig"))
    if arguments.names:
        names = [name for name in names if name in arguments.names]

    print("%-12s %10s %10s %12s   (%s time, median of %d)"
          % ("benchmark", "sprig s", "lua s", "sprig/lua", "wall" if arguments.wall else "processor", arguments.runs))
    for name in names:
        sprig = [runner, os.path.join(arguments.scripts, name + ".sprig")]
        lua = [arguments.lua, os.path.join(arguments.scripts, name + ".lua")]
        sprig_time, lua_time, note = measure_pair(sprig, lua, arguments.runs, arguments.wall)
        text = lambda value: "n/a" if value is None else "%.3f" % value
        ratio = "n/a" if sprig_time is None or lua_time is None else "%.2f" % (sprig_time / lua_time)
        line = "%-12s %10s %10s %12s" % (name, text(sprig_time), text(lua_time), ratio)
        print(line + ("   (" + note + ")" if note else ""), flush=True)

    compiled = google_benchmark(os.path.join(arguments.bin, "bench_sprig_compile"), "BM_CompileLargeScript/4000")
    if compiled:
        megabytes = compiled[0]["bytes_per_second"] / 1e6
        print("compiler throughput: %.1f MB of source per second" % megabytes)
    else:
        print("compiler throughput: n/a")
    paused = google_benchmark(os.path.join(arguments.bin, "bench_sprig_gc_pause"), "BM_CollectMillionLiveObjects")
    if paused:
        processor = paused[0].get("longest_pause_cpu_ms")
        print("longest collector pause with %d live objects: %.1f ms wall, %s ms processor time"
              % (paused[0]["live_objects"], paused[0]["longest_pause_ms"],
                 "n/a" if processor is None else "%.1f" % processor))
    else:
        print("longest collector pause: n/a")
    return 0


if __name__ == "__main__":
    sys.exit(main())

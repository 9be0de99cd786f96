# What the command-line tests of the tools share: a case runs the tool with its arguments (and
# standard input) in a temporary folder and checks the exit status and both streams. A check is
# None (anything goes), "" (nothing may be printed), a text (must appear) or a function of the
# text that returns an error or None.
import os
import shutil
import subprocess
import sys
import tempfile


def usage_error(*names):
    """The one-line report of a wrong command line that names each of names."""

    def check(err):
        lines = err.splitlines()
        if len(lines) != 1:
            return f"expected one line, got {len(lines)}"
        missing = [name for name in names + ("--help",) if name not in lines[0]]
        return f"the line lacks {missing}" if missing else None

    return check


def starts_with(prefix):
    return lambda text: None if text.startswith(prefix) else f"does not start with {prefix!r}"


def equals(expected):
    return lambda text: None if text == expected else f"is not {expected!r}"


def lacks(unwanted):
    return lambda text: f"holds {unwanted!r}" if unwanted in text else None


def unprivileged(command):
    """The command as a user without the right to read a file whose permissions are 000: the
    caller itself, unless it is root, who reads everything; then the nobody user."""
    if os.geteuid() != 0:
        return command
    if shutil.which("setpriv") is None:
        return None
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command


class Case:
    def __init__(self, args, status, out=None, err=None, stdin=b"", unprivileged=False, then=None):
        self.args = args
        self.status = status
        self.out = out
        self.err = err
        self.stdin = stdin
        self.unprivileged = unprivileged
        self.then = then  # a function of the folder run after the tool: an error or None


def check_stream(name, check, text):
    if check is None:
        return None
    if check == "":
        return f"{name} should be empty" if text else None
    if isinstance(check, str):
        return None if check in text else f"{name} lacks {check!r}"
    problem = check(text)
    return f"{name} {problem}" if problem else None


def run_cases(tool, folder, cases):
    """Runs every case; prints each failure with both streams and returns the exit status."""
    failures = 0
    for case in cases:
        command = [tool] + case.args
        if case.unprivileged:
            command = unprivileged(command)
            if command is None:
                print(f"note: {case.args} not checked: running as root without setpriv")
                continue
        result = subprocess.run(command, cwd=folder, input=case.stdin, capture_output=True, timeout=120)
        # Reversibly, so that a check may compare binary output byte for byte.
        out = result.stdout.decode(errors="surrogateescape")
        err = result.stderr.decode(errors="surrogateescape")
        problems = []
        if result.returncode != case.status:
            problems.append(f"exit status {result.returncode}, expected {case.status}")
        for name, check, text in (("standard output", case.out, out), ("standard error", case.err, err)):
            problem = check_stream(name, check, text)
            if problem:
                problems.append(problem)
        if case.then is not None and not problems:
            problem = case.then(folder)
            if problem:
                problems.append(problem)
        if problems:
            failures += 1
            print(f"FAIL {' '.join(case.args)}: {'; '.join(problems)}")
            print(f"--- standard output:\n{out[:300]!a}\n--- standard error:\n{err[:2000]}")
    print(f"{len(cases) - failures} of {len(cases)} cases passed")
    return 1 if failures else 0


def work_folder():
    """A temporary folder that the unprivileged user may enter (mkdtemp makes it private)."""
    folder = tempfile.mkdtemp(prefix="tool-cases-")
    os.chmod(folder, 0o755)
    return folder


def main(build_cases):
    """Runs the cases that build_cases(tool, folder) makes, in a fresh folder, and exits."""
    tool = os.path.abspath(sys.argv[1])
    folder = work_folder()
    try:
        status = run_cases(tool, folder, build_cases(tool, folder, sys.argv[2:]))
    finally:
        for root, folders, _ in os.walk(folder):
            for name in folders:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(folder)
    sys.exit(status)

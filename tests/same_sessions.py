#!/usr/bin/env python3
"""Runs two builds of the door over the same nodes and line forms and says
whether they behave alike: the bytes the caller receives, the sysop's final
page (--dump-screen), standard error, the exit code, and `report --json` and
`report --html`.

    tests/same_sessions.py [OLD [NEW]]

OLD defaults to /work/baseline/brinvale, NEW to build/brinvale. Each run
answers every prompt with Enter once the door has been quiet for a moment, so
both builds see the same keys at the same points. Exits 1 when any run
differs, and prints the first difference of each.
"""

import concurrent.futures
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")

QUIET_SECONDS = 0.4   # no output for this long: the door waits at a prompt
MOST_REPLIES = 30
LONGEST_RUN = 60


def text(value, width):
    data = value.encode("cp437")
    return bytes([len(data)]) + data + bytes(width - 1 - len(data))


def last_call(number, speed, calls, log_on, log_off):
    record = bytes([1])
    record += text(f"Caller Number{number:03d}", 36)
    record += text(f"Handle{number}", 36)
    record += text(f"Town {number}, ST", 26)
    record += struct.pack("<H", speed)
    record += struct.pack("<i", calls)
    record += text(log_on, 6)
    record += text(log_off, 6)
    record += bytes([0])
    return record


def drop_file(speed, minutes):
    lines = ["Same Sessions BBS", "TEST", "SYSOP", "COM2", f"{speed} BAUD,N,8,1", "0",
             "ROBIN", "CALLER", "Testing Town", "1", "100", str(minutes)]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def make_nodes(base):
    """The demo node, the demo node with a remote caller, a long busy day
    listed by handle, and a node whose exit information is missing."""
    nodes = {}
    demo = os.path.join(base, "demo")
    shutil.copytree(EXAMPLES, demo)
    nodes["demo"] = demo

    remote = os.path.join(base, "remote")
    shutil.copytree(EXAMPLES, remote)
    with open(os.path.join(remote, "node1", "DORINFO1.DEF"), "wb") as f:
        f.write(drop_file(9600, 45))
    nodes["remote"] = remote

    busy = os.path.join(base, "busy")
    shutil.copytree(EXAMPLES, busy)
    with open(os.path.join(busy, "BRINVALE.CFG"), "r+b") as f:
        config = bytearray(f.read())
        config[26] = ord("H")  # list callers by handle
        f.seek(0)
        f.write(config)
    speeds = [300, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 33600, 0]
    calls = b"".join(
        last_call(n, speeds[n % len(speeds)], 1 if n % 7 == 0 else n * 3,
                  f"{n % 24:02d}:{n % 60:02d}", f"{(n + 1) % 24:02d}:{(n * 7) % 60:02d}")
        for n in range(1, 71))
    with open(os.path.join(busy, "bbs", "LASTCALL.BBS"), "wb") as f:
        f.write(calls)
    with open(os.path.join(busy, "node1", "DORINFO1.DEF"), "wb") as f:
        f.write(drop_file(2400, 30))
    nodes["busy"] = busy

    broken = os.path.join(base, "broken")
    shutil.copytree(remote, broken)
    os.remove(os.path.join(broken, "node1", "EXITINFO.BBS"))
    nodes["broken"] = broken
    return nodes


def converse(process, read_fd, write_fd, closer=None):
    """Takes what the door sends, answering with Enter at each quiet spell,
    until the door closes its end or exits."""
    received = bytearray()
    replies = 0
    deadline = time.monotonic() + LONGEST_RUN
    while time.monotonic() < deadline:
        ready, _, _ = select.select([read_fd], [], [], QUIET_SECONDS)
        if ready:
            try:
                chunk = os.read(read_fd, 65536)
            except OSError:  # a pty whose other side has closed
                chunk = b""
            if not chunk:
                break
            received += chunk
            continue
        if process.poll() is not None:
            break
        if replies < MOST_REPLIES:
            try:
                os.write(write_fd, b"\r")
            except OSError:
                break
            replies += 1
    if closer:
        closer()
    try:
        process.wait(timeout=LONGEST_RUN)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return bytes(received)


def run_session(binary, node, form, extra):
    """One session; returns (caller bytes, standard error, exit code)."""
    watch = tempfile.mkdtemp(prefix="same-watch-")
    arguments = [binary, "--dump-screen", f"--watch-dir={watch}"] + extra
    try:
        if form == "stdio":
            process = subprocess.Popen(arguments + ["node1"], cwd=node, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            with concurrent.futures.ThreadPoolExecutor(1) as pool:
                errors = pool.submit(process.stderr.read)
                caller = converse(process, process.stdout.fileno(), process.stdin.fileno(),
                                  process.stdin.close)
                return caller, errors.result(), process.returncode
        if form == "fd":
            ours, theirs = socket.socketpair()
            process = subprocess.Popen(arguments + [f"--line=fd:{theirs.fileno()}", "node1"],
                                       cwd=node, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       pass_fds=[theirs.fileno()])
            theirs.close()
            with concurrent.futures.ThreadPoolExecutor(1) as pool:
                errors = pool.submit(process.stderr.read)
                caller = converse(process, ours.fileno(), ours.fileno(), ours.close)
                return caller, errors.result(), process.returncode
        if form == "tcp":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            process = subprocess.Popen(arguments + [f"--line=tcp:127.0.0.1:{port}", "node1"],
                                       cwd=node, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            with concurrent.futures.ThreadPoolExecutor(1) as pool:
                errors = pool.submit(process.stderr.read)
                listener.settimeout(10)
                try:
                    connection, _ = listener.accept()
                except socket.timeout:
                    connection = None
                listener.close()
                caller = b""
                if connection:
                    caller = converse(process, connection.fileno(), connection.fileno(),
                                      connection.close)
                else:
                    process.wait(timeout=LONGEST_RUN)
                return caller, errors.result(), process.returncode
        if form == "serial":
            master, slave = pty.openpty()
            tty.setraw(master)
            device = os.ttyname(slave)
            process = subprocess.Popen(arguments + [f"--line=serial:{device}", "node1"], cwd=node,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, start_new_session=True)
            # Our end of the device stays open until the door has ended, so the
            # device is there when the door opens it.
            with concurrent.futures.ThreadPoolExecutor(1) as pool:
                errors = pool.submit(process.stderr.read)
                caller = converse(process, master, master)
                os.close(master)
                os.close(slave)
                return caller, errors.result(), process.returncode
        raise ValueError(form)
    finally:
        shutil.rmtree(watch, ignore_errors=True)


def run_report(binary, node, kind):
    return run_plain(binary, ["report", f"--{kind}", "node1"], node)


def run_plain(binary, arguments, directory):
    done = subprocess.run([binary] + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=LONGEST_RUN)
    return done.stdout, done.stderr, done.returncode


def first_difference(name, a, b):
    if a == b:
        return None
    if isinstance(a, int):
        return f"{name}: {a} against {b}"
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return (f"{name}: {len(a)} against {len(b)} bytes, first difference at byte {at}: "
            f"{a[max(0, at - 20):at + 20]!r} against {b[max(0, at - 20):at + 20]!r}")


def main():
    # Absolute, since every run starts in its node's directory.
    old = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/work/baseline/brinvale")
    new = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                          os.path.join(ROOT, "build", "brinvale"))
    base = tempfile.mkdtemp(prefix="same-sessions-")
    cases = []
    try:
        nodes = make_nodes(base)
        options = [[], ["--telnet"], ["--charset=utf8"], ["--telnet", "--charset=utf8"]]
        for name, node in nodes.items():
            for form in ["stdio", "fd", "tcp", "serial"]:
                for extra in options:
                    # The demo node's caller is local; a speed makes it a call.
                    speed = ["--speed=2400"] if name == "demo" else []
                    cases.append((f"{name} --line={form} {' '.join(extra + speed)}".strip(),
                                  lambda b, n=node, f=form, e=extra + speed: run_session(b, n, f, e)))
            for kind in ["json", "html"]:
                cases.append((f"{name} report --{kind}",
                              lambda b, n=node, k=kind: run_report(b, n, k)))
        cases.append(("no drop path", lambda b: run_plain(b, [], nodes["demo"])))
        for flag in ["--help", "--version", "--line=bogus", "report"]:
            cases.append((f"brinvale {flag}", lambda b, f=flag: run_plain(b, [f], base)))

        def both(case):
            label, run = case
            return label, run(old), run(new)

        differing = 0
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            for label, a, b in pool.map(both, cases):
                problems = [p for p in (first_difference("output", a[0], b[0]),
                                        first_difference("standard error", a[1], b[1]),
                                        first_difference("exit code", a[2], b[2])) if p]
                status = "same" if not problems else "DIFFERENT"
                print(f"{status:9} {label}: exit {a[2]}, {len(a[0])} bytes out, "
                      f"{len(a[1])} bytes on standard error")
                for p in problems:
                    print(f"          {p}")
                differing += bool(problems)
        print(f"{len(cases) - differing} of {len(cases)} runs alike")
        return 1 if differing else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

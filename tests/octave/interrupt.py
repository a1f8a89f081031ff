#!/usr/bin/env python3
"""Interrupts a long dftpick call in octave-cli with a real SIGINT, as
Ctrl-C does, and checks that the call stops soon with a dftpick:interrupted
error, leaves the workspace as it was, and that the next calls in the same
session are right.

Octave runs interrupt_call.m (see there for what it prints). The time to
stop is from sending the signal to reading the CAUGHT line; it is printed,
and only a gross overrun fails, since a loaded machine may be slow to
schedule either process.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import time


class Session:
    def __init__(self, command):
        # Signals ignored here would stay ignored in the child across exec.
        self.proc = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, preexec_fn=lambda: signal.signal(signal.SIGINT,
                                                                      signal.SIG_DFL))
        self.buffer = b""
        self.transcript = []

    def line(self, deadline):
        """The next line of output, or None at the end or past the deadline."""
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.decode(errors="replace")
        self.transcript.append(text)
        return text

    def wait_for(self, prefix, seconds):
        deadline = time.monotonic() + seconds
        while True:
            text = self.line(deadline)
            if text is None or text.startswith(prefix):
                return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--octave", required=True, help="octave-cli")
    parser.add_argument("--octave-module-dir", required=True, help="holds dftpick.mex")
    parser.add_argument("--delay", type=float, default=1.0,
                        help="seconds into the call to send SIGINT")
    parser.add_argument("--max-stop", type=float, default=2.0,
                        help="seconds from SIGINT to the error that still pass")
    args = parser.parse_args()

    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interrupt_call.m")
    session = Session([args.octave, "--norc", "--quiet", "--no-window-system",
                       "--path", os.path.abspath(args.octave_module_dir), script])
    failures = []
    try:
        if session.wait_for("CALLING", 120) is None:
            failures.append("the long call never started")
        else:
            time.sleep(args.delay)
            sent = time.monotonic()
            session.proc.send_signal(signal.SIGINT)
            ended = session.wait_for(("CAUGHT", "RETURNED"), 120)
            stop = time.monotonic() - sent
            if ended is None:
                failures.append("no end of the call seen")
            else:
                print(f"{ended} {stop * 1000:.1f} ms after SIGINT")
                if ended != "CAUGHT dftpick:interrupted":
                    failures.append(f"expected CAUGHT dftpick:interrupted, got {ended}")
                elif stop > args.max_stop:
                    failures.append(f"stopped {stop:.3f} s after SIGINT "
                                    f"(more than {args.max_stop} s)")
            for key in ("WORKSPACE", "AFTER"):
                got = session.wait_for(key, 60)
                if got != f"{key} 1":
                    failures.append(f"expected {key} 1, got {got}")
        status = session.proc.wait(timeout=60)
        if status != 0:
            failures.append(f"octave-cli exit status {status}")
    except subprocess.TimeoutExpired:
        failures.append("octave-cli did not exit")
    finally:
        if session.proc.poll() is None:
            session.proc.kill()
            session.proc.wait()
    if failures:
        print("octave-cli said:\n  " + "\n  ".join(session.transcript))
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

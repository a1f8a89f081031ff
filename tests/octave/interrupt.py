#!/usr/bin/env python3
"""Interrupts a long dftpick call in octave-cli with a real SIGINT and
checks that the call stops soon with a dftpick:interrupted error, leaves the
workspace as it was, and that the next calls in the same session are right.

Twice: octave-cli running interrupt_call.m as a script, sent SIGINT; and an
interactive octave-cli on a terminal (a pty) that runs the same file, sent
the Ctrl-C character, which the terminal turns into SIGINT as for a user.
interrupt_call.m says what it prints. The time to stop is from sending the
signal to reading the CAUGHT line; it is printed, and only a gross overrun
fails, since a loaded machine may be slow to schedule either process.
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import subprocess
import sys
import termios
import time


def default_sigint():
    # A signal ignored here would stay ignored in the child across exec.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def on_own_terminal():
    # A session of its own, whose controlling terminal is the pty on stdin:
    # only then does the terminal send it SIGINT for Ctrl-C.
    default_sigint()
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Session:
    """octave-cli with its output read line by line: on a pipe, or on a
    terminal (then also its input, and the terminal makes Ctrl-C a SIGINT)."""

    def __init__(self, command, terminal):
        self.terminal = None
        if terminal:
            self.terminal, child_side = pty.openpty()
            ends = dict(stdin=child_side, stdout=child_side, stderr=child_side,
                        preexec_fn=on_own_terminal)
        else:
            ends = dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, preexec_fn=default_sigint)
        self.proc = subprocess.Popen(command, **ends)
        if terminal:
            os.close(child_side)
        self.output = self.terminal if terminal else self.proc.stdout.fileno()
        self.buffer = b""
        self.transcript = []

    def type(self, text):
        os.write(self.terminal, text.encode())

    def interrupt(self):
        if self.terminal is not None:
            self.type("\x03")  # Ctrl-C
        else:
            self.proc.send_signal(signal.SIGINT)

    def line(self, deadline):
        """The next line of output, or None at the end or past the deadline."""
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.output], [], [], left)[0]:
                return None
            try:
                chunk = os.read(self.output, 4096)
            except OSError:  # a terminal whose other side has closed
                chunk = b""
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.decode(errors="replace").rstrip("\r")
        self.transcript.append(text)
        return text

    def wait_for(self, markers, seconds):
        """The first line holding one of the markers, from that marker on."""
        markers = (markers,) if isinstance(markers, str) else markers
        deadline = time.monotonic() + seconds
        while True:
            text = self.line(deadline)
            if text is None:
                return None
            for marker in markers:
                at = text.find(marker)
                if at >= 0:
                    return text[at:]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.terminal is not None:
            os.close(self.terminal)
            self.terminal = None


def run(octave, module_dir, terminal, delay, max_stop):
    """Failures of one session, as text; prints the time to stop."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interrupt_call.m")
    command = [octave, "--norc", "--quiet", "--no-window-system", "--path", module_dir]
    session = Session(command + ([] if terminal else [script]), terminal)
    how = "interactive, Ctrl-C" if terminal else "script, SIGINT"
    failures = []
    try:
        if terminal:
            # Typed at the prompt; the quoted name is not echoed as a marker.
            session.type(f"source ('{script}'); exit\n")
        if session.wait_for("CALLING", 120) is None:
            failures.append("the long call never started")
        else:
            time.sleep(delay)
            sent = time.monotonic()
            session.interrupt()
            ended = session.wait_for(("CAUGHT", "RETURNED"), 60)
            stop = time.monotonic() - sent
            if ended is None:
                # Octave's own interrupt (the module did not answer it)
                # abandons the script or the typed line.
                failures.append("no end of the call seen")
                return report(how, session, failures)
            print(f"{how}: {ended} {stop * 1000:.1f} ms after the interrupt")
            if ended != "CAUGHT dftpick:interrupted":
                failures.append(f"expected CAUGHT dftpick:interrupted, got {ended}")
            elif stop > max_stop:
                failures.append(f"stopped {stop:.3f} s after the interrupt "
                                f"(more than {max_stop} s)")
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
        session.close()
    return report(how, session, failures)


def report(how, session, failures):
    if failures:
        print(f"{how}: octave-cli said:\n  " + "\n  ".join(session.transcript))
        print("\n".join(f"{how}: {f}" for f in failures))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--octave", required=True, help="octave-cli")
    parser.add_argument("--octave-module-dir", required=True, help="holds dftpick.mex")
    parser.add_argument("--delay", type=float, default=1.0,
                        help="seconds into the call to send SIGINT")
    parser.add_argument("--max-stop", type=float, default=2.0,
                        help="seconds from SIGINT to the error that still pass")
    args = parser.parse_args()

    module_dir = os.path.abspath(args.octave_module_dir)
    failures = []
    for terminal in (False, True):
        failures += run(args.octave, module_dir, terminal, args.delay, args.max_stop)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Interrupts a long dftpick call in a try/catch loop in octave-cli with a
real SIGINT, and checks that it stops the loop at that call as the host's
own interrupt does (catch never runs), soon, and that the session is
unharmed.

Twice: octave-cli running interrupt_call.m as a script, sent SIGINT, which
must end as the same script does when the interrupt hits pause instead of
dftpick (Octave leaves a script it interrupts, with the same exit status);
and an interactive octave-cli on a terminal (a pty) that sources the same
file, sent the Ctrl-C character, which the terminal turns into SIGINT as
for a user. There the prompt must come back, and interrupt_check.m, typed
next, finds the workspace as it was, the unfinished result freed and the
next calls right. The files say what they print. The time to stop is from
sending the signal to the end of the script or the prompt; it is printed,
and only a gross overrun fails, since a loaded machine may be slow to
schedule either process.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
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

    def __init__(self, command, terminal, call=None):
        self.terminal = None
        env = dict(os.environ)
        env.pop("DFTPICK_INTERRUPT_CALL", None)
        if call:
            env["DFTPICK_INTERRUPT_CALL"] = call
        if terminal:
            self.terminal, child_side = pty.openpty()
            ends = dict(stdin=child_side, stdout=child_side, stderr=child_side,
                        preexec_fn=on_own_terminal)
        else:
            ends = dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, preexec_fn=default_sigint)
        self.proc = subprocess.Popen(command, env=env, **ends)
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

    def read(self, deadline):
        """More output into the buffer; False at the end or past the deadline."""
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([self.output], [], [], left)[0]:
            return False
        try:
            chunk = os.read(self.output, 4096)
        except OSError:  # a terminal whose other side has closed
            chunk = b""
        self.buffer += chunk
        return bool(chunk)

    def line(self, deadline):
        """The next line of output, or None at the end or past the deadline."""
        while b"\n" not in self.buffer:
            if not self.read(deadline):
                return None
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

    def wait_for_prompt(self, seconds):
        """Whether the prompt came, after all lines before it."""
        deadline = time.monotonic() + seconds
        while True:
            while b"\n" in self.buffer:
                self.line(deadline)
            if re.search(rb"(octave:\d+|>)> $", self.buffer):
                self.buffer = b""
                return True
            if not self.read(deadline):
                return False

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.terminal is not None:
            os.close(self.terminal)
            self.terminal = None


HERE = os.path.dirname(os.path.abspath(__file__))
# What interrupt_call.m prints when a call or the loop goes on.
GOES_ON = ("RETURNED", "CAUGHT", "LOOP ENDED", "CALLING 2")


def went_on(session, since):
    return [t for t in session.transcript[since:] if any(m in t for m in GOES_ON)]


def run_script(octave, module_dir, delay, max_stop, call, status_wanted=None):
    """Failures of the script on a pipe, and its exit status."""
    script = os.path.join(HERE, "interrupt_call.m")
    command = [octave, "--norc", "--quiet", "--no-window-system", "--path", module_dir, script]
    how = "script, SIGINT" + (" (pause)" if call == "pause" else "")
    session = Session(command, False, call)
    failures = []
    status = None
    try:
        if session.wait_for("CALLING 1", 120) is None:
            failures.append("the long call never started")
            return report(how, session, failures), status
        since = len(session.transcript)
        time.sleep(delay)
        sent = time.monotonic()
        session.interrupt()
        status = session.proc.wait(timeout=60)
        stop = time.monotonic() - sent
        session.wait_for((), 5)  # the rest of the output
        print(f"{how}: exit status {status} {stop * 1000:.1f} ms after the interrupt")
        failures += [f"after the interrupt: {t}" for t in went_on(session, since)]
        if status_wanted is not None and status != status_wanted:
            failures.append(f"exit status {status}, as with pause {status_wanted}")
        if stop > max_stop:
            failures.append(f"stopped {stop:.3f} s after the interrupt (more than {max_stop} s)")
    except subprocess.TimeoutExpired:
        failures.append("octave-cli did not exit")
    finally:
        session.close()
    return report(how, session, failures), status


def run_terminal(octave, module_dir, delay, max_stop, call):
    """Failures of the interactive session on a terminal."""
    command = [octave, "--norc", "--quiet", "--no-window-system", "--path", module_dir]
    how = "interactive, Ctrl-C"
    session = Session(command, True, call)
    failures = []
    try:
        # Typed at the prompt; the quoted names are not echoed as markers.
        session.type(f"source ('{os.path.join(HERE, 'interrupt_call.m')}')\n")
        if session.wait_for("CALLING 1", 120) is None:
            failures.append("the long call never started")
            return report(how, session, failures)
        since = len(session.transcript)
        time.sleep(delay)
        sent = time.monotonic()
        session.interrupt()
        if not session.wait_for_prompt(60):
            failures.append("no prompt after the interrupt")
            return report(how, session, failures)
        stop = time.monotonic() - sent
        print(f"{how}: the prompt {stop * 1000:.1f} ms after the interrupt")
        if stop > max_stop:
            failures.append(f"stopped {stop:.3f} s after the interrupt (more than {max_stop} s)")
        session.type(f"source ('{os.path.join(HERE, 'interrupt_check.m')}'); exit\n")
        for key in ("WORKSPACE", "FREED", "AFTER"):
            got = session.wait_for(key, 60)
            if got != f"{key} 1":
                failures.append(f"expected {key} 1, got {got}")
                if key == "WORKSPACE":
                    failures.append("(a call that ended before the interrupt also assigns its "
                                    "result: the call may be too short for this machine)")
        status = session.proc.wait(timeout=60)
        failures += [f"after the interrupt: {t}" for t in went_on(session, since)]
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
                        help="seconds from SIGINT to the stop that still pass")
    parser.add_argument("--call", metavar="N,K",
                        help="the long call: a complex signal of N samples at K bins, or "
                             "cols,N,M,K: dftpickcols on N x M frames at K bins "
                             "(default: interrupt_call.m's)")
    parser.add_argument("--long-call", metavar="N,K[,real]", action="append", default=[],
                        help="also interrupt, on a terminal, a call on a long signal of N "
                             "samples at K bins, complex or real (repeatable)")
    parser.add_argument("--long-delay", type=float, default=0.2,
                        help="seconds into a long call to send SIGINT (its calls take "
                             "0.4 s and more)")
    parser.add_argument("--long-max-stop", type=float, default=0.5,
                        help="seconds from SIGINT to the prompt that still pass, for a long call")
    args = parser.parse_args()

    module_dir = os.path.abspath(args.octave_module_dir)
    octave = os.path.abspath(args.octave) if os.sep in args.octave else args.octave
    call = args.call.replace(",", " ") if args.call else None
    # An interrupted octave-cli script saves its workspace (octave-workspace,
    # tens of MB here) into its working directory: a scratch one, not the
    # caller's.
    with tempfile.TemporaryDirectory(prefix="dftpick-interrupt-") as scratch:
        os.chdir(scratch)
        failures, paused = run_script(octave, module_dir, args.delay, 60, "pause")
        if paused is None:
            return 1
        more, _ = run_script(octave, module_dir, args.delay, args.max_stop, call, paused)
        failures += more
        failures += run_terminal(octave, module_dir, args.delay, args.max_stop, call)
        # Few bins over a long signal: the recursion itself must stop part-way.
        for long_call in args.long_call:
            print(f"long call {long_call}:")
            failures += run_terminal(octave, module_dir, args.long_delay, args.long_max_stop,
                                     long_call.replace(",", " "))
        os.chdir(HERE)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

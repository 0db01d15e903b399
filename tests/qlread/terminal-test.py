#!/usr/bin/env python3
"""qlread on a pseudo-terminal. The prompt: a word looked up, Tab completing one headword and
listing several, Ctrl-C dropping the line, Ctrl-D leaving with status 0, and the history kept
under XDG_STATE_HOME for the next run (Up brings the last word back). The pager and colour:
output to a terminal goes through $PAGER, coloured, unless --no-pager or NO_COLOR; output into a
pipe never does.

Usage: terminal-test.py QLREAD QLGEN examples/animals.txt
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

QLREAD, QLGEN, SOURCE = sys.argv[1:4]
folder = tempfile.mkdtemp()
DICTIONARY = os.path.join(folder, "animals.txt.dql")
shutil.copy(SOURCE, os.path.join(folder, "animals.txt"))
subprocess.run([QLGEN, os.path.join(folder, "animals.txt")], check=True, stdout=subprocess.DEVNULL)
failures = []


def check(condition, what, output):
    if not condition:
        failures.append(f"{what}; the terminal showed:\n{output!r}")


class Terminal:
    """qlread on a pseudo-terminal; `send` types keys and returns what showed up after them."""

    def __init__(self, environment, words=(), ending=b"qlread> "):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(QLREAD, [QLREAD, DICTIONARY, *words], environment)
        self.shown = self.wait_for(ending)

    def wait_for(self, ending, seconds=10):
        seen = b""
        deadline = time.monotonic() + seconds
        while not seen.endswith(ending) and time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    piece = os.read(self.fd, 4096)
                except OSError:
                    break
                if not piece:
                    break
                seen += piece
        return seen.decode(errors="replace")

    def send(self, keys, ending=b"qlread> "):
        os.write(self.fd, keys)
        return self.wait_for(ending)

    def leave(self):
        os.write(self.fd, b"\x04")
        self.wait_for(b"\n", 5)
        for _ in range(100):
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None


with tempfile.TemporaryDirectory() as state:
    environment = dict(os.environ, XDG_STATE_HOME=state, TERM="xterm", HOME=state)
    environment.pop("NO_COLOR", None)
    first = Terminal(environment)
    check("Animals of the Farm" in first.shown, "no greeting naming the dictionary", first.shown)
    shown = first.send(b"duck\r")
    check("A waterbird with a broad blunt bill." in shown, "duck was not looked up", shown)
    # One headword starts with "hor" (ignoring case): Tab puts it in whole.
    shown = first.send(b"hor\t", b"Horse")
    shown += first.send(b"\r")
    check("A large hoofed animal" in shown, "Tab did not complete hor to Horse", shown)
    # Two start with "d": Tab lists them and leaves the line as it was.
    shown = first.send(b"d\t", b"qlread> d")
    check("dog" in shown and "duck" in shown, "Tab did not list dog and duck", shown)
    # Ctrl-C drops the line: what follows is a word of its own.
    first.send(b"\x03")
    shown = first.send(b"goose\r")
    check("goose" in shown and "not found" not in shown, "Ctrl-C did not drop the line", shown)
    status = first.leave()
    check(status == 0, f"Ctrl-D did not leave with status 0 (status {status})", "")
    history = os.path.join(state, "quillory", "history")
    check(os.path.exists(history), "no history under XDG_STATE_HOME/quillory", "")
    if os.path.exists(history):
        text = open(history, encoding="utf-8", errors="replace").read()
        check("goose" in text and "duck" in text and "dgoose" not in text,
              "the history does not hold the words as answered", text)

    second = Terminal(environment)
    shown = second.send(b"\x1b[A\r")
    check("long neck" in shown and "hoofed" not in shown, "Up did not bring back the last word", shown)
    second.leave()

    # One-shot answers: through the pager, coloured, on a terminal.
    pager = dict(environment, PAGER="sed s/^/paged:/")
    for words, paged, coloured, why in [
        (["duck"], True, True, "a lookup on a terminal"),
        (["--no-pager", "duck"], False, True, "--no-pager"),
        (["--color=never", "duck"], True, False, "--color=never"),
    ]:
        run = Terminal(pager, words, b"quickly.\r\n")
        status = run.leave()
        check(("paged:" in run.shown) == paged, f"{why}: paged is not {paged}", run.shown)
        check(("\x1b[1mduck" in run.shown) == coloured, f"{why}: colour is not {coloured}",
              run.shown)
    quiet = Terminal(dict(pager, NO_COLOR="1"), ["duck"], b"quickly.\r\n")
    quiet.leave()
    check("\x1b[" not in quiet.shown, "NO_COLOR did not turn colour off", quiet.shown)
    piped = subprocess.run([QLREAD, DICTIONARY, "duck"], env=pager, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
    check(piped.stdout.startswith("duck\n  A waterbird"), "output into a pipe was paged or coloured",
          piped.stdout)

shutil.rmtree(folder)
for failure in failures:
    print("FAILED " + failure)
sys.exit(1 if failures else 0)

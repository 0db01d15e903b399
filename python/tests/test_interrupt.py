"""Ctrl-C during a long call: the call is stopped and KeyboardInterrupt (or what the SIGINT
handler raised) comes within a fraction of the call's uninterrupted time, not when the call
would have returned; the dictionary answers as before afterwards, and close() from another
thread meanwhile stays safe. Each run is a child process: its signals are its own."""

import pathlib
import random
import signal
import subprocess
import sys
import time

import pytest

from conftest import qlgen, write_source

ENTRIES = 8_000
LETTERS = "абвгдежзиклмнопрстуфхцчшщэюя"
WORDS = ["дом", "кот", "река", "Лес", "ПОЛЕ", "небо", "Ночь", "день"]

# The long calls: a search of every definition ignoring case (Cyrillic folded entry by entry)
# and a pattern costly per byte of headword, each finding a few, answered as comparable lists.
CALLS = {
    "search": "[hit.index for hit in d.search('дом ЗВЕРЬ', ignore_case=True)]",
    "re": "d.match('(а|б|в).{30}(г|д)ж.{0,3}[0-9]+$', 're')",
}

# The child: times the call uninterrupted, says so, then runs it again once told to go; the
# parent sends SIGINT meanwhile. It prints how long the interrupted call took, what it raised,
# and whether the dictionary then answers the call as before. SCENARIO, in the child:
#   plain      the default handler (KeyboardInterrupt)
#   handler    a handler of its own raising TimeoutError, which is what the call must raise
#   quiet      a handler that raises nothing: the call goes on and ends whole
#   close      another thread calls close() while the call runs (it must wait for it); with
#              quiet as well (close+quiet), the call ends whole before close() does
CHILD = """
import signal, sys, threading, time, quillory
scenario = sys.argv[2]
d = quillory.open(sys.argv[1])
run = lambda: CALL
d.match('^а', 're')  # the headword table, made once, outside the times
start = time.perf_counter()
whole = run()
print(time.perf_counter() - start, flush=True)
assert whole, 'the call finds nothing to compare'
handled = []
if scenario == 'handler':
    def handler(number, frame):
        raise TimeoutError('from the handler')
    signal.signal(signal.SIGINT, handler)
if 'quiet' in scenario:
    signal.signal(signal.SIGINT, lambda number, frame: handled.append(time.perf_counter()))
closer = threading.Thread(target=lambda: (time.sleep(0.02), d.close()))
sys.stdin.readline()
print('go', flush=True)
start = time.perf_counter()
if 'close' in scenario:
    closer.start()
try:
    answer = run()
    raised = 'nothing'
except BaseException as error:
    answer = None
    raised = type(error).__name__
took = time.perf_counter() - start
if 'close' in scenario:
    closer.join()
    try:
        run()
        after = 'answered after close'
    except ValueError:
        after = 'refused'
else:
    after = 'same' if run() == whole else 'differs'
if 'quiet' in scenario:
    after += ' ' + ('whole' if answer == whole else 'cut') + ' handled %.3f' % (handled[0] - start)
print(took, raised, after, flush=True)
"""


@pytest.fixture(scope="module")
def cyrillic(tmp_path_factory: pytest.TempPathFactory) -> pathlib.Path:
    rng = random.Random(5)
    source = tmp_path_factory.mktemp("cyrillic") / "cyrillic.txt"
    entries = []
    for i in range(ENTRIES):
        headword = "".join(rng.choice(LETTERS) for _ in range(200)) + f"{i:05d}"
        definition = " ".join(rng.choice(WORDS) for _ in range(300))
        if i % 500 == 0:
            definition += " дом зверь"  # what the search finds
        entries.append((headword.encode(), definition.encode()))
    write_source(source, entries, b"Cyrillic", b"Long headwords and definitions")
    subprocess.run([qlgen(), str(source)], check=True, capture_output=True)
    return source.with_name("cyrillic.txt.dql")


def interrupted_run(path: pathlib.Path, call: str, scenario: str) -> tuple[float, list[str]]:
    """The uninterrupted time of call in a child, and the child's last line: the time of the
    run SIGINT came into, what it raised, what the dictionary answered after it."""
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD.replace("CALL", CALLS[call]), str(path), scenario],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    assert child.stdin and child.stdout
    try:
        uninterrupted = float(child.stdout.readline() or "nan")
        child.stdin.write("go\n")
        child.stdin.flush()
        assert child.stdout.readline() == "go\n"
        # Well into the call, and well before its end.
        time.sleep(uninterrupted / 10)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, err
    return uninterrupted, out.split()


@pytest.mark.parametrize("call", sorted(CALLS))
def test_ctrl_c_stops_a_long_call_and_the_dictionary_answers_after(
    cyrillic: pathlib.Path, call: str
) -> None:
    uninterrupted, (took, raised, after) = interrupted_run(cyrillic, call, "plain")
    assert uninterrupted > 0.2, f"the call takes {uninterrupted:.3f} s: too short to tell"
    assert raised == "KeyboardInterrupt"
    # Raised as it came, not as the call would have returned: about a tenth of the call, plus
    # a look at the signals every 50 ms.
    assert float(took) < 0.4 * uninterrupted, f"{took} s of {uninterrupted:.3f} s"
    assert after == "same"


def test_the_handler_s_own_exception_is_raised(cyrillic: pathlib.Path) -> None:
    uninterrupted, (took, raised, after) = interrupted_run(cyrillic, "search", "handler")
    assert raised == "TimeoutError"
    assert float(took) < 0.4 * uninterrupted, f"{took} s of {uninterrupted:.3f} s"
    assert after == "same"


def test_a_handler_that_raises_nothing_runs_at_once_and_the_call_goes_on(
    cyrillic: pathlib.Path,
) -> None:
    uninterrupted, (took, raised, *after) = interrupted_run(cyrillic, "search", "quiet")
    assert raised == "nothing"
    assert after[:2] == ["same", "whole"]
    assert float(after[3]) < 0.4 * uninterrupted, f"handled at {after[3]} of {uninterrupted:.3f} s"


def test_close_from_another_thread_waits_and_ctrl_c_still_stops_the_call(
    cyrillic: pathlib.Path,
) -> None:
    uninterrupted, (took, raised, *after) = interrupted_run(cyrillic, "search", "close")
    assert raised == "KeyboardInterrupt"
    assert float(took) < 0.4 * uninterrupted, f"{took} s of {uninterrupted:.3f} s"
    assert after == ["refused"]


def test_close_from_another_thread_waits_for_a_call_that_goes_on(cyrillic: pathlib.Path) -> None:
    uninterrupted, (took, raised, *after) = interrupted_run(cyrillic, "search", "close+quiet")
    assert raised == "nothing"
    assert after[:2] == ["refused", "whole"]

"""Hostile inputs: a path that would end early, entries of many megabytes iterated, a word of
megabytes looked up. Memory is bounded in a child whose address space may grow a little only."""

import os
import pathlib
import subprocess
import sys

import pytest

import quillory
from conftest import Compile


def test_a_path_with_a_null_byte_is_a_value_error(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("cat", "A small feline.")])
    given: list[str | bytes | pathlib.Path] = [
        str(path) + "\0/../x",
        os.fsencode(path) + b"\0",
        pathlib.Path(str(path) + "\0"),
    ]
    for one in given:
        with pytest.raises(ValueError, match="null byte"):
            quillory.open(one)


def run_bounded(code: str, headroom: int, before: str = "") -> subprocess.CompletedProcess[str]:
    """Runs code in a child Python whose address space may grow by headroom bytes past what it
    holds once quillory is imported and the code before has run."""
    prelude = (
        "import resource, quillory, sys\n"
        f"{before}\n"
        "size = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
        f"resource.setrlimit(resource.RLIMIT_AS, (size + {headroom}, size + {headroom}))\n"
    )
    return subprocess.run(
        [sys.executable, "-c", prelude + code],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
        timeout=60,
    )


def test_entries_hold_a_few_long_entries_at_a_time(compile_dictionary: Compile) -> None:
    definition = "x" * (1 << 20)
    path = compile_dictionary([(f"word{i:03}", definition) for i in range(120)])
    child = run_bounded(
        f"d = quillory.open({str(path)!r})\n"
        "items = iter(d.entries())\n"
        "headword, text = next(items)\n"
        "assert headword == 'word000' and len(text) == 1 << 20\n"
        "print(sum(1 for _ in items) + 1)\n",
        48 << 20,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == "120"


def test_headwords_hold_a_few_long_headwords_at_a_time(compile_dictionary: Compile) -> None:
    tail = "y" * 60_000
    path = compile_dictionary([(f"word{i:03}{tail}", "A long one.") for i in range(300)])
    child = run_bounded(
        f"d = quillory.open({str(path)!r})\n"
        "words = iter(d)\n"
        "assert next(words).startswith('word000')\n"
        "print(sum(1 for _ in words) + 1, len(d), sum(1 for _ in d.keys()))\n",
        8 << 20,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["300", "300", "300"]


def test_a_huge_word_is_looked_up_within_a_bound(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("cat", "A small feline."), ("a" * 100, "Many a.")])
    child = run_bounded(
        f"d = quillory.open({str(path)!r})\n"
        "found = d.lookup('a' * 2_000_000)\n"
        "print(found.kind, len(found.suggestions))\n",
        32 << 20,
        # A call handed to a thread of its own first: the thread's stack and malloc arena,
        # reserved once per process (72 MiB of address space, little of it touched), stay out.
        before=f"quillory.open({str(path)!r}).search('x')",
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["suggested", "0"]

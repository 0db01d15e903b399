"""Fixtures: dictionaries compiled by the qlgen of this build (QUILLORY_BIN_DIR) from sources
written by the tests, so every file is what the tools make."""

import os
import pathlib
import subprocess
from typing import Callable, Sequence

import pytest

Source = Sequence[tuple[bytes, bytes]]
Compile = Callable[..., pathlib.Path]


def missing(what: str) -> None:
    """Ends a test whose prerequisite is missing: skipped, or failed under CI=true, so that a
    missing install step cannot pass unseen (as tests/support/Prerequisite.h decides)."""
    if os.environ.get("CI") == "true":
        pytest.fail(f"missing under CI=true: {what}")
    pytest.skip(what)


def qlgen() -> str:
    folder = os.environ.get("QUILLORY_BIN_DIR")
    if not folder:
        missing("QUILLORY_BIN_DIR is not set (ctest sets it)")
    assert folder
    return os.path.join(folder, "qlgen")


def write_source(path: pathlib.Path, entries: Source, title: bytes, description: bytes) -> None:
    lines = [title, description]
    for headword, definition in entries:
        lines += [headword, definition]
    path.write_bytes(b"\n".join(lines) + b"\n")


@pytest.fixture
def compile_dictionary(tmp_path: pathlib.Path) -> Compile:
    """compile_dictionary(entries, title=..., options=[...]) -> path of the .dql; entries are
    (headword, definition) pairs of str (written as UTF-8) or bytes."""
    counter = iter(range(1_000_000))

    def compile(
        entries: Sequence[tuple[str | bytes, str | bytes]],
        title: str | bytes = "Test words",
        description: str | bytes = "For the module's tests",
        options: Sequence[str] = (),
        encoding: str = "utf-8",
    ) -> pathlib.Path:
        def raw(text: str | bytes) -> bytes:
            return text.encode(encoding) if isinstance(text, str) else text

        source = tmp_path / f"source{next(counter)}.txt"
        write_source(source, [(raw(h), raw(d)) for h, d in entries], raw(title), raw(description))
        subprocess.run([qlgen(), str(source), *options], check=True, capture_output=True)
        return source.with_name(source.name + ".dql")

    return compile


ANIMALS = [
    ("duck", "a water bird\\nthat quacks"),
    ("bank", "the side of a river"),
    ("bank", "a place for money"),
    ("Mädchen", "a girl"),
    ("cat", "a small animal that meows"),
    ("dog", "a loyal animal"),
    ("ducking", "a dip in water"),
    ("Zebra", "a striped horse"),
]


@pytest.fixture
def animals(compile_dictionary: Compile) -> pathlib.Path:
    return compile_dictionary(ANIMALS, title="Animals", description="Some animals")


def model_entries(
    entries: Sequence[tuple[str, str]], ignore_case: bool = False
) -> list[tuple[str, str]]:
    """The entries qlgen stores for a source without headwords ending in spaces: the n-th
    repetition of a headword gets n spaces appended (in source order), and all are sorted by
    their UTF-8 bytes (A-Z folded when ignoring case)."""
    seen: dict[str, int] = {}
    stored = []
    for headword, definition in entries:
        key = headword.lower() if ignore_case else headword
        copies = seen.get(key, 0)
        seen[key] = copies + 1
        stored.append((headword + " " * copies, definition))

    def order(entry: tuple[str, str]) -> bytes:
        raw = entry[0].encode()
        return bytes(b + 32 if 65 <= b <= 90 else b for b in raw) if ignore_case else raw

    return sorted(stored, key=order)

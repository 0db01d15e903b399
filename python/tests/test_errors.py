"""Errors: the system's as OSError subclasses with their errno, a file that is not a sound
dictionary as quillory.Error's subclasses, each with the byte position of the fault."""

import errno
import os
import pathlib
from typing import Callable

import pytest

import quillory
from conftest import ANIMALS, Compile


def test_the_hierarchy() -> None:
    for kind in (quillory.NotADictionary, quillory.Truncated, quillory.Damaged, quillory.DamagedEntry):
        assert issubclass(kind, quillory.Error) and kind.__module__ == "quillory"
    assert issubclass(quillory.Error, Exception) and not issubclass(quillory.Error, OSError)
    assert issubclass(quillory.InvalidText, ValueError)


def test_a_missing_file_is_file_not_found(tmp_path: pathlib.Path) -> None:
    missing = tmp_path / "missing.dql"
    with pytest.raises(FileNotFoundError) as raised:
        quillory.open(missing)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == str(missing)
    assert raised.value.position == 0  # type: ignore[attr-defined]


def test_a_folder_is_a_directory_error(tmp_path: pathlib.Path) -> None:
    with pytest.raises(IsADirectoryError) as raised:
        quillory.open(tmp_path)
    assert raised.value.errno == errno.EISDIR


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_file_is_permission_error(animals: pathlib.Path) -> None:
    animals.chmod(0)
    with pytest.raises(PermissionError):
        quillory.open(animals)


def test_bytes_of_another_kind_are_not_a_dictionary(tmp_path: pathlib.Path) -> None:
    path = tmp_path / "notes.txt"
    path.write_bytes(b"Just some notes, not a dictionary at all.\n")
    with pytest.raises(quillory.NotADictionary) as raised:
        quillory.open(path)
    assert str(path) in str(raised.value)
    assert raised.value.position == 0


def test_a_file_cut_short_is_truncated_at_its_end(animals: pathlib.Path) -> None:
    whole = animals.read_bytes()
    for kept in (20, 40, len(whole) // 3):
        animals.write_bytes(whole[:kept])
        with pytest.raises(quillory.Truncated) as raised:
            quillory.open(animals)
        assert raised.value.position <= kept
        assert f"at byte {raised.value.position}" in str(raised.value)


def test_damage_in_the_header_is_damaged_at_its_byte(animals: pathlib.Path) -> None:
    whole = bytearray(animals.read_bytes())
    # The flags word follows the magic and format tag; an unknown bit is damage there.
    with quillory.open(animals) as d:
        flags_at = whole.index(d.info.entry_count.to_bytes(4, "big")) - 4
    whole[flags_at] |= 0x80
    animals.write_bytes(bytes(whole))
    with pytest.raises(quillory.Damaged) as raised:
        quillory.open(animals)
    assert raised.value.position == flags_at


def test_a_damaged_entry_is_reported_by_the_call_that_meets_it(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("alpha", "x" * 3000), ("omega", "last")])
    whole = bytearray(path.read_bytes())
    # The file ends with the entries: wreck the end of the last one (its 0xFF end and fill).
    for at in range(len(whole) - 2, len(whole)):
        whole[at] ^= 0xFF
    path.write_bytes(bytes(whole))
    with quillory.open(path) as d:
        assert d["alpha"] == ["x" * 3000]  # the sound entry still reads
        with pytest.raises(quillory.DamagedEntry) as raised:
            d["omega"]
        assert len(whole) - 8 <= raised.value.position <= len(whole)
        with pytest.raises(quillory.DamagedEntry):
            d.verify()
        with pytest.raises(quillory.DamagedEntry):
            list(d.entries())


def test_a_query_that_cannot_be_gbk_is_invalid_text(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("中文", "汉语")], options=["-gbk"], encoding="gbk")
    with quillory.open(path, encoding=None) as d:
        with pytest.raises(quillory.InvalidText):
            d.lookup(b"\x81")  # a lead byte with no second byte


def test_calls_after_close_are_value_errors(animals: pathlib.Path) -> None:
    d = quillory.open(animals)
    iterator = iter(d)
    d.close()
    d.close()  # twice is fine
    assert d.closed and "closed" in repr(d)
    calls: list[Callable[[], object]] = [
        lambda: d["duck"],
        lambda: list(d.entries()),
        lambda: d.lookup("duck"),
        d.verify,
        lambda: next(iterator),
        lambda: "duck" in d,
    ]
    for call in calls:
        with pytest.raises(ValueError, match="closed"):
            call()

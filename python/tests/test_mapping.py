"""The mapping reads: d[word], get, in, len, iteration, items, entry, info, verify, and the text
they hand over (str through a codec and error handler, or the stored bytes)."""

import pathlib
from typing import Literal

import pytest

import quillory
from conftest import ANIMALS, Compile, model_entries


def test_reads_answer_as_the_model_of_the_stored_entries(animals: pathlib.Path) -> None:
    stored = model_entries(ANIMALS)
    with quillory.open(animals) as d:
        assert len(d) == len(stored) == d.info.entry_count
        assert [d.entry(i) for i in range(len(d))] == stored
        assert list(d.items()) == stored
        # Iteration gives each headword once: a homograph's copies stand in d[word].
        headwords = [h for h, _ in stored if not h.endswith(" ")]
        assert list(d) == headwords
        for headword in headwords:
            definitions = [dfn for h, dfn in stored if h.rstrip(" ") == headword]
            assert d[headword] == definitions
            assert d.get(headword) == definitions
            assert headword in d
        assert d["bank"] == ["the side of a river", "a place for money"]


@pytest.mark.parametrize("word", ["", "ducks", "duc", "DUCK", "mädchen", "bank  ", "zebra"])
def test_a_word_without_entries_is_missing_everywhere(animals: pathlib.Path, word: str) -> None:
    with quillory.open(animals) as d:
        with pytest.raises(KeyError):
            d[word]
        assert word not in d
        assert d.get(word) is None
        assert d.get(word, ["fallback"]) == ["fallback"]


def test_entry_takes_negative_indexes_and_refuses_past_either_end(animals: pathlib.Path) -> None:
    stored = model_entries(ANIMALS)
    with quillory.open(animals) as d:
        n = len(d)
        for i in range(-n, n):
            assert d.entry(i) == stored[i]
        for outside in (n, n + 1, -n - 1, 2**40, -(2**40)):
            with pytest.raises(IndexError):
                d.entry(outside)


@pytest.mark.parametrize("prefix", ["", "d", "duck", "ducki", "b", "bank ", "M", "Mä", "x", "~"])
def test_items_of_a_prefix_are_the_models_entries_that_start_with_it(
    animals: pathlib.Path, prefix: str
) -> None:
    expected = [e for e in model_entries(ANIMALS) if e[0].startswith(prefix)]
    with quillory.open(animals) as d:
        assert list(d.items(prefix)) == expected


def test_ignore_case_dictionary_orders_and_finds_with_a_z_folded(compile_dictionary: Compile) -> None:
    entries = [("Apple", "1"), ("apple", "2"), ("BANANA", "3"), ("cherry", "4")]
    path = compile_dictionary(entries, options=["-i"])
    with quillory.open(path) as d:
        assert d.info.ordering == "ignore-case"
        assert list(d.items()) == model_entries(entries, ignore_case=True)
        assert d["APPLE"] == ["1", "2"]
        assert d["banana"] == ["3"]
        assert list(d) == ["Apple", "BANANA", "cherry"]


def test_info_holds_the_header(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        info = d.info
        assert (info.title, info.description) == ("Animals", "Some animals")
        assert (info.flags, info.ordering, info.encoding) == (0, "bytes", "utf-8")
        assert info.entry_count == len(model_entries(ANIMALS))
        assert info.file_size == animals.stat().st_size
        assert "Animals" in repr(info)


def test_verify_counts_every_entry(animals: pathlib.Path) -> None:
    stored = model_entries(ANIMALS)
    with quillory.open(animals) as d:
        summary = d.verify()
        assert summary.entry_count == len(stored)
        assert summary.decoded_bytes == sum(len(h.encode()) + len(v.encode()) + 2 for h, v in stored)
        assert summary.entry_data_bytes < animals.stat().st_size


@pytest.mark.parametrize("access", ["auto", "map", "pread"])
def test_every_access_reads_alike(
    animals: pathlib.Path, access: Literal["auto", "map", "pread"]
) -> None:
    with quillory.open(animals, access=access) as d:
        assert list(d.items()) == model_entries(ANIMALS)


def test_bytes_mode_hands_over_the_stored_bytes(animals: pathlib.Path) -> None:
    with quillory.open(str(animals), encoding=None) as d:
        assert d.info.title == b"Animals"
        assert d["Mädchen".encode()] == [b"a girl"]
        assert d.entry(3)[0] == b"bank "
        assert next(iter(d)) == "Mädchen".encode()
        with pytest.raises(TypeError):
            d["duck"]  # type: ignore[index]
    with quillory.open(animals) as d:
        with pytest.raises(TypeError):
            d[b"duck"]  # type: ignore[index]


def test_the_error_handler_decides_what_undecodable_bytes_become(
    compile_dictionary: Compile,
) -> None:
    path = compile_dictionary([(b"caf\xe9", b"coffee \xe9"), (b"tea", b"tea")])
    with quillory.open(path) as d:
        with pytest.raises(UnicodeDecodeError):
            list(d)
        assert d["tea"] == ["tea"]
    with quillory.open(path, errors="replace") as d:
        assert list(d) == ["caf\ufffd", "tea"]
    with quillory.open(path, errors="surrogateescape") as d:
        headword = next(iter(d))
        assert headword == "caf\udce9"
        # The round trip: a headword read back is a key that finds its entry.
        assert d[headword] == ["coffee \udce9"]
    with pytest.raises(LookupError):
        quillory.open(path, errors="no-such-handler")


def test_a_gbk_dictionary_reads_as_str_and_as_its_bytes(compile_dictionary: Compile) -> None:
    entries = [("中文", "汉语\\n文字"), ("字典", "词典")]
    path = compile_dictionary(entries, title="词典", options=["-gbk"], encoding="gbk")
    with quillory.open(path) as d:
        assert d.info.encoding == "gbk"
        assert d.info.title == "词典"
        assert d["中文"] == ["汉语\\n文字"]
        assert sorted(d) == sorted(h for h, _ in entries)
        assert d.render(d["中文"][0]) == "汉语\n文字"
    with quillory.open(path, encoding=None) as d:
        assert d["中文".encode("gbk")] == ["汉语\\n文字".encode("gbk")]
        assert d.render("汉语\\n".encode("gbk")) == "汉语\n".encode("gbk")


def test_open_refuses_unknown_choices(animals: pathlib.Path) -> None:
    with pytest.raises(ValueError):
        quillory.open(animals, encoding="latin-1")
    with pytest.raises(ValueError):
        quillory.open(animals, access="mmap")  # type: ignore[call-overload]


def test_an_empty_dictionary_has_no_entries(tmp_path: pathlib.Path) -> None:
    path = tmp_path / "empty.dql"
    path.write_bytes(b"")
    with quillory.open(path) as d:
        assert len(d) == 0
        assert list(d) == [] and list(d.items()) == []
        assert "a" not in d
        assert d.verify().entry_count == 0
        with pytest.raises(IndexError):
            d.entry(-1)

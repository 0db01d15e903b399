"""The mapping reads: d[word], get, in, len, iteration, keys, values, items, entries, entry,
info, verify, and the text they hand over (rendered str through a codec and error handler, or
the stored form, or the stored bytes)."""

import collections.abc
import inspect
import pathlib
import subprocess
import sys
from typing import Literal

import pytest

import quillory
from conftest import ANIMALS, Compile, model_entries


def rendered(stored: str) -> str:
    """The model of the escapes: \\n a line break, \\t a tab, \\\\ one backslash."""
    out, i = [], 0
    while i < len(stored):
        pair = stored[i : i + 2]
        if pair in ("\\n", "\\t", "\\\\"):
            out.append({"\\n": "\n", "\\t": "\t", "\\\\": "\\"}[pair])
            i += 2
        else:
            out.append(stored[i])
            i += 1
    return "".join(out)


def test_reads_answer_as_the_model_of_the_stored_entries(animals: pathlib.Path) -> None:
    stored = model_entries(ANIMALS)
    with quillory.open(animals) as d:
        assert d.info.entry_count == len(stored)
        assert [d.entry(i, raw=True) for i in range(len(stored))] == stored
        assert [d.entry(i) for i in range(len(stored))] == [(h, rendered(v)) for h, v in stored]
        assert list(d.entries(raw=True)) == stored
        # Iteration gives each headword once: a homograph's copies stand in d[word].
        headwords = [h for h, _ in stored if not h.endswith(" ")]
        assert list(d) == headwords
        assert len(d) == len(headwords)
        for headword in headwords:
            definitions = [dfn for h, dfn in stored if h.rstrip(" ") == headword]
            assert d[headword] == [rendered(dfn) for dfn in definitions]
            assert d.get(headword) == d[headword]
            assert d.get(headword, raw=True) == definitions
            assert headword in d
        assert d["bank"] == ["the side of a river", "a place for money"]
        # The text people read, the stored form one argument away.
        assert d["duck"] == ["a water bird\nthat quacks"]
        assert d.get("duck", raw=True) == ["a water bird\\nthat quacks"]
        assert d.lookup("DUCK").hits[0].definitions == ["a water bird\nthat quacks"]
        assert d.lookup("duck", raw=True).hits[0].definitions == ["a water bird\\nthat quacks"]


def test_a_dictionary_is_a_mapping(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        assert isinstance(d, collections.abc.Mapping)
        model = {h: d[h] for h in d}
        assert dict(d) == model
        assert list(d.keys()) == list(model) and "cat" in d.keys()
        assert list(d.values()) == list(model.values())
        assert list(d.items()) == list(model.items())
        assert ("bank", ["the side of a river", "a place for money"]) in d.items()
        assert len(d.keys()) == len(model)


def test_open_and_render_have_signatures_and_strategies_are_typed() -> None:
    parameters = inspect.signature(quillory.open).parameters
    assert list(parameters) == ["path", "encoding", "errors", "access", "languages"]
    assert parameters["access"].default == "auto"
    assert parameters["languages"].default is None
    assert parameters["encoding"].kind is inspect.Parameter.KEYWORD_ONLY
    assert list(inspect.signature(quillory.render).parameters) == ["text"]
    # The stubs make a strategy that is not one a type error.
    program = "import quillory\nquillory.open('d.dql').match('x', strategy={})\n"
    for strategy, fails in (("'bogus'", True), ("'soundex'", False)):
        checked = subprocess.run(
            [sys.executable, "-m", "mypy", "--no-incremental", "-c", program.format(strategy)],
            capture_output=True, text=True)
        assert (checked.returncode != 0) == fails, checked.stdout
        if fails:
            assert "strategy" in checked.stdout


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
        n = d.info.entry_count
        for i in range(-n, n):
            assert d.entry(i, raw=True) == stored[i]
        for outside in (n, n + 1, -n - 1, 2**40, -(2**40)):
            with pytest.raises(IndexError):
                d.entry(outside)


@pytest.mark.parametrize("prefix", ["", "d", "duck", "ducki", "b", "bank ", "M", "Mä", "x", "~"])
def test_items_of_a_prefix_are_the_models_entries_that_start_with_it(
    animals: pathlib.Path, prefix: str
) -> None:
    expected = [e for e in model_entries(ANIMALS) if e[0].startswith(prefix)]
    with quillory.open(animals) as d:
        assert list(d.entries(prefix, raw=True)) == expected


def test_ignore_case_dictionary_orders_and_finds_with_a_z_folded(compile_dictionary: Compile) -> None:
    entries = [("Apple", "1"), ("apple", "2"), ("BANANA", "3"), ("cherry", "4")]
    path = compile_dictionary(entries, options=["-i"])
    with quillory.open(path) as d:
        assert d.info.ordering == "ignore-case"
        assert list(d.entries()) == model_entries(entries, ignore_case=True)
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
        assert list(d.entries(raw=True)) == model_entries(ANIMALS)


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
        assert d["中文"] == ["汉语\n文字"]
        assert d.get("中文", raw=True) == ["汉语\\n文字"]
        assert sorted(d) == sorted(h for h, _ in entries)
        assert d.render(d.get("中文", [""], raw=True)[0]) == "汉语\n文字"
    with quillory.open(path, encoding=None) as d:
        assert d["中文".encode("gbk")] == ["汉语\n文字".encode("gbk")]
        assert d.get("中文".encode("gbk"), raw=True) == ["汉语\\n文字".encode("gbk")]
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
        assert list(d) == [] and list(d.items()) == [] and list(d.entries()) == []
        assert "a" not in d
        assert d.verify().entry_count == 0
        with pytest.raises(IndexError):
            d.entry(-1)

"""The search library through the module: the lookup fallback chain, suggestions, strategies,
prefixes, definition search and rendering."""

import os
import pathlib
from typing import Literal

import pytest

import quillory
from conftest import ANIMALS, Compile, missing, model_entries

Strategy = Literal["exact", "prefix", "substring", "suffix", "word", "lev", "soundex", "re", "regexp"]


@pytest.mark.parametrize(
    "word, kind, headwords",
    [
        ("duck", "exact", ["duck"]),
        ("  duck\t", "trimmed", ["duck"]),
        ("DUCK", "case", ["duck"]),
        ("MÄDCHEN", "case", ["Mädchen"]),
        ("madchen", "accents", ["Mädchen"]),
        ("zebra", "case", ["Zebra"]),
    ],
)
def test_lookup_says_how_it_matched(
    animals: pathlib.Path, word: str, kind: str, headwords: list[str]
) -> None:
    with quillory.open(animals) as d:
        answer = d.lookup(word)
        assert answer.kind == kind
        assert bool(answer)
        assert [hit.headword for hit in answer.hits] == headwords
        for hit in answer.hits:
            assert hit.definitions == d[hit.headword]
            assert d.entry(hit.index)[0] == hit.headword
        assert answer.suggestions == []


def test_lookup_of_a_homograph_holds_every_definition(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        (hit,) = d.lookup("Bank").hits
        assert hit.definitions == ["the side of a river", "a place for money"]


def test_every_case_form_joins_the_typed_one_unless_exact(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("Light", "bright"), ("light", "not heavy"), ("LIGHT", "a sign")])
    with quillory.open(path) as d:
        answer = d.lookup("light")
        assert answer.kind == "exact"
        assert [(hit.headword, hit.kind) for hit in answer.hits] == [
            ("light", "exact"),
            ("LIGHT", "case"),
            ("Light", "case"),
        ]
        (only,) = d.lookup("light", exact=True).hits
        assert (only.headword, only.definitions) == ("light", ["not heavy"])
        assert [h.headword for h in d.lookup("LiGhT", exact=True).hits] == ["LIGHT", "Light", "light"]


def have_english() -> bool:
    return os.path.exists("/usr/share/hunspell/en_US.dic") and os.path.exists(
        "/usr/share/wordnet/noun.exc"
    )


def test_an_inflected_form_finds_its_base(compile_dictionary: Compile) -> None:
    if not have_english():
        missing("hunspell-en-us or wordnet-base")
    path = compile_dictionary([("mouse", "a small rodent"), ("study", "to learn")])
    with quillory.open(path, languages=["en_US"]) as d:
        for word, base in [("mice", "mouse"), ("studies", "study"), ("Mice", "mouse")]:
            answer = d.lookup(word)
            assert answer.kind == "inflected"
            assert [(h.headword, h.kind) for h in answer.hits] == [(base, "inflected")]
    with quillory.open(path, languages=[]) as d:
        assert d.lookup("mice").kind == "suggested"
    with pytest.raises(ValueError, match="xx_NOPE"):
        quillory.open(path, languages=["xx_NOPE"])


def test_a_miss_is_answered_with_suggestions(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        answer = d.lookup("duk")
        assert answer.kind == "suggested" and not answer and answer.hits == []
        assert [s.headword for s in answer.suggestions] == ["duck"]
        assert answer.suggestions[0].distance == 1
        assert [s.headword for s in d.suggest("dack", limit=5)] == ["duck"]
        assert d.suggest("xyzzy") == []
        assert len(d.lookup("cst", limit=1).suggestions) <= 1


def folded(text: str) -> str:
    """Case folded, a-umlaut without its mark: all the animals' folding needs."""
    return text.casefold().replace("ä", "a")


@pytest.mark.parametrize(
    "strategy, pattern, keep",
    [
        ("exact", "duck", lambda h, p: h == p),
        ("prefix", "DU", lambda h, p: folded(h).startswith(folded(p))),
        ("substring", "an", lambda h, p: folded(p) in folded(h)),
        ("suffix", "k", lambda h, p: folded(h).endswith(folded(p))),
        ("re", "^[cd].g?", lambda h, p: h[0] in "cd"),
        ("lev", "dok", lambda h, p: h == "dog"),
    ],
)
def test_match_finds_what_the_strategy_says(animals: pathlib.Path, strategy: Strategy, pattern: str, keep) -> None:  # type: ignore[no-untyped-def]
    headwords = [h for h, _ in model_entries(ANIMALS) if not h.endswith(" ")]
    with quillory.open(animals) as d:
        expected = [h for h in headwords if keep(h, pattern)]
        assert d.match(pattern, strategy=strategy) == expected
        assert d.match(pattern, strategy=strategy, limit=1) == expected[:1]


def test_prefix_ignores_case_and_accents(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        assert d.prefix("DUC") == ["duck", "ducking"]
        assert d.prefix("ma") == ["Mädchen"]
        assert d.prefix("duc", limit=1) == ["duck"]
        assert d.prefix("q") == []
        with pytest.raises(ValueError):
            d.prefix("d", limit=0)


def test_prefix_lists_of_any_length_come_whole(compile_dictionary: Compile) -> None:
    # A list of up to a thousand is found on the calling thread, a longer one found again on a
    # thread of its own: each length about that edge, by limit and by the dictionary.
    words = [f"w{i:05d}" for i in range(2500)]
    with quillory.open(compile_dictionary([(w, "x") for w in words])) as d:
        assert d.prefix("w") == words
        assert d.prefix("W00") == words[:1000]
        assert d.prefix("w01") == words[1000:2000]
        for limit in (999, 1000, 1001, 1002, 2499, 2500, 2501):
            assert d.prefix("w", limit=limit) == words[:limit]
        assert d.match("w", strategy="prefix") == words
        assert d.match("10#1500#w", strategy="nprefix") == words[10:1510]
        assert d.match("10#1500#w", strategy="nprefix", limit=1001) == words[10:1011]


def test_an_unknown_strategy_or_a_bad_pattern_is_a_value_error(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        with pytest.raises(ValueError, match="STRATEGIES"):
            d.match("duck", strategy="nearby")  # type: ignore[arg-type]
        with pytest.raises(quillory.InvalidText) as refused:
            d.match("(", strategy="re")
        assert isinstance(refused.value, ValueError)
        assert isinstance(refused.value.position, int)
    assert "lev" in quillory.STRATEGIES and "regexp" in quillory.STRATEGIES


def test_search_finds_definitions_and_the_line_that_holds_the_text(animals: pathlib.Path) -> None:
    with quillory.open(animals) as d:
        hits = d.search("water")
        assert [(h.headword, h.copy) for h in hits] == [("duck", 0), ("ducking", 0)]
        assert hits[0].line == "a water bird"
        assert d.entry(hits[0].index)[0] == "duck"
        money = d.search("MONEY", ignore_case=True)
        assert [(h.headword, h.copy, h.line) for h in money] == [("bank", 1, "a place for money")]
        assert [h.label for h in money] == ["bank (copy 1)"]
        assert d.search("MONEY") == []
        assert len(d.search("a", limit=2)) == 2


@pytest.mark.parametrize(
    "stored, shown",
    [
        ("a\\nb", "a\nb"),
        ("tab\\there", "tab\there"),
        ("back\\\\slash\\n", "back\\slash\n"),
        ("other \\q stays", "other \\q stays"),
        ("ends \\", "ends \\"),
        ("", ""),
    ],
)
def test_render_turns_escapes_into_text(animals: pathlib.Path, stored: str, shown: str) -> None:
    assert quillory.render(stored) == shown
    assert quillory.render(stored.encode()) == shown.encode()
    with quillory.open(animals) as d:
        assert d.render(stored) == shown


def test_bytes_mode_searches_with_bytes(animals: pathlib.Path) -> None:
    with quillory.open(animals, encoding=None) as d:
        answer = d.lookup(b"MADCHEN")
        assert answer.kind == "accents"
        assert answer.hits[0].headword == "Mädchen".encode()
        assert answer.hits[0].definitions == [b"a girl"]
        assert d.prefix(b"duc") == [b"duck", b"ducking"]
        assert [h.label for h in d.search(b"money")] == [b"bank (copy 1)"]


def test_dictds_strategies_come_from_the_one_table(compile_dictionary: Compile) -> None:
    path = compile_dictionary(
        [
            ("light", "n"),
            ("light year", "n"),
            ("light-armed", "adj"),
            ("first light", "n"),
            ("weird", "adj"),
            ("wield", "v"),
        ],
        title="Light",
        description="Light words",
    )
    with quillory.open(path) as d:
        assert d.match("light", strategy="first") == ["light", "light year", "light-armed"]
        assert d.match("light", strategy="last") == ["first light", "light"]
        assert d.match("1#2#light", strategy="nprefix") == ["light year", "light-armed"]
        lev = d.match("wierd", strategy="lev")
        assert d.match("wierd", strategy="dlev") == lev == ["weird", "wield"]  # a swap, a change
    for name in ("first", "last", "nprefix", "dlev"):
        assert name in quillory.STRATEGIES

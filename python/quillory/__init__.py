"""Read Quillory dictionaries (.dql files compiled by qlgen) from Python.

    import quillory

    with quillory.open("animals.txt.dql") as d:
        print(d["duck"])                  # the definitions of every entry of "duck"
        answer = d.lookup("DUCK")         # forgives case, accents, white space, spelling
        print(answer.kind, [hit.headword for hit in answer.hits])
        print(d.match("dck", strategy="lev"), d.prefix("du"), d.search("water"))

A Dictionary is a collections.abc.Mapping from headword to the list of its definitions (a word
stored more than once, homographs, has one definition per entry), and offers the search
library's lookups. Text is str, converted from the dictionary's encoding (UTF-8 or GBK); open it
with encoding=None for the stored bytes. Definitions come as people read them, their escapes
(\\n, \\t, \\\\) made text; the stored form is one argument away: d.get(word, raw=True),
d.entries(raw=True), d.lookup(word, raw=True).

Errors: OSError subclasses (FileNotFoundError, PermissionError, ...) when the system refuses,
quillory.Error's subclasses when a file is not a sound dictionary; each has .position, the byte
of the file where the fault was found.

Calls answered from the index (d[word], a lookup that hits, `in`) keep the GIL, shorter than
handing it over; the long ones (misses with suggestions, match, search, iteration, verify)
release it, so threads run them at once. close() waits for the calls under way.
"""

import collections.abc
import os
from typing import Literal, Union

from ._quillory import (
    STRATEGIES,
    Damaged,
    DamagedEntry,
    Dictionary,
    Error,
    Hit,
    Info,
    InvalidText,
    LookupResult,
    NotADictionary,
    SearchHit,
    Suggestion,
    Truncated,
    VerifySummary,
    __version__,
)
from . import _quillory

collections.abc.Mapping.register(Dictionary)


def open(
    path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]],
    *,
    encoding: Union[str, None] = "utf-8",
    errors: str = "strict",
    access: Literal["auto", "map", "pread"] = "auto",
    languages: Union[list[str], None] = None,
) -> Dictionary:
    return _quillory.open(path, encoding=encoding, errors=errors, access=access, languages=languages)


def render(text: Union[str, bytes]) -> Union[str, bytes]:
    return _quillory.render(text)


open.__doc__ = _quillory.open.__doc__.split("\n", 1)[1].lstrip() if _quillory.open.__doc__ else None
render.__doc__ = _quillory.render.__doc__.split("\n", 1)[1].lstrip() if _quillory.render.__doc__ else None

__all__ = [
    "STRATEGIES",
    "Damaged",
    "DamagedEntry",
    "Dictionary",
    "Error",
    "Hit",
    "Info",
    "InvalidText",
    "LookupResult",
    "NotADictionary",
    "SearchHit",
    "Suggestion",
    "Truncated",
    "VerifySummary",
    "__version__",
    "open",
    "render",
]

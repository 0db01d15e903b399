"""Read Quillory dictionaries (.dql files compiled by qlgen) from Python.

    import quillory

    with quillory.open("animals.txt.dql") as d:
        print(d["duck"])                  # the definitions of every entry of "duck"
        answer = d.lookup("DUCK")         # forgives case, accents, white space, spelling
        print(answer.kind, [hit.headword for hit in answer.hits])
        print(d.match("dck", strategy="lev"), d.prefix("du"), d.search("water"))

A Dictionary reads like a mapping from headword to the list of its definitions (a word stored
more than once, homographs, has one definition per entry), and offers the search library's
lookups. Text is str, converted from the dictionary's encoding (UTF-8 or GBK); open it with
encoding=None for the stored bytes. Definitions are as stored: render() turns their escapes
(\\n, \\t, \\\\) into text.

Errors: OSError subclasses (FileNotFoundError, PermissionError, ...) when the system refuses,
quillory.Error's subclasses when a file is not a sound dictionary; each has .position, the byte
of the file where the fault was found.

Calls release the GIL: threads can read one Dictionary at once, and close() waits for them.
"""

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
    open,
    render,
)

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

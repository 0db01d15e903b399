from ._quillory import STRATEGIES as STRATEGIES
from ._quillory import Damaged as Damaged
from ._quillory import DamagedEntry as DamagedEntry
from ._quillory import Dictionary as Dictionary
from ._quillory import Error as Error
from ._quillory import Hit as Hit
from ._quillory import Info as Info
from ._quillory import InvalidText as InvalidText
from ._quillory import LookupResult as LookupResult
from ._quillory import NotADictionary as NotADictionary
from ._quillory import SearchHit as SearchHit
from ._quillory import Suggestion as Suggestion
from ._quillory import Truncated as Truncated
from ._quillory import VerifySummary as VerifySummary
from ._quillory import __version__ as __version__
import os
from typing import Literal, overload

from ._quillory import Dictionary

@overload
def open(
    path: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    encoding: str = "utf-8",
    errors: str = "strict",
    access: Literal["auto", "map", "pread"] = "auto",
    languages: list[str] | None = None,
) -> Dictionary[str]: ...
@overload
def open(
    path: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    encoding: None,
    errors: str = "strict",
    access: Literal["auto", "map", "pread"] = "auto",
    languages: list[str] | None = None,
) -> Dictionary[bytes]: ...
@overload
def render(text: str) -> str: ...
@overload
def render(text: bytes) -> bytes: ...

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

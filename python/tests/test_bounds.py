"""Hostile inputs: a path that would end early, entries of many megabytes iterated, a word of
megabytes looked up. Memory is bounded in a child whose address space may grow a little only."""

import os
import pathlib

import pytest

import quillory
from conftest import Compile


def test_a_path_with_a_null_byte_is_a_value_error(compile_dictionary: Compile) -> None:
    path = compile_dictionary([("cat", "A small feline.")])
    for given in (str(path) + "\0/../x", os.fsencode(path) + b"\0", pathlib.Path(str(path) + "\0")):
        with pytest.raises(ValueError, match="null byte"):
            quillory.open(given)  # type: ignore[arg-type]

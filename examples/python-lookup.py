#!/usr/bin/python3
"""Look words up in a Quillory dictionary from Python, as a person would.

    python3 examples/python-lookup.py examples/animals.txt.dql duck DUCK dcuk

Prints each word's definitions (rendered: escapes as line breaks), saying how the word matched
when it was not found as typed, or the suggestions when nothing matched. Exit status 0 when
every word was found, 1 when one was not, 2 when the dictionary cannot be read.
"""

import sys

import quillory


def main(arguments: list[str]) -> int:
    if len(arguments) < 2:
        print("usage: python-lookup.py DICTIONARY WORD...", file=sys.stderr)
        return 2
    path, words = arguments[0], arguments[1:]
    try:
        dictionary = quillory.open(path, errors="replace")
    except (OSError, quillory.Error) as error:
        print(f"python-lookup: {error}", file=sys.stderr)
        return 2
    status = 0
    with dictionary:
        print(f"{dictionary.info.title} ({dictionary.info.entry_count} entries)")
        for word in words:
            answer = dictionary.lookup(word)
            if not answer:
                offered = ", ".join(s.headword for s in answer.suggestions) or "nothing close"
                print(f"{word}: not found; perhaps {offered}")
                status = 1
                continue
            for hit in answer.hits:
                how = "" if answer.kind == "exact" else f" ({answer.kind} match for {word!r})"
                print(f"{hit.headword}{how}")
                for definition in hit.definitions:
                    print("  " + dictionary.render(definition).replace("\n", "\n  "))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

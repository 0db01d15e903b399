#!/usr/bin/env python3
"""Writes a generated dictionary source for timing qlgen: two header lines, then `entries`
headword/definition pairs with random 3-12 letter headwords and 2-8 word definitions."""
import random
import sys


def main() -> None:
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make_source.py OUTPUT ENTRIES [SEED]")
    path, entries = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    lower = letters[:26]

    def word(low: int, high: int, alphabet: str) -> str:
        return "".join(rng.choices(alphabet, k=rng.randint(low, high)))

    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("Generated dictionary\nRandom headwords for timing\n")
        for _ in range(entries):
            headword = word(3, 12, letters)
            definition = " ".join(word(2, 9, lower) for _ in range(rng.randint(2, 8)))
            out.write(headword + "\n" + definition + "\n")


if __name__ == "__main__":
    main()

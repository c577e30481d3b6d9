#!/usr/bin/env python3
"""Writes a script-like text file of a given size for the benchmarks: the same words over
and over in a fixed pseudo-random order, so that it compresses about as well as a real
bundle does and is the same on every build.

    bench/make_large_script.py OUT BYTES
"""
import os
import random
import sys

WORDS = ("const let function return await async export import default if else for while "
         "this null undefined true false new class extends super yield typeof instanceof "
         "message channel presence typing reaction attachment upload render state props "
         "useEffect useState useMemo dispatch subscribe listener handler promise resolve "
         "reject fetch response request headers token session window document element "
         "( ) { } [ ] ; , . => = == === + - * / && || ! ? : 0 1 2 42 255 1000 \"corvane\" "
         "'pt-BR' `${id}` .map( .filter( .reduce( .then( .catch(").split()


def main():
    out, size = sys.argv[1], int(sys.argv[2])
    os.makedirs(os.path.dirname(out), exist_ok=True)
    rng = random.Random(24)
    chunks, length = [], 0
    while length < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(4, 16))) + "\n"
        chunks.append(line)
        length += len(line)
    data = "".join(chunks).encode()[:size]
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

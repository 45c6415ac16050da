#!/usr/bin/env python3
"""Writes a user file of COUNT records to standard output: varied dates of birth from 1925
to 2022, nine in ten records included, the same bytes on every run."""
import random
import struct
import sys

RECORD_LENGTH = 370


def main():
    count = int(sys.argv[1])
    rng = random.Random(20240315)
    out = bytearray()
    for _ in range(count):
        record = bytearray(rng.randbytes(RECORD_LENGTH))
        record[314] = rng.randint(1, 12)
        record[315] = rng.randint(1, 28)
        record[316:318] = struct.pack("<h", rng.randint(1925, 2022))
        record[350:352] = struct.pack("<H", rng.randint(1, 65535) if rng.random() < 0.9 else 0)
        out += record
    sys.stdout.buffer.write(out)


if __name__ == "__main__":
    main()

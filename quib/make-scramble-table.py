#!/usr/bin/env python3
# Writes QuibScrambleTable.cpp, the 1024-byte table that compiled dialogue data is scrambled with.
# The table was generated once with this script and committed; the writer and the reader of the
# compiled form share it, so changing it makes every compiled dialogue unreadable. The bytes come
# from a fixed-seed xorshift generator, so running the script again reproduces the same file.
# Usage: make-scramble-table.py > QuibScrambleTable.cpp
import sys

SEED = 0x51B1C0DE
SIZE = 1024


def table_bytes():
    state = SEED
    result = []
    while len(result) < SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        byte = (state >> 11) & 0xFF
        # A zero entry would leave its byte of the data in the clear.
        if byte != 0:
            result.append(byte)
    return result


def main():
    values = table_bytes()
    out = sys.stdout
    out.write("// The scramble table of compiled dialogue data, written by make-scramble-table.py (do not\n")
    out.write("// edit by hand): the writer and the reader of the compiled form must use the same bytes.\n")
    out.write('#include "quib/QuibCompiledData.h"\n\n')
    out.write("// clang-format off\n")
    out.write("const uint8_t QuibScrambleTable[QuibScrambleTableSize] = {\n")
    for row in range(0, SIZE, 16):
        out.write("    " + ", ".join("0x%02X" % value for value in values[row:row + 16]) + ",\n")
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main()

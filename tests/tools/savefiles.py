#!/usr/bin/env python3
"""An independent reader of the files the game keeps in its save folder.

Written from the file forms' own description and sharing no code with the C++ build: the XXTEA
envelope (plaintext, checksum, stamp, padding), the dictionary text form as the preference and
save files use it ("key: value" lines, nested groups, strings and numbers), the dictionary binary
form (magic 01 02 03 04, marked values, a sorted string table) and PNG thumbnails (signature and
chunk CRCs). Key records are handed in by the caller as 32 hex digits; the program's own are
never known here.

    savefiles.py [--key HEX] FILE     prints the file's value as JSON
    savefiles.py --png FILE           checks a PNG thumbnail
"""

import json
import struct
import sys
import zlib

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


class FormatError(Exception):
    pass


def _mx(total, y, z, p, e, key):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (key[(p & 3) ^ e] ^ z))) & MASK


def xxtea_decipher(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = words[0]
    while rounds > 0:
        e = (total >> 2) & 3
        for p in range(n - 1, 0, -1):
            z = words[p - 1]
            words[p] = (words[p] - _mx(total, y, z, p, e, key)) & MASK
            y = words[p]
        z = words[n - 1]
        words[0] = (words[0] - _mx(total, y, z, 0, e, key)) & MASK
        y = words[0]
        total = (total - DELTA) & MASK
        rounds -= 1
    return words


def open_envelope(data, key_bytes):
    """The plaintext of an enciphered envelope and the checksum start value that it implies.

    Raises FormatError when the size, the padding or the block does not fit. An envelope that
    holds no plaintext gives empty bytes."""
    if len(key_bytes) != 16:
        raise FormatError("a key record has 16 bytes")
    if len(data) < 16 or len(data) % 8 != 0:
        raise FormatError("an envelope is a multiple of 8 bytes, at least 16")
    key = list(struct.unpack("<4I", key_bytes))
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    block = struct.pack("<%dI" % len(words), *xxtea_decipher(words, key))
    padding = block[-1]
    if padding < 1 or padding > 8:
        raise FormatError("padding byte %d out of range" % padding)
    if block[-(padding + 1):] != bytes([padding]) * (padding + 1):
        raise FormatError("padding bytes differ")
    length = len(block) - padding - 9
    if length < 0:
        raise FormatError("no room for the checksum")
    plaintext = block[:length]
    checksum = struct.unpack_from("<I", block, length)[0]
    start = (checksum - sum(plaintext)) & MASK
    return plaintext, start


class _TextReader:
    """The relaxed text form, as far as these files use it."""

    def __init__(self, text):
        self.text = text
        self.at = 0

    def _skip(self):
        while self.at < len(self.text):
            c = self.text[self.at]
            if c in " \t\r\n,":
                self.at += 1
            elif self.text.startswith("//", self.at):
                end = self.text.find("\n", self.at)
                self.at = len(self.text) if end < 0 else end
            elif self.text.startswith("/*", self.at):
                end = self.text.find("*/", self.at + 2)
                if end < 0:
                    raise FormatError("unclosed comment")
                self.at = end + 2
            else:
                return

    def _peek(self):
        self._skip()
        return self.text[self.at] if self.at < len(self.text) else ""

    def _word(self):
        c = self._peek()
        if c in "\"'":
            return self._quoted(c), True
        start = self.at
        while self.at < len(self.text) and self.text[self.at] not in " \t\r\n,:={}[]":
            self.at += 1
        if start == self.at:
            raise FormatError("expected a word at %d" % start)
        return self.text[start:self.at], False

    def _quoted(self, quote):
        self.at += 1
        out = []
        escapes = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "/": "/"}
        while self.at < len(self.text):
            c = self.text[self.at]
            self.at += 1
            if c == quote:
                return "".join(out)
            if c == "\\" and self.at < len(self.text):
                e = self.text[self.at]
                self.at += 1
                if e == "u":
                    out.append(chr(int(self.text[self.at:self.at + 4], 16)))
                    self.at += 4
                else:
                    out.append(escapes.get(e, e))
            else:
                out.append(c)
        raise FormatError("unclosed string")

    def entries(self, closing):
        result = {}
        while True:
            c = self._peek()
            if c == closing:
                if closing:
                    self.at += 1
                return result
            if c == "":
                raise FormatError("unclosed dictionary")
            key, _ = self._word()
            if self._peek() not in ":=":
                raise FormatError("expected ':' after %r" % key)
            self.at += 1
            result[key] = self.value()

    def value(self):
        c = self._peek()
        if c == "{":
            self.at += 1
            return self.entries("}")
        if c == "[":
            self.at += 1
            items = []
            while self._peek() != "]":
                if self._peek() == "":
                    raise FormatError("unclosed array")
                items.append(self.value())
            self.at += 1
            return items
        word, quoted = self._word()
        if quoted:
            return word
        return _number_or_text(word)


def _number_or_text(word):
    try:
        return int(word)
    except ValueError:
        pass
    try:
        return float(word)
    except ValueError:
        return word


def parse_text(data):
    text = data.split(b"\0", 1)[0].decode("utf-8")
    reader = _TextReader(text)
    if reader._peek() == "{":
        reader.at += 1
        value = reader.entries("}")
    else:
        value = reader.entries("")
    if reader._peek() != "":
        raise FormatError("text after the value")
    return value


def parse_binary(data):
    if data[:4] != b"\x01\x02\x03\x04":
        raise FormatError("bad magic")
    table_at = struct.unpack_from("<I", data, 8)[0]
    if table_at >= len(data) or data[table_at] != 7:
        raise FormatError("no string table")
    texts = []
    offsets = []
    at = table_at + 1
    while True:
        offset = struct.unpack_from("<I", data, at)[0]
        at += 4
        if offset == 0xFFFFFFFF:
            break
        end = data.index(b"\0", offset)
        texts.append(data[offset:end].decode("utf-8"))
        offsets.append(offset)
    if data[at] != 8:
        raise FormatError("no text marker")
    # Indices follow the writer's visiting order; the texts themselves lie in ascending order,
    # bytes compared as signed values.
    stored = [text for _, text in sorted(zip(offsets, texts))]
    if stored != sorted(texts, key=lambda t: [b - 256 if b > 127 else b for b in t.encode("utf-8")]):
        raise FormatError("texts out of order")

    position = [12]

    def u8():
        value = data[position[0]]
        position[0] += 1
        return value

    def u16():
        value = struct.unpack_from("<H", data, position[0])[0]
        position[0] += 2
        return value

    def u32():
        value = struct.unpack_from("<I", data, position[0])[0]
        position[0] += 4
        return value

    def value():
        marker = u8()
        if marker == 1:
            return None
        if marker == 2:
            result = {}
            for _ in range(u32()):
                key = texts[u16()]
                result[key] = value()
            if u8() != 2:
                raise FormatError("bad dictionary end")
            return result
        if marker == 3:
            items = [value() for _ in range(u32())]
            if u8() != 3:
                raise FormatError("bad array end")
            return items
        if marker == 4:
            return texts[u16()]
        if marker == 5:
            return int(texts[u16()])
        if marker == 6:
            return float(texts[u16()])
        if marker in (9, 10, 11):
            return texts[u16()]
        raise FormatError("unknown marker %d" % marker)

    if data[12] != 2:
        raise FormatError("the root is not a dictionary")
    return value()


def parse_value_file(data):
    if len(data) == 0:
        return {}
    if len(data) > 4 and data[:4] == b"\x01\x02\x03\x04":
        return parse_binary(data)
    return parse_text(data)


def check_png(data):
    """The chunk types of a PNG whose signature and every chunk CRC are right."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise FormatError("no PNG signature")
    at = 8
    types = []
    while at < len(data):
        if at + 12 > len(data):
            raise FormatError("truncated chunk")
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 4:at + 8 + length]
        if at + 12 + length > len(data):
            raise FormatError("truncated chunk")
        stored = struct.unpack_from(">I", data, at + 8 + length)[0]
        if zlib.crc32(body) & MASK != stored:
            raise FormatError("bad CRC in chunk %s" % kind.decode("latin-1"))
        types.append(kind.decode("latin-1"))
        at += 12 + length
    if not types or types[0] != "IHDR" or types[-1] != "IEND":
        raise FormatError("chunks out of order")
    return types


def main(arguments):
    key = None
    png = False
    files = []
    iterator = iter(arguments)
    for argument in iterator:
        if argument == "--key":
            key = bytes.fromhex(next(iterator))
        elif argument == "--png":
            png = True
        else:
            files.append(argument)
    if len(files) != 1:
        sys.stderr.write(__doc__)
        return 2
    with open(files[0], "rb") as stream:
        data = stream.read()
    try:
        if png:
            print(json.dumps({"chunks": check_png(data)}))
            return 0
        report = {}
        if key is not None:
            data, start = open_envelope(data, key)
            report["checksumStart"] = start
            report["plaintext"] = data.hex()
        report["value"] = parse_value_file(data)
        print(json.dumps(report, sort_keys=True))
        return 0
    except (FormatError, ValueError, IndexError, struct.error, UnicodeDecodeError) as error:
        sys.stderr.write("savefiles.py: %s: %s\n" % (files[0], error))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

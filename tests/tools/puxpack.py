#!/usr/bin/env python3
# An independent reader and writer of pack files, written from the format's description alone
# and sharing nothing with the C++ build but the program data file PuxPackKeys.bin: the 8-byte
# header, the descrambler, the binary dictionary form of the directory, the entries, and the
# inflating of compressed names. Python 3 standard library only.
#
#   puxpack.py list PACK               name, byte offset, size
#   puxpack.py extract PACK DIR        the stored bytes of every entry under DIR
#   puxpack.py cat PACK NAME           one entry (inflated when its name marks it compressed)
#   puxpack.py build DIR PACK [GUID]   a pack of every file under DIR
import os
import struct
import sys
import zlib

DEFAULT_KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "app", "PuxPackKeys.bin")


class Keys:
    """The descrambler's program data: two offsets, the key table and the 64 KB table."""

    def __init__(self, path=DEFAULT_KEYS):
        with open(path, "rb") as source:
            data = source.read()
        if len(data) != 4 + 256 + 65536:
            raise ValueError("%s: not a pack keys file" % path)
        self.start, self.key_offset = struct.unpack_from("<HH", data, 0)
        self.key = data[4:260]
        self.table = data[260:]

    def scramble(self, data, count=None):
        """Scrambles or descrambles; count (the data's length unless given) seeds the index."""
        index = ((len(data) if count is None else count) + self.start) & 0xFFFF
        out = bytearray(data)
        key, table, key_offset = self.key, self.table, self.key_offset
        for place in range(len(out)):
            out[place] ^= key[(index + key_offset) & 0xFF] ^ table[index]
            index = (index + key[index & 0xFF]) & 0xFFFF
        return bytes(out)


def is_compressed_name(name):
    return ".ktxbz" in name or ".ktxaz" in name


def inflate(data):
    # wbits 32 + 15 takes a zlib or a gzip header.
    return zlib.decompress(data, 47)


# The binary dictionary form: magic, version, string-table offset, the root dictionary as marked
# values, then the string table (marker 7, offsets, FF FF FF FF, marker 8, the texts).
MAGIC = b"\x01\x02\x03\x04"


def read_dictionary(data):
    if len(data) < 12 or data[:4] != MAGIC:
        raise ValueError("not the binary dictionary form")
    (table_offset,) = struct.unpack_from("<I", data, 8)
    if table_offset >= len(data) or data[table_offset] != 7:
        raise ValueError("no string table")
    texts = []
    place = table_offset + 1
    while True:
        (offset,) = struct.unpack_from("<I", data, place)
        place += 4
        if offset == 0xFFFFFFFF:
            break
        end = data.index(b"\0", offset)
        texts.append(data[offset:end].decode("utf-8", "replace"))

    def value(place):
        marker = data[place]
        place += 1
        if marker == 1:
            return None, place
        if marker == 2:
            (count,) = struct.unpack_from("<I", data, place)
            place += 4
            result = {}
            for _ in range(count):
                (key,) = struct.unpack_from("<H", data, place)
                item, place = value(place + 2)
                result[texts[key]] = item
            if data[place] != 2:
                raise ValueError("bad dictionary end")
            return result, place + 1
        if marker == 3:
            (count,) = struct.unpack_from("<I", data, place)
            place += 4
            result = []
            for _ in range(count):
                item, place = value(place)
                result.append(item)
            if data[place] != 3:
                raise ValueError("bad array end")
            return result, place + 1
        (index,) = struct.unpack_from("<H", data, place)
        text = texts[index]
        if marker == 4:
            return text, place + 2
        if marker == 5:
            return int(text), place + 2
        if marker == 6:
            return float(text), place + 2
        if marker in (9, 10, 11):
            return text, place + 2
        raise ValueError("unknown marker %d" % marker)

    root, _ = value(12)
    return root


def write_dictionary(root):
    texts = {}

    def index(text):
        if text not in texts:
            texts[text] = len(texts)
        return texts[text]

    body = bytearray()

    def value(item):
        if item is None:
            body.append(1)
        elif isinstance(item, dict):
            body.append(2)
            body.extend(struct.pack("<I", len(item)))
            for key, inner in item.items():
                body.extend(struct.pack("<H", index(key)))
                value(inner)
            body.append(2)
        elif isinstance(item, list):
            body.append(3)
            body.extend(struct.pack("<I", len(item)))
            for inner in item:
                value(inner)
            body.append(3)
        elif isinstance(item, bool) or isinstance(item, int):
            body.append(5)
            body.extend(struct.pack("<H", index("%d" % item)))
        elif isinstance(item, str):
            body.append(4)
            body.extend(struct.pack("<H", index(item)))
        else:
            raise TypeError("no binary form for %r" % (item,))

    value(root)
    table_offset = 12 + len(body)
    out = bytearray(MAGIC + struct.pack("<II", 1, table_offset)) + body
    out.append(7)
    offsets_place = len(out)
    out.extend(b"\0\0\0\0" * len(texts))
    out.extend(b"\xff\xff\xff\xff")
    out.append(8)
    # Texts in ascending order of their bytes read as signed 8-bit values.
    order = sorted(texts, key=lambda text: [b - 256 if b > 127 else b for b in text.encode("utf-8")])
    for text in order:
        struct.pack_into("<I", out, offsets_place + 4 * texts[text], len(out))
        out.extend(text.encode("utf-8") + b"\0")
    return bytes(out)


class Entry:
    def __init__(self, name, offset, size, stored):
        self.name, self.offset, self.size, self.stored = name, offset, size, stored

    def contents(self):
        return inflate(self.stored) if is_compressed_name(self.name) else self.stored


def read_pack(path, keys=None):
    """The entries (descrambled, as stored) and the guid of a pack."""
    keys = keys or Keys()
    with open(path, "rb") as source:
        pack = source.read()
    directory_offset, directory_size = struct.unpack_from("<ii", pack, 0)
    if directory_offset < 0 or directory_size < 0 or directory_offset + directory_size > len(pack):
        raise ValueError("%s: corrupt" % path)
    listing = read_dictionary(keys.scramble(pack[directory_offset:directory_offset + directory_size]))
    entries = []
    for item in listing.get("files", []):
        if not isinstance(item, dict) or item.get("filename") is None:
            continue
        offset, size = int(item.get("offset", 0)) * 16, int(item.get("size", 0))
        if offset < 0 or size < 0 or offset + size > len(pack):
            raise ValueError("%s: entry outside the file" % path)
        entries.append(Entry(str(item["filename"]), offset, size, keys.scramble(pack[offset:offset + size])))
    return entries, listing.get("guid")


def write_pack(path, files, guid=None, keys=None):
    """Writes files, a list of (name, bytes) or (name, bytes, offset in 16-byte units)."""
    keys = keys or Keys()
    pack = bytearray(16)
    listing = []
    for file in files:
        name, data = file[0], file[1]
        units = file[2] if len(file) > 2 else (len(pack) + 15) // 16
        if units * 16 < len(pack):
            raise ValueError("%s: offset overlaps earlier data" % name)
        pack.extend(b"\0" * (units * 16 - len(pack)))
        listing.append({"filename": name, "offset": units, "size": len(data)})
        pack.extend(keys.scramble(data))
    pack.extend(b"\0" * (-len(pack) % 16))
    root = {"files": listing}
    if guid is not None:
        root["guid"] = guid
    directory = keys.scramble(write_dictionary(root))
    struct.pack_into("<ii", pack, 0, len(pack), len(directory))
    pack.extend(directory)
    with open(path, "wb") as target:
        target.write(pack)


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "list":
        for entry in read_pack(arguments[1])[0]:
            print("%s\t%d\t%d" % (entry.name, entry.offset, entry.size))
    elif len(arguments) == 3 and arguments[0] == "extract":
        for entry in read_pack(arguments[1])[0]:
            target = os.path.join(arguments[2], *entry.name.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as out:
                out.write(entry.stored)
    elif len(arguments) == 3 and arguments[0] == "cat":
        wanted = arguments[2].lower()
        found = [entry for entry in read_pack(arguments[1])[0] if entry.name.lower() == wanted]
        if not found:
            sys.exit("puxpack.py: %s not in the pack" % arguments[2])
        sys.stdout.buffer.write(found[-1].contents())
    elif len(arguments) in (3, 4) and arguments[0] == "build":
        files = []
        for folder, _, names in sorted(os.walk(arguments[1])):
            for name in sorted(names):
                full = os.path.join(folder, name)
                with open(full, "rb") as source:
                    files.append((os.path.relpath(full, arguments[1]).replace(os.sep, "/"), source.read()))
        write_pack(arguments[2], files, arguments[3] if len(arguments) == 4 else None)
    else:
        sys.exit(__doc__ if __doc__ else "usage: puxpack.py list|extract|cat|build ...")


if __name__ == "__main__":
    main(sys.argv[1:])

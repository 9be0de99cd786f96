#!/usr/bin/env python3
# Writes a map in the map editor's JSON form from an ASCII layout: tile layers drawn as character
# grids, an external tile set, and a short list of objects. The demo's maps are made this way and
# the JSON is committed beside its layout; the JSON is what the game loads and the editor opens.
#
# Layout lines (blank lines and lines starting with "#" are skipped outside the grids):
#   size W H                        the map in tiles (16 x 16 pixels)
#   tileset FILE.tsj ART.txt        the external tile set, and the art text (a path from the layout's
#                                   folder) whose frame labels, in order, are its tile ids from 1
#   tile C NAME                     grid character C draws the tile NAME; "." is always empty
#   layer NAME                      then H rows of W characters, the top row first
#   object CLASS NAME at C,R [P]..  a one-tile rectangle at column C, row R (from the top left)
#   object CLASS NAME line C,R ..   a polyline through the feet of the tiles (the middle of their
#                                   bottom edges), which the game reads as the tiles' positions
#   object CLASS NAME polygon C,R ..  a polygon on the corners of the tiles
# Properties P are NAME:TYPE=VALUE with TYPE one of string, int, float, bool.
# Usage: mapgen.py LAYOUT.txt -o MAP.json
import argparse
import json
import os
import sys

TILE = 16
FIRST_ID = 1


class LayoutError(Exception):
    pass


def frame_names(art_path):
    names = []
    with open(art_path, encoding="utf-8") as art:
        for line in art:
            words = line.split()
            if len(words) >= 2 and words[0] == "frame":
                names.append(words[1])
    return names


def point(text, where):
    try:
        column, row = text.split(",")
        return int(column), int(row)
    except ValueError:
        raise LayoutError(f"{where}: expected COLUMN,ROW, found {text!r}")


def typed_property(text, where):
    name, sep, rest = text.partition(":")
    kind, sep2, value = rest.partition("=")
    if not sep or not sep2 or not name:
        raise LayoutError(f"{where}: expected NAME:TYPE=VALUE, found {text!r}")
    converters = {"string": str, "int": int, "float": float, "bool": lambda v: v == "true"}
    if kind not in converters:
        raise LayoutError(f"{where}: unknown property type {kind!r}")
    try:
        return {"name": name, "type": kind, "value": converters[kind](value)}
    except ValueError:
        raise LayoutError(f"{where}: {value!r} is not a {kind}")


def read_layout(path):
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    layout = {"size": None, "tileset": None, "tiles": {}, "layers": [], "objects": []}
    base = os.path.dirname(os.path.abspath(path))
    index = 0
    while index < len(lines):
        where = f"{path}:{index + 1}"
        words = lines[index].split()
        index += 1
        if not words or words[0].startswith("#"):
            continue
        keyword = words[0]
        if keyword == "size" and len(words) == 3:
            if not (words[1].isdigit() and words[2].isdigit()) or int(words[1]) == 0 or int(words[2]) == 0:
                raise LayoutError(f"{where}: size wants two positive whole numbers")
            layout["size"] = (int(words[1]), int(words[2]))
        elif keyword == "tileset" and len(words) == 3:
            art = os.path.normpath(os.path.join(base, words[2]))
            layout["tileset"] = (words[1], frame_names(art))
        elif keyword == "tile" and len(words) == 3 and len(words[1]) == 1:
            layout["tiles"][words[1]] = words[2]
        elif keyword == "layer" and len(words) == 2:
            if layout["size"] is None:
                raise LayoutError(f"{where}: layer before size")
            width, height = layout["size"]
            rows = lines[index:index + height]
            # A blank line (or the end of the file) ends a grid that is too short.
            given = next((number for number, row in enumerate(rows) if not row), len(rows))
            if given != height:
                raise LayoutError(f"{where}: layer {words[1]} has {given} rows, expected {height}")
            for number, row in enumerate(rows):
                if len(row) != width:
                    raise LayoutError(f"{path}:{index + number + 1}: row has {len(row)} characters, "
                                      f"expected {width}")
            layout["layers"].append((words[1], rows, index + 1))
            index += height
        elif keyword == "object" and len(words) >= 5:
            layout["objects"].append((words[1:], where))
        else:
            raise LayoutError(f"{where}: cannot read {lines[index - 1]!r}")
    if layout["size"] is None or layout["tileset"] is None:
        raise LayoutError(f"{path}: size and tileset are required")
    return layout


def tile_layer(layout, name, rows, first_line, layer_id):
    ids = {name: number + FIRST_ID for number, name in enumerate(layout["tileset"][1])}
    data = []
    for number, row in enumerate(rows):
        for column, character in enumerate(row):
            if character == ".":
                data.append(0)
                continue
            tile = layout["tiles"].get(character)
            if tile is None or tile not in ids:
                raise LayoutError(f"line {first_line + number}, column {column + 1}: "
                                  f"no tile for {character!r}")
            data.append(ids[tile])
    width, height = layout["size"]
    return {"data": data, "height": height, "id": layer_id, "name": name, "opacity": 1,
            "type": "tilelayer", "visible": True, "width": width, "x": 0, "y": 0}


def map_object(words, where, object_id):
    object_class, name, shape, *rest = words
    entry = {"height": 0, "id": object_id, "name": name, "rotation": 0, "type": object_class,
             "visible": True, "width": 0, "x": 0, "y": 0}
    if shape == "at":
        column, row = point(rest[0], where)
        entry.update({"x": column * TILE, "y": row * TILE, "width": TILE, "height": TILE})
        properties = [typed_property(text, where) for text in rest[1:]]
        if properties:
            entry["properties"] = properties
    elif shape in ("line", "polygon"):
        points = [point(text, where) for text in rest]
        if len(points) < 2:
            raise LayoutError(f"{where}: a {shape} needs two points or more")
        # The game truncates a point to tiles and counts rows up from the bottom edge, so the foot
        # of a tile reads as that tile's own position.
        inset_x, inset_y = (TILE // 2, TILE) if shape == "line" else (0, 0)
        origin_x, origin_y = points[0][0] * TILE + inset_x, points[0][1] * TILE + inset_y
        entry.update({"x": origin_x, "y": origin_y})
        entry["polyline" if shape == "line" else "polygon"] = [
            {"x": column * TILE + inset_x - origin_x, "y": row * TILE + inset_y - origin_y}
            for column, row in points]
    else:
        raise LayoutError(f"{where}: unknown shape {shape!r}")
    return entry


def build_map(layout):
    width, height = layout["size"]
    layers = [tile_layer(layout, name, rows, first_line, number + 1)
              for number, (name, rows, first_line) in enumerate(layout["layers"])]
    objects = [map_object(words, where, number + 1) for number, (words, where) in enumerate(layout["objects"])]
    layers.append({"draworder": "topdown", "id": len(layers) + 1, "name": "objects", "objects": objects,
                   "opacity": 1, "type": "objectgroup", "visible": True, "x": 0, "y": 0})
    return {"compressionlevel": -1, "height": height, "infinite": False, "layers": layers,
            "nextlayerid": len(layers) + 1, "nextobjectid": len(objects) + 1, "orientation": "orthogonal",
            "renderorder": "right-down", "tiledversion": "1.10.2", "tileheight": TILE,
            "tilesets": [{"firstgid": FIRST_ID, "source": layout["tileset"][0]}], "tilewidth": TILE,
            "type": "map", "version": "1.10", "width": width}


def map_text(tiled_map):
    # The editor's own layout: one space of indent, tile data one map row to a line.
    width = tiled_map["width"]
    rows = {}
    for layer in tiled_map["layers"]:
        if layer["type"] == "tilelayer":
            key = f"@data{layer['id']}@"
            data = layer["data"]
            rows[key] = ",\n".join(",".join(str(tile) for tile in data[start:start + width])
                                   for start in range(0, len(data), width))
            layer["data"] = key
    text = json.dumps(tiled_map, indent=1)
    for key, body in rows.items():
        text = text.replace(f'"{key}"', "[" + body + "]")
    return text + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes a map JSON file from an ASCII layout.")
    parser.add_argument("layout")
    parser.add_argument("-o", "--output", required=True)
    arguments = parser.parse_args()
    try:
        text = map_text(build_map(read_layout(arguments.layout)))
    except (LayoutError, OSError) as error:
        print(f"mapgen: {error}", file=sys.stderr)
        return 1
    with open(arguments.output, "w", encoding="utf-8") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

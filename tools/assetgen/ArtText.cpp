// The art text reader: a line at a time, statements split into words, frame rows checked against
// the frame size and the palette as they come. Every message carries the file and line it is
// about; the first mistake ends the read.
#include "tools/assetgen/ArtText.h"

#include "tools/assetgen/TextLines.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>

namespace ArtText {

namespace {

using AssetgenText::isBlank;
using AssetgenText::wordsOf;

// Strips the characters isBlank accepts from both ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A character as a message shows it: printable ones quoted, others by their byte value.
std::string shown(unsigned char c) {
    // Only 0x21 to 0x7E are quoted, so a space shows as "byte 0x20".
    if (c > 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", unsigned(c));
    return text;
}

// Gives -1 for anything that is not a hex digit, which readColour treats as failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
bool readColour(std::string_view word, std::array<uint8_t, 4>& rgba) {
    // Seven characters give three pairs with alpha left at 0xFF. Nine give four, so "#FF000080"
    // reads as 255, 0, 0, 128. On a bad digit, rgba may already be partly written.
    if (word.size() != 7 && word.size() != 9) return false;
    if (word[0] != '#') return false;
    rgba[3] = 0xFF;
    // The loop runs while a full pair remains: indices 0 to 2 for 7 characters, 0 to 3 for 9.
    for (size_t index = 0; index * 2 + 1 < word.size(); ++index) {
        const int high = hexDigit(word[1 + index * 2]);
        const int low = hexDigit(word[2 + index * 2]);
        if (high < 0 || low < 0) return false;
        rgba[index] = uint8_t(high * 16 + low);
    }
    return true;
}

// A palette character: printable, not blank, and not the comment mark.
bool isPaletteCharacter(unsigned char c) {
    // '.' passes this test, so '.' can be given a colour. row() then uses that colour instead of
    // transparency.
    return c > 0x20 && c < 0x7F && c != '#';
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isStatement(std::string_view word) {
    for (const char* keyword : {"kind", "size", "columns", "name", "color", "frame", "tag", "duration"})
        if (word == keyword) return true;
    return false;
}

// Keeps references to the caller's file name, art and error, so it must not outlive them. It is
// built for one read.
class Reader {
public:
    Reader(const std::string& fileName, ArtKind kind, Art& art, std::string& error)
        : fileName(fileName), commandKind(kind), art(art), error(error) {}

    bool read(std::string_view text);

private:
    // Always returns false, so a check can return fail(...) directly. The message is "file:line:
    // what".
    bool fail(int line, const std::string& what) {
        error = fileName + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool failFile(const std::string& what) {
        error = fileName + ": " + what;
        return false;
    }

    bool statement(int line, const std::vector<std::string_view>& words);
    bool row(int line, std::string_view text);
    bool finish(int lastLine);

    bool kindStatement(int line, const std::vector<std::string_view>& words);
    bool sizeStatement(int line, const std::vector<std::string_view>& words);
    bool columnsStatement(int line, const std::vector<std::string_view>& words);
    bool nameStatement(int line, const std::vector<std::string_view>& words);
    bool colourStatement(int line, const std::vector<std::string_view>& words);
    bool frameStatement(int line, const std::vector<std::string_view>& words);
    bool tagStatement(int line, const std::vector<std::string_view>& words);
    bool durationStatement(int line, const std::vector<std::string_view>& words);

    // Words after the statement's own must be a comment.
    bool onlyComment(int line, const std::vector<std::string_view>& words, size_t used) {
        // A word starting with '#' begins a comment, and everything after it is ignored. "size 8 8
        // # small" passes, while "size 8 8 x" fails.
        if (words.size() <= used || words[used].front() == '#') return true;
        return fail(line, "unexpected '" + std::string(words[used]) + "' after " + std::string(words[0]));
    }
    // columns and name affect the whole layout, so they are refused once a frame exists.
    bool beforeFrames(int line, std::string_view word) {
        if (art.frames.empty()) return true;
        return fail(line, "'" + std::string(word) + "' must come before the first frame");
    }
    // Tests art.kind: the kind statement's kind, or the caller's kind when the file has none.
    bool sheetOnly(int line, std::string_view word) {
        if (art.kind == ArtKind::Sheet) return true;
        return fail(line,
                    "'" + std::string(word) + "' is only for sheets, not for a " + artKindName(art.kind));
    }

    const std::string& fileName;
    // The kind the caller asked for. Unknown means the file itself must say.
    const ArtKind commandKind;
    Art& art;
    std::string& error;

    // Lets statement() tell the first statement from the rest.
    bool sawStatement = false;
    bool sawSize = false;
    // The duration copied into each new frame. A duration statement changes only the frames after
    // it.
    int durationMs = defaultDurationMs;
    std::map<unsigned char, std::array<uint8_t, 4>> palette;
    // The line of each colour's definition, for the duplicate message.
    std::map<unsigned char, int> paletteLines;
    // Checked for sheets only. Grids accept repeated names.
    std::map<std::string, int> frameLines; // sheet frame names
    std::map<uint32_t, int> codeLines;     // font character codes
    std::set<std::string> tagNames;
    // While above zero, content lines are read as rows of the last frame.
    int rowsWanted = 0; // rows still to come for the last frame
    int rowsGiven = 0;
};

bool Reader::read(std::string_view text) {
    // The art is reset and given the caller's kind. A kind statement may set it later.
    art = Art{};
    art.kind = commandKind;
    int lastContentLine = 1;
    const bool read = AssetgenText::forEachLine(text, [&](int line, std::string_view rawLine) {
        const std::string_view content = trimmed(rawLine);
        // Blank and comment lines are skipped everywhere, even between the rows of one frame.
        if (content.empty() || content.front() == '#') return true;
        lastContentLine = line;
        if (rowsWanted > 0) {
            // Rows hold no blanks: a statement here means the frame was left short.
            const std::vector<std::string_view> words = wordsOf(content);
            // Only a line of several words whose first word is a keyword counts as a statement. A
            // single-word row such as "tag." at width 4 is still read as a row.
            if (words.size() > 1 && isStatement(words[0])) {
                const ArtFrame& frame = art.frames.back();
                return fail(line, "frame '" + frame.name + "' has only " + std::to_string(rowsGiven) +
                                      " of its " + std::to_string(art.height) + " rows");
            }
            return row(line, content);
        }
        return statement(line, wordsOf(content));
    });
    // finish runs only when every line was accepted. It checks what the whole file must hold.
    return read && finish(lastContentLine);
}

bool Reader::statement(int line, const std::vector<std::string_view>& words) {
    const std::string_view keyword = words[0];
    // Taken before sawStatement is set, so only the very first statement sees first as true.
    const bool first = !sawStatement;
    sawStatement = true;
    if (keyword == "kind") {
        if (!first) return fail(line, "'kind' must be the first line");
        return kindStatement(line, words);
    }
    // When the caller named a kind, the file may start straight with any statement.
    if (first && commandKind == ArtKind::Unknown)
        return fail(line, "the first line must say the kind: 'kind sheet', 'kind grid' or 'kind font'");
    if (keyword == "size") return sizeStatement(line, words);
    // Every statement but kind needs the cell size first. Frames and rows are sized from it.
    if (!sawSize) {
        if (keyword == "columns" || keyword == "name" || keyword == "color" || keyword == "frame" ||
            keyword == "tag" || keyword == "duration")
            return fail(line, "'size' must come before '" + std::string(keyword) + "'");
    }
    if (keyword == "columns") return columnsStatement(line, words);
    if (keyword == "name") return nameStatement(line, words);
    if (keyword == "color") return colourStatement(line, words);
    if (keyword == "frame") return frameStatement(line, words);
    if (keyword == "tag") return tagStatement(line, words);
    if (keyword == "duration") return durationStatement(line, words);
    // A single word of the frame width after a frame's rows are complete is taken as an extra row.
    // With height 2, a third row gets the "more than 2 rows" message instead of "unknown
    // statement".
    if (!art.frames.empty() && words.size() == 1 && keyword.size() == size_t(art.width))
        return fail(line, "frame '" + art.frames.back().name + "' has more than " +
                              std::to_string(art.height) + " rows");
    return fail(line, "unknown statement '" + std::string(keyword) + "'");
}

bool Reader::kindStatement(int line, const std::vector<std::string_view>& words) {
    // A file's kind must agree with the caller's when the caller gave one.
    const ArtKind named = words.size() >= 2 ? artKindNamed(words[1]) : ArtKind::Unknown;
    if (named == ArtKind::Unknown) return fail(line, "'kind' wants sheet, grid or font");
    if (commandKind != ArtKind::Unknown && named != commandKind)
        return fail(line, std::string("the art is a ") + artKindName(named) + ", not a " +
                              artKindName(commandKind));
    art.kind = named;
    return onlyComment(line, words, 2);
}

bool Reader::sizeStatement(int line, const std::vector<std::string_view>& words) {
    // Width and height are each limited to 1 to maximumCellSide, so the int casts keep their
    // values.
    if (sawSize) return fail(line, "'size' is given twice");
    long long width = 0;
    long long height = 0;
    if (words.size() < 3 || !AssetgenText::readWholeNumber(words[1], 1, maximumCellSide, width) ||
        !AssetgenText::readWholeNumber(words[2], 1, maximumCellSide, height))
        return fail(line, "'size' wants a width and a height from 1 to " + std::to_string(maximumCellSide));
    art.width = int(width);
    art.height = int(height);
    sawSize = true;
    return onlyComment(line, words, 3);
}

bool Reader::columnsStatement(int line, const std::vector<std::string_view>& words) {
    if (!beforeFrames(line, words[0])) return false;
    long long columns = 0;
    if (words.size() < 2 || !AssetgenText::readWholeNumber(words[1], 1, maximumColumns, columns))
        return fail(line, "'columns' wants a number from 1 to " + std::to_string(maximumColumns));
    art.columns = int(columns);
    return onlyComment(line, words, 2);
}

bool Reader::nameStatement(int line, const std::vector<std::string_view>& words) {
    if (!beforeFrames(line, words[0])) return false;
    // valid is tested in the loop condition, so words[1] is never read when it is missing. Names
    // are capped at 100 characters.
    bool valid = words.size() >= 2 && words[1].size() <= 100;
    for (size_t index = 0; valid && index < words[1].size(); ++index)
        valid = isNameCharacter(words[1][index]);
    if (!valid) return fail(line, "'name' wants letters, digits, '_' and '-' only");
    art.name = std::string(words[1]);
    return onlyComment(line, words, 2);
}

// No beforeFrames check: a colour may be defined between frames and serves the rows after it.
bool Reader::colourStatement(int line, const std::vector<std::string_view>& words) {
    if (words.size() < 3) return fail(line, "'color' wants a character and #RRGGBB or #RRGGBBAA");
    if (words[1].size() != 1 || !isPaletteCharacter(words[1][0]))
        return fail(line, "a color is named by one printable character other than '#'");
    std::array<uint8_t, 4> rgba{};
    if (!readColour(words[2], rgba))
        return fail(line, "'" + std::string(words[2]) + "' is not #RRGGBB or #RRGGBBAA");
    const unsigned char name = words[1][0];
    // A palette character may be defined once. The message gives the line of its first definition.
    if (const auto known = paletteLines.find(name); known != paletteLines.end())
        return fail(line,
                    "color " + shown(name) + " is already defined on line " + std::to_string(known->second));
    palette[name] = rgba;
    paletteLines[name] = line;
    return onlyComment(line, words, 3);
}

bool Reader::frameStatement(int line, const std::vector<std::string_view>& words) {
    if (words.size() < 2) return fail(line, "'frame' wants a name");
    ArtFrame frame;
    frame.name = std::string(words[1]);
    frame.line = line;
    // The current duration is fixed into the frame now, so a later duration statement does not
    // change it.
    frame.durationMs = durationMs;
    if (art.kind == ArtKind::Sheet) {
        if (const auto known = frameLines.find(frame.name); known != frameLines.end())
            return fail(line, "frame '" + frame.name + "' is already drawn on line " +
                                  std::to_string(known->second));
        frameLines[frame.name] = line;
    } else if (art.kind == ArtKind::Font) {
        long long code = 0;
        // A one-character name is the character itself, so "frame 7" is code 55, not 7. A longer
        // name must be a decimal code, so "frame 65" is code 65.
        if (frame.name.size() == 1) {
            // isPaletteCharacter refuses '#', and the second test lets '#' through as a glyph.
            if (!isPaletteCharacter(frame.name[0]) && frame.name[0] != '#')
                return fail(line, "a glyph's character must be printable, or a decimal code");
            code = (unsigned char)frame.name[0];
        } else if (!AssetgenText::readWholeNumber(frame.name, 0, maximumCharacterCode, code)) {
            return fail(line, "glyph '" + frame.name +
                                  "' is neither one character nor a decimal code up to " +
                                  std::to_string(maximumCharacterCode));
        }
        frame.code = uint32_t(code);
        // Codes are unique per font, whichever way they were written: "A" and "65" clash.
        if (const auto known = codeLines.find(frame.code); known != codeLines.end())
            return fail(line, "character " + std::to_string(code) + " already has a glyph on line " +
                                  std::to_string(known->second));
        codeLines[frame.code] = line;
    }
    frame.rgba.reserve(size_t(art.width) * size_t(art.height) * 4);
    art.frames.push_back(std::move(frame));
    // From here, read() takes the next art.height content lines as this frame's rows.
    rowsWanted = art.height;
    rowsGiven = 0;
    return onlyComment(line, words, 2);
}

bool Reader::tagStatement(int line, const std::vector<std::string_view>& words) {
    if (!sheetOnly(line, words[0])) return false;
    long long from = 0;
    long long to = 0;
    // from and to are frame indices up to 2^30. Whether they reach a real frame is checked in
    // finish, since frames may follow the tag.
    if (words.size() < 5 || !AssetgenText::readWholeNumber(words[2], 0, 1 << 30, from) ||
        !AssetgenText::readWholeNumber(words[3], 0, 1 << 30, to) ||
        (words[4] != "loop" && words[4] != "once"))
        return fail(line, "'tag' wants a name, the first and last frame numbers, and loop or once");
    const std::string name(words[1]);
    if (!tagNames.insert(name).second) return fail(line, "tag '" + name + "' is given twice");
    if (from > to)
        return fail(line, "tag '" + name + "' runs backwards, from " + std::to_string(from) + " to " +
                              std::to_string(to));
    // The tag's line is kept for finish's message about its end.
    art.tags.push_back(ArtTag{name, int(from), int(to), words[4] == "loop", line});
    return onlyComment(line, words, 5);
}

bool Reader::durationStatement(int line, const std::vector<std::string_view>& words) {
    if (!sheetOnly(line, words[0])) return false;
    long long value = 0;
    if (words.size() < 2 || !AssetgenText::readWholeNumber(words[1], 1, 60000, value))
        return fail(line, "'duration' wants milliseconds from 1 to 60000");
    durationMs = int(value);
    return onlyComment(line, words, 2);
}

bool Reader::row(int line, std::string_view text) {
    // Rows must match the cell width exactly. Blanks were already trimmed from both ends.
    if (text.size() != size_t(art.width))
        return fail(line, "row has " + std::to_string(text.size()) + " characters, expected " +
                              std::to_string(art.width));
    ArtFrame& frame = art.frames.back();
    for (const char c : text) {
        const unsigned char name = c;
        const auto colour = palette.find(name);
        // The palette is searched before the '.' fallback, so a defined '.' takes its colour. An
        // undefined '.' is transparent black (0,0,0,0).
        if (colour != palette.end()) {
            frame.rgba.insert(frame.rgba.end(), colour->second.begin(), colour->second.end());
        } else if (name == '.') {
            frame.rgba.insert(frame.rgba.end(), 4, 0);
        } else {
            return fail(line, "row uses " + shown(name) + ", which is no color");
        }
    }
    ++rowsGiven;
    --rowsWanted;
    return true;
}

bool Reader::finish(int lastLine) {
    // With no statement, the file held only blanks and comments.
    if (!sawStatement) return failFile("holds no art (no 'size' line)");
    if (!sawSize) return failFile("no 'size' line");
    // Checked before "no frames" so that a file ending inside a frame reports the missing rows and
    // the frame's own line.
    if (rowsWanted > 0) {
        const ArtFrame& frame = art.frames.back();
        return fail(lastLine, "the file ends after " + std::to_string(rowsGiven) + " of the " +
                                  std::to_string(art.height) + " rows of frame '" + frame.name + "' (line " +
                                  std::to_string(frame.line) + ")");
    }
    if (art.frames.empty()) return failFile("no frames");
    for (const ArtTag& tag : art.tags) {
        // Since from <= to was checked when the tag was read, a valid to also places from inside
        // the frames.
        if (size_t(tag.to) >= art.frames.size())
            return fail(tag.line, "tag '" + tag.name + "' ends at frame " + std::to_string(tag.to) +
                                      ", but the frames are numbered 0 to " +
                                      std::to_string(art.frames.size() - 1));
    }
    return true;
}

} // namespace

ArtKind artKindNamed(std::string_view name) {
    if (name == "sheet") return ArtKind::Sheet;
    if (name == "grid") return ArtKind::Grid;
    if (name == "font") return ArtKind::Font;
    return ArtKind::Unknown;
}

// Unknown gets its own text, so messages about a kind never print an empty name.
const char* artKindName(ArtKind kind) {
    switch (kind) {
    case ArtKind::Sheet:
        return "sheet";
    case ArtKind::Grid:
        return "grid";
    case ArtKind::Font:
        return "font";
    case ArtKind::Unknown:
        break;
    }
    return "art of no kind";
}

bool readArtText(const std::string& fileName, std::string_view text, ArtKind kind, Art& art,
                 std::string& error) {
    // A fresh Reader per call, so no palette or names carry over between files.
    return Reader(fileName, kind, art, error).read(text);
}

} // namespace ArtText

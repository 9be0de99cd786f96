// What the art and tone text readers share: the text taken a line at a time, lines split into
// words at blanks, and whole decimal numbers checked against their limits.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

namespace AssetgenText {

// The blanks between words; a line ends at '\n' only.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

inline std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !isBlank(text[at]))
            ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// Calls visit(lineNumber, line) for every line, the first numbered 1 and the last one the text
// after its final '\n' (empty when the text ends with one), until visit answers false; answers
// whether every visit answered true.
template <typename Visit>
bool forEachLine(std::string_view text, Visit visit) {
    int line = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view content = text.substr(at, end - at);
        ++line;
        at = end + 1;
        if (!visit(line, content)) return false;
    }
    return true;
}

// A whole decimal number in [low, high]; false for anything else (signs, spaces, overflow).
inline bool readWholeNumber(std::string_view word, long long low, long long high, long long& value) {
    if (word.empty() || word.size() > 12) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    return failure == std::errc() && end == word.data() + word.size() && value >= low && value <= high;
}

} // namespace AssetgenText

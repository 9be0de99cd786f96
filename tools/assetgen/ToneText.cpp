// The tone text reader and the renderer: statements a line at a time, each value checked against
// its limits as it comes; then one oscillator whose frequency moves in a straight line from the
// start pitch to the end pitch, shaped by the envelope, written out as 16-bit PCM.
#include "tools/assetgen/ToneText.h"

#include "tools/assetgen/TextLines.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ToneText {

namespace {

// A line's words up to a comment: a '#' starts one wherever a word begins.
std::vector<std::string_view> statementWords(std::string_view line) {
    // wordsOf never yields an empty word, so front() always has a character. Cutting at the first
    // word that starts with '#' drops it and all that follows: "length 200 #short" keeps two
    // words, while "a#b" stays one word.
    std::vector<std::string_view> words = AssetgenText::wordsOf(line);
    for (size_t index = 0; index < words.size(); ++index) {
        if (words[index].front() == '#') {
            words.resize(index);
            break;
        }
    }
    return words;
}

// Calls visit(lineNumber, words) for each line that holds a statement, until visit answers false.
template <typename Visit>
bool forEachStatement(std::string_view text, Visit visit) {
    // Blank lines and comment-only lines give no words and count as handled, so visit always
    // receives at least one word and may read words[0].
    return AssetgenText::forEachLine(text, [&visit](int line, std::string_view content) {
        const std::vector<std::string_view> words = statementWords(content);
        return words.empty() || visit(line, words);
    });
}

// Plain decimals only ("12", "0.5", "440.25"): no signs, exponents, or words such as "nan".
bool readDecimal(std::string_view word, double low, double high, double& value) {
    // Reading "440.25" builds whole 44025 while scale goes 1 at the '.', then 10 and 100 over the
    // two fraction digits, so value is 440.25. A second '.' fails because scale is already set.
    // The twelve-character cap keeps whole an exact integer in a double.
    if (word.empty() || word.size() > 12 || word.front() == '.' || word.back() == '.') return false;
    double whole = 0.0;
    double scale = 0.0;
    for (const char c : word) {
        if (c == '.') {
            if (scale != 0.0) return false;
            scale = 1.0;
        } else if (c >= '0' && c <= '9') {
            whole = whole * 10.0 + (c - '0');
            if (scale != 0.0) scale *= 10.0;
        } else {
            return false;
        }
    }
    value = scale != 0.0 ? whole / scale : whole;
    return value >= low && value <= high;
}

// The narrowing to int holds because low and high are ints, so a value that passed the range check
// fits.
bool readWhole(std::string_view word, int low, int high, int& value) {
    long long read = 0;
    if (!AssetgenText::readWholeNumber(word, low, high, read)) return false;
    value = int(read);
    return true;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

struct WaveformName {
    const char* name;
    Waveform waveform;
};

// waveStatement looks up the word here by exact, case-sensitive match.
constexpr WaveformName waveformNames[] = {{"sine", Waveform::Sine},
                                          {"square", Waveform::Square},
                                          {"triangle", Waveform::Triangle},
                                          {"saw", Waveform::Saw},
                                          {"noise", Waveform::Noise}};

// Holds references to the caller's file name, tone and error, so it must not outlive the
// readToneText call that builds it. read runs each statement in text order, then the checks that
// need the whole file.
class Reader {
public:
    Reader(const std::string& fileName, Tone& tone, std::string& error)
        : fileName(fileName), tone(tone), error(error) {}

    bool read(std::string_view text) {
        // Starts from the defaults (440 Hz, sustain 1, volume 0.8), so a Tone passed in again
        // keeps nothing from an earlier read.
        tone = Tone{};
        if (!forEachStatement(text, [this](int line, const std::vector<std::string_view>& words) {
                return statement(line, words);
            }))
            return false;
        // Any first statement other than 'kind tone' already failed in statement, so sawKind is
        // false here only when the text holds no statement at all.
        if (!sawKind) return failFile("holds no tone (no 'kind tone' line)");
        if (!seen.count("wave")) return failFile("no 'wave' line");
        if (!seen.count("length")) return failFile("no 'length' line");
        // With no envelope line all three times are 0 and lengthMs is at least 1, so the check
        // passes. With length 100 and envelope 50 40 0.5 20 the sum is 110, and the message names
        // the envelope's line.
        if (long(tone.attackMs) + tone.decayMs + tone.releaseMs > tone.lengthMs)
            return fail(envelopeLine, "the envelope takes " +
                                          std::to_string(tone.attackMs + tone.decayMs + tone.releaseMs) +
                                          " ms, longer than the tone's " + std::to_string(tone.lengthMs));
        return true;
    }

private:
    bool fail(int line, const std::string& what) {
        error = fileName + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool failFile(const std::string& what) {
        error = fileName + ": " + what;
        return false;
    }

    // The statement's words must number from `least` to `most`, keyword included.
    bool wordCount(int line, const std::vector<std::string_view>& words, size_t least, size_t most,
                   const std::string& wanted) {
        // least is at least 2 in every call, so words[0] is the keyword. words[most] is the first
        // word beyond the allowed count.
        if (words.size() < least) return fail(line, "'" + std::string(words[0]) + "' wants " + wanted);
        if (words.size() > most)
            return fail(line, "unexpected '" + std::string(words[most]) + "' after " + std::string(words[0]));
        return true;
    }

    // The order of checks decides the message. An unknown keyword is reported first, then a
    // repeat, and only then the values. A repeated keyword fails even if its first use was valid.
    bool statement(int line, const std::vector<std::string_view>& words) {
        const std::string keyword(words[0]);
        if (!sawKind) {
            // words[1] is tested before wordCount, so "kind tone extra" reports the unexpected
            // 'extra' rather than a wrong first line.
            if (keyword != "kind" || words.size() < 2 || words[1] != "tone")
                return fail(line, "the first line must be 'kind tone'");
            sawKind = true;
            return wordCount(line, words, 2, 2, "tone");
        }
        if (keyword == "kind") return fail(line, "'kind' must be the first line");
        if (keyword != "name" && keyword != "wave" && keyword != "pitch" && keyword != "length" &&
            keyword != "envelope" && keyword != "volume")
            return fail(line, "unknown statement '" + keyword + "'");
        if (!seen.insert(keyword).second) return fail(line, "'" + keyword + "' is given twice");
        if (keyword == "name") return nameStatement(line, words);
        if (keyword == "wave") return waveStatement(line, words);
        if (keyword == "pitch") return pitchStatement(line, words);
        if (keyword == "length") return lengthStatement(line, words);
        if (keyword == "envelope") return envelopeStatement(line, words);
        return volumeStatement(line, words);
    }

    bool nameStatement(int line, const std::vector<std::string_view>& words) {
        if (!wordCount(line, words, 2, 2, "a name")) return false;
        // At most 100 characters from isNameCharacter's set, since build uses the name as an
        // output file name.
        bool valid = words[1].size() <= 100;
        for (size_t index = 0; valid && index < words[1].size(); ++index)
            valid = isNameCharacter(words[1][index]);
        if (!valid) return fail(line, "'name' wants letters, digits, '_' and '-' only");
        tone.name = std::string(words[1]);
        return true;
    }

    bool waveStatement(int line, const std::vector<std::string_view>& words) {
        const std::string wanted = "sine, square, triangle, saw or noise";
        if (!wordCount(line, words, 2, 2, wanted)) return false;
        for (const WaveformName& known : waveformNames) {
            if (words[1] == known.name) {
                tone.waveform = known.waveform;
                return true;
            }
        }
        return fail(line, "'wave' wants " + wanted + ", not '" + std::string(words[1]) + "'");
    }

    bool pitchStatement(int line, const std::vector<std::string_view>& words) {
        const std::string wanted = "a start and an optional end frequency in Hz, from 1 to 20000";
        if (!wordCount(line, words, 2, 3, wanted)) return false;
        if (!readDecimal(words[1], minimumPitchHz, maximumPitchHz, tone.startHz))
            return fail(line, "'pitch' wants " + wanted);
        // One value sets both ends. "pitch 880" holds 880 Hz throughout, and "pitch 880 220"
        // sweeps down.
        tone.endHz = tone.startHz;
        if (words.size() == 3 && !readDecimal(words[2], minimumPitchHz, maximumPitchHz, tone.endHz))
            return fail(line, "'pitch' wants " + wanted);
        return true;
    }

    bool lengthStatement(int line, const std::vector<std::string_view>& words) {
        const std::string wanted = "milliseconds from 1 to " + std::to_string(maximumLengthMs);
        if (!wordCount(line, words, 2, 2, wanted)) return false;
        if (!readWhole(words[1], 1, maximumLengthMs, tone.lengthMs))
            return fail(line, "'length' wants " + wanted);
        return true;
    }

    bool envelopeStatement(int line, const std::vector<std::string_view>& words) {
        const std::string wanted = "attack and decay in milliseconds, a sustain level from 0 to 1, and "
                                   "release in milliseconds";
        if (!wordCount(line, words, 5, 5, wanted)) return false;
        if (!readWhole(words[1], 0, maximumLengthMs, tone.attackMs) ||
            !readWhole(words[2], 0, maximumLengthMs, tone.decayMs) ||
            !readDecimal(words[3], 0.0, 1.0, tone.sustain) ||
            !readWhole(words[4], 0, maximumLengthMs, tone.releaseMs))
            return fail(line, "'envelope' wants " + wanted);
        // Remembered so read can report a too-long envelope at this line after all statements are
        // in.
        envelopeLine = line;
        return true;
    }

    bool volumeStatement(int line, const std::vector<std::string_view>& words) {
        if (!wordCount(line, words, 2, 2, "a level from 0 to 1")) return false;
        if (!readDecimal(words[1], 0.0, 1.0, tone.volume))
            return fail(line, "'volume' wants a level from 0 to 1");
        return true;
    }

    const std::string& fileName;
    Tone& tone;
    std::string& error;
    bool sawKind = false;
    std::set<std::string> seen;
    int envelopeLine = 0;
};

constexpr double twoPi = 6.283185307179586;

// The envelope's level at sample `index` of `count`: attack, decay and sustain from the start,
// and the release scaling whatever level was reached down to silence at the end.
double envelopeAt(const Tone& tone, size_t index, size_t count) {
    // Milliseconds become samples at 48000 per second, so 10 ms gives 480. The release is capped
    // at count, so count - release below cannot wrap around.
    const auto samplesOf = [](int ms) { return size_t(ms) * size_t(sampleRate) / 1000; };
    const size_t attack = samplesOf(tone.attackMs);
    const size_t decay = samplesOf(tone.decayMs);
    const size_t release = std::min(samplesOf(tone.releaseMs), count);
    double level = tone.sustain;
    // A zero attack or decay makes its range empty, so these divisions never divide by zero. With
    // sustain 0.5 and a 480-sample decay, sample 240 of the decay has level 0.75.
    if (index < attack)
        level = double(index) / double(attack);
    else if (index < attack + decay)
        level = 1.0 - (1.0 - tone.sustain) * double(index - attack) / double(decay);
    // The factor is 1 at the release's first sample and 1/release at the last. With a release of
    // 480 samples, index count - 240 is scaled by 0.5.
    if (release > 0 && index >= count - release) level *= double(count - index) / double(release);
    return level;
}

} // namespace

bool isToneText(std::string_view text) {
    bool tone = false;
    // The visitor answers false after the first statement, so only that statement is looked at,
    // and forEachStatement's own result is ignored. Text with no statements answers false.
    forEachStatement(text, [&tone](int, const std::vector<std::string_view>& words) {
        tone = words[0] == "kind" && words.size() >= 2 && words[1] == "tone";
        return false;
    });
    return tone;
}

bool readToneText(const std::string& fileName, std::string_view text, Tone& tone, std::string& error) {
    return Reader(fileName, tone, error).read(text);
}

std::vector<int16_t> renderTone(const Tone& tone) {
    // For a length of 250 ms, count is 250 × 48000 / 1000 = 12000 samples. A length of 0 gives no
    // samples.
    const size_t count = size_t(std::max(tone.lengthMs, 0)) * size_t(sampleRate) / 1000;
    std::vector<int16_t> samples(count);
    double phase = 0.0;
    uint32_t noiseState = 0x2545F491u;
    double noise = 0.0;
    for (size_t index = 0; index < count; ++index) {
        // progress runs from 0 at the first sample to 1 at the last, so the last sample is at
        // endHz. A single sample stays at startHz.
        const double progress = count > 1 ? double(index) / double(count - 1) : 0.0;
        const double hz = tone.startHz + (tone.endHz - tone.startHz) * progress;
        double value = 0.0;
        switch (tone.waveform) {
        case Waveform::Sine:
            value = std::sin(twoPi * phase);
            break;
        case Waveform::Square:
            value = phase < 0.5 ? 1.0 : -1.0;
            break;
        case Waveform::Triangle:
            // phase is the position within one cycle, in [0, 1). For the triangle, phase 0 gives
            // -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0.
            value = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            break;
        case Waveform::Saw:
            value = 2.0 * phase - 1.0;
            break;
        case Waveform::Noise:
            // A new random level each period: the pitch sets how bright the noise sounds.
            if (index == 0 || phase + hz / sampleRate >= 1.0) {
                noiseState = noiseState * 1664525u + 1013904223u;
                // The top 24 bits of the state give 0 to 2^24 - 1. Dividing by 2^23 and
                // subtracting 1 puts the level in [-1, 1).
                noise = double(noiseState >> 8) / double(1u << 23) - 1.0;
            }
            value = noise;
            break;
        }
        // The phase advances by cycles per sample (440 Hz gives about 0.00917), and floor keeps it
        // in [0, 1).
        phase += hz / sampleRate;
        phase -= std::floor(phase);
        // The level is clamped to [-1, 1] before scaling, so the samples stay within ±32767.
        const double level = std::clamp(value * envelopeAt(tone, index, count) * tone.volume, -1.0, 1.0);
        samples[index] = int16_t(std::lround(level * 32767.0));
    }
    return samples;
}

std::string encodeWave(const std::vector<int16_t>& samples) {
    std::string bytes;
    // Writes value in little-endian order, one byte at a time, size bytes in all.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int index = 0; index < size; ++index)
            bytes += char((value >> (8 * index)) & 0xFF);
    };
    // Two bytes per 16-bit mono sample.
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    bytes += "RIFF";
    // The RIFF size counts the bytes after its own 8-byte header: 4 for "WAVE", 8 + 16 for the fmt
    // chunk and 8 for the data header make 36, plus the samples.
    put(36 + dataSize, 4);
    bytes += "WAVEfmt ";
    // The fmt chunk's body holds 16 bytes: the format, channel count, rate, byte rate, block align
    // and bits per sample below.
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(sampleRate, 4);
    // The byte rate is 48000 samples × 2 bytes = 96000. Next come the block align of 2 bytes and
    // 16 bits per sample.
    put(sampleRate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(dataSize, 4);
    for (const int16_t sample : samples)
        put(uint16_t(sample), 2);
    return bytes;
}

} // namespace ToneText

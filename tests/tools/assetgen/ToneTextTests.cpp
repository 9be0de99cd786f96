// The tone text reader and renderer: what a good text gives (defaults included), the message of
// each mistake by file and line, and the rendered samples: length, pitch and its sweep, the
// envelope's shape, each waveform's levels, repeatable noise, and the WAV file around them.
#include "tools/assetgen/ToneText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ToneText::Tone;
using ToneText::Waveform;

// Reads the text as the file "tone.txt" and fails the test with the reader's message if the text
// is refused.
Tone toneTextRead(const std::string& text) {
    Tone tone;
    std::string error;
    EXPECT_TRUE(ToneText::readToneText("tone.txt", text, tone, error)) << error;
    return tone;
}

// Upward zero crossings among samples [from, to): the periods of a tone.
int toneRisingCrossings(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int count = 0;
    // Starting at max(from, 1) lets index - 1 stay valid when from is 0. A negative sample
    // followed by a zero or positive one counts as one crossing, which is one per period of a wave
    // centred on zero.
    for (size_t index = std::max<size_t>(from, 1); index < to; ++index)
        if (samples[index - 1] < 0 && samples[index] >= 0) ++count;
    return count;
}

int16_t tonePeak(const std::vector<int16_t>& samples, size_t from, size_t to) {
    // The peak is the largest absolute sample in [from, to), and an empty range gives 0.
    int peak = 0;
    for (size_t index = from; index < to; ++index)
        peak = std::max(peak, std::abs(int(samples[index])));
    return int16_t(peak);
}

TEST(ToneTextTest, ReadsEveryStatementAndKeepsTheDefaults) {
    // Trailing comments and blank lines are allowed, and the end pitch can be a decimal such as
    // 440.5.
    const Tone tone = toneTextRead("# a chime\n"
                                   "kind tone   # the mark\n"
                                   "\n"
                                   "name chime_2\n"
                                   "wave triangle\n"
                                   "pitch 880 440.5\n"
                                   "length 600\n"
                                   "envelope 5 120 0.25 400\n"
                                   "volume 0.5\n");
    EXPECT_EQ(tone.name, "chime_2");
    EXPECT_EQ(tone.waveform, Waveform::Triangle);
    EXPECT_DOUBLE_EQ(tone.startHz, 880.0);
    EXPECT_DOUBLE_EQ(tone.endHz, 440.5);
    EXPECT_EQ(tone.lengthMs, 600);
    EXPECT_EQ(tone.attackMs, 5);
    EXPECT_EQ(tone.decayMs, 120);
    EXPECT_DOUBLE_EQ(tone.sustain, 0.25);
    EXPECT_EQ(tone.releaseMs, 400);
    EXPECT_DOUBLE_EQ(tone.volume, 0.5);

    // The statements may come in any order after kind.
    const Tone plain = toneTextRead("kind tone\nwave noise\nlength 1\npitch 300\n");
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(plain.waveform, Waveform::Noise);
    // With a single pitch value the end frequency equals the start.
    EXPECT_DOUBLE_EQ(plain.endHz, 300.0);
    EXPECT_EQ(plain.attackMs + plain.decayMs + plain.releaseMs, 0);
    EXPECT_DOUBLE_EQ(plain.sustain, 1.0);
    // With no envelope, all three times are 0 and sustain is 1. The volume defaults to 0.8 and the
    // name to empty.
    EXPECT_DOUBLE_EQ(plain.volume, 0.8);

    // Only the first line that is neither a comment nor blank counts, and it must be "kind tone";
    // an empty text is not tone text.
    EXPECT_TRUE(ToneText::isToneText("# first a comment\n\nkind tone\n"));
    EXPECT_FALSE(ToneText::isToneText("kind sheet\n"));
    EXPECT_FALSE(ToneText::isToneText("size 1 1\nkind tone\n"));
    EXPECT_FALSE(ToneText::isToneText(""));
}

struct ToneMistake {
    const char* text;
    const char* error;
};

TEST(ToneTextTest, EachMistakeIsNamedByFileAndLine) {
    // Each error is a prefix of the real message. Missing wave or length is a whole-file fault
    // with no line number. A pitch must be a plain decimal above 0 and no higher than 20000, so
    // nan and 1e3 are refused. A length of 99999999999999 is refused like any other length outside
    // 1 to 30000.
    const ToneMistake mistakes[] = {
        {"", "tone.txt: holds no tone (no 'kind tone' line)"},
        {"wave sine\n", "tone.txt:1: the first line must be 'kind tone'"},
        {"kind sheet\n", "tone.txt:1: the first line must be 'kind tone'"},
        {"kind tone please\n", "tone.txt:1: unexpected 'please' after kind"},
        {"kind tone\nkind tone\n", "tone.txt:2: 'kind' must be the first line"},
        {"kind tone\nlength 10\n", "tone.txt: no 'wave' line"},
        {"kind tone\nwave sine\n", "tone.txt: no 'length' line"},
        {"kind tone\nwave organ\n",
         "tone.txt:2: 'wave' wants sine, square, triangle, saw or noise, not 'organ'"},
        {"kind tone\nwave\n", "tone.txt:2: 'wave' wants sine, square, triangle, saw or noise"},
        {"kind tone\nwave sine\nwave saw\n", "tone.txt:3: 'wave' is given twice"},
        {"kind tone\nloudness 3\n", "tone.txt:2: unknown statement 'loudness'"},
        {"kind tone\npitch 0\n", "tone.txt:2: 'pitch' wants a start and an optional end frequency in Hz"},
        {"kind tone\npitch 440 20001\n", "tone.txt:2: 'pitch' wants a start"},
        {"kind tone\npitch -5\n", "tone.txt:2: 'pitch' wants a start"},
        {"kind tone\npitch nan\n", "tone.txt:2: 'pitch' wants a start"},
        {"kind tone\npitch 1e3\n", "tone.txt:2: 'pitch' wants a start"},
        {"kind tone\npitch 4.4.0\n", "tone.txt:2: 'pitch' wants a start"},
        {"kind tone\npitch 440 880 990\n", "tone.txt:2: unexpected '990' after pitch"},
        {"kind tone\nlength 0\n", "tone.txt:2: 'length' wants milliseconds from 1 to 30000"},
        {"kind tone\nlength 30001\n", "tone.txt:2: 'length' wants milliseconds"},
        {"kind tone\nlength 10.5\n", "tone.txt:2: 'length' wants milliseconds"},
        {"kind tone\nlength 99999999999999\n", "tone.txt:2: 'length' wants milliseconds"},
        {"kind tone\nenvelope 1 2 0.5\n", "tone.txt:2: 'envelope' wants attack and decay in milliseconds"},
        {"kind tone\nenvelope 1 2 1.5 3\n", "tone.txt:2: 'envelope' wants attack"},
        {"kind tone\nvolume 2\n", "tone.txt:2: 'volume' wants a level from 0 to 1"},
        {"kind tone\nname a/b\n", "tone.txt:2: 'name' wants letters, digits, '_' and '-' only"},
        {"kind tone\nwave sine\nlength 100\n\nenvelope 40 40 0.5 30\n",
         "tone.txt:5: the envelope takes 110 ms, longer than the tone's 100"},
    };
    for (const ToneMistake& mistake : mistakes) {
        Tone tone;
        std::string error;
        EXPECT_FALSE(ToneText::readToneText("tone.txt", mistake.text, tone, error)) << mistake.text;
        // rfind(prefix, 0) can only match at position 0, so it returns 0 exactly when the error
        // starts with the expected text.
        EXPECT_EQ(error.rfind(mistake.error, 0), 0u) << mistake.text << "\ngave: " << error;
    }
}

TEST(ToneTextTest, RendersThePitchSweepAndTheEnvelope) {
    // One second rising from 100 to 300 Hz: 200 periods in all, fewer in the first half.
    const Tone sweep = toneTextRead("kind tone\nwave sine\npitch 100 300\nlength 1000\nvolume 1\n"
                                    "envelope 100 100 0.5 200\n");
    const std::vector<int16_t> samples = ToneText::renderTone(sweep);
    // One second of tone gives sampleRate samples.
    ASSERT_EQ(samples.size(), size_t(ToneText::sampleRate));
    const size_t half = samples.size() / 2;
    const int early = toneRisingCrossings(samples, 0, half);
    const int late = toneRisingCrossings(samples, half, samples.size());
    // The counts match a linear rise in frequency. The first half second averages 150 Hz, giving
    // 75 periods, and the second averages 250 Hz, giving 125; the 2-period tolerance allows for
    // edge effects.
    EXPECT_NEAR(early + late, 200, 2);
    EXPECT_NEAR(early, 75, 2);
    EXPECT_NEAR(late, 125, 2);

    // Silent at the start, full at the end of the attack, at the sustain level in the middle,
    // falling to silence through the release.
    const size_t ms = ToneText::sampleRate / 1000;
    // The attack starts from zero, so the very first sample is exactly 0.
    EXPECT_EQ(samples.front(), 0);
    EXPECT_LT(tonePeak(samples, 0, 10 * ms), 32767 * 0.15);
    // The attack ends at 100 ms, so the window from 90 to 110 ms holds the loudest stretch.
    EXPECT_GT(tonePeak(samples, 90 * ms, 110 * ms), 32767 * 0.9);
    const int16_t sustained = tonePeak(samples, 400 * ms, 600 * ms);
    // The decay reaches the sustain level of 0.5 at 200 ms, and the level holds until the release
    // begins at 1000 − 200 = 800 ms.
    EXPECT_NEAR(sustained, 32767 * 0.5, 32767 * 0.02);
    // Halfway through the release, at 900 ms, the level has fallen from 0.5 to 0.25.
    EXPECT_NEAR(tonePeak(samples, 890 * ms, 910 * ms), 32767 * 0.25, 32767 * 0.04);
    EXPECT_LT(tonePeak(samples, samples.size() - ms, samples.size()), 32767 * 0.01);
}

// wave and pitch are pasted into the text as they stand, and distinctAtLeast is the minimum number
// of different sample values required.
struct ToneWaveLevels {
    const char* wave;
    const char* pitch;
    int distinctAtLeast;
};

TEST(ToneTextTest, EachWaveformSpansItsLevelsAndNoiseRepeats) {
    // Without an envelope each wave reaches the volume both ways: the square only there, the
    // others through many levels between (noise takes a new level each period of its pitch).
    const ToneWaveLevels waves[] = {
        {"sine", "200", 100}, {"square", "200", 2},     {"triangle", "200", 100},
        {"saw", "200", 100},  {"noise", "20000", 1000},
    };
    for (const ToneWaveLevels& wave : waves) {
        // No envelope line is given, so the level is constant at the volume of 0.5 for all 100 ms.
        const Tone tone = toneTextRead(std::string("kind tone\nwave ") + wave.wave + "\npitch " + wave.pitch +
                                       "\nlength 100\nvolume 0.5\n");
        const std::vector<int16_t> samples = ToneText::renderTone(tone);
        // 100 ms at 48000 samples per second gives 4800 samples.
        ASSERT_EQ(samples.size(), 4800u) << wave.wave;
        // The lowest and highest samples must each reach half of full scale within 3%.
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_NEAR(*low, -0.5 * 32767, 32767 * 0.03) << wave.wave;
        EXPECT_NEAR(*high, 0.5 * 32767, 32767 * 0.03) << wave.wave;
        std::vector<int16_t> levels = samples;
        std::sort(levels.begin(), levels.end());
        const auto distinct = std::unique(levels.begin(), levels.end()) - levels.begin();
        // Noise at 20000 Hz takes a new level 2000 times in 0.1 s, comfortably above the 1000
        // required.
        EXPECT_GE(distinct, wave.distinctAtLeast) << wave.wave;
        if (std::string(wave.wave) == "square") {
            EXPECT_EQ(distinct, 2);
        }
        // Rendering twice must give identical samples, so even the noise comes out the same every
        // time.
        EXPECT_EQ(ToneText::renderTone(tone), samples) << wave.wave << " renders the same twice";
    }
}

TEST(ToneTextTest, WaveFileHoldsTheSamplesBehindAPlainHeader) {
    // These samples cover zero, the smallest steps either way, and both int16 extremes.
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
    const std::string wave = ToneText::encodeWave(samples);
    // The header is 44 bytes, followed by 2 bytes for each of the 5 samples.
    ASSERT_EQ(wave.size(), 44u + 10u);
    // Reads a little-endian number by folding its bytes from the last one to the first.
    const auto number = [&wave](size_t at, int size) {
        uint32_t value = 0;
        for (int index = size - 1; index >= 0; --index)
            value = value << 8 | uint8_t(wave[at + index]);
        return value;
    };
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 54 − 8 = 46.
    EXPECT_EQ(number(4, 4), 46u);
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(number(16, 4), 16u);
    EXPECT_EQ(number(20, 2), 1u); // PCM
    EXPECT_EQ(number(22, 2), 1u); // mono
    EXPECT_EQ(number(24, 4), 48000u);
    // The byte rate is 48000 samples × 2 bytes = 96000, and each block is 2 bytes of 16 bits.
    EXPECT_EQ(number(28, 4), 96000u);
    EXPECT_EQ(number(32, 2), 2u);
    EXPECT_EQ(number(34, 2), 16u);
    EXPECT_EQ(wave.substr(36, 4), "data");
    // The data chunk holds 10 bytes, two for each sample.
    EXPECT_EQ(number(40, 4), 10u);
    // Sample i starts at byte 44 + 2i, so 32767 sits at 50, and -32768 at 52 shows as 0x8000 in
    // two's complement.
    EXPECT_EQ(number(50, 2), 0x7FFFu);
    EXPECT_EQ(number(52, 2), 0x8000u);
    // 1 at byte 46 and -1 at byte 48, stored as 0xFFFF.
    EXPECT_EQ(number(46, 2), 0x0001u);
    EXPECT_EQ(number(48, 2), 0xFFFFu);
}

} // namespace

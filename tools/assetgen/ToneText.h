// The tone text that the `assetgen` tool renders into a WAV file: one voice described by a
// waveform, a pitch that sweeps from a start to an end frequency, a length and an envelope, so
// that the demo's sounds are made at build time from a few lines of text. The reader checks every
// value against the limits below and names the file and line of the first mistake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ToneText {

enum class Waveform { Sine, Square, Triangle, Saw, Noise };

// Limits that keep a tone audible, short and within what the sound banks take.
constexpr int sampleRate = 48000;
constexpr double minimumPitchHz = 1.0;
constexpr double maximumPitchHz = 20000.0;
constexpr int maximumLengthMs = 30000;

struct Tone {
    std::string name; // the `name` statement: the output's base name; empty when not given
    Waveform waveform = Waveform::Sine;
    double startHz = 440.0;
    double endHz = 440.0;
    int lengthMs = 0;
    // The envelope: the rise to full level, the fall to the sustain level, and the fall to silence
    // that ends the tone; together never longer than the tone.
    int attackMs = 0;
    int decayMs = 0;
    double sustain = 1.0;
    int releaseMs = 0;
    double volume = 0.8;
};

// True when the text's first statement is `kind tone`, the mark by which a build tells tones from art.
bool isToneText(std::string_view text);

// Reads the text of the file named fileName (the name only labels the messages). The text opens
// with `kind tone` and needs a `wave` and a `length`. False with error reading "FILE:LINE: what is
// wrong" (or "FILE: what is wrong" for the file as a whole).
bool readToneText(const std::string& fileName, std::string_view text, Tone& tone, std::string& error);

// The tone's mono samples at sampleRate. Noise comes from a fixed seed, so a build is repeatable.
std::vector<int16_t> renderTone(const Tone& tone);

// A RIFF WAVE file of 16-bit mono PCM samples at sampleRate.
std::string encodeWave(const std::vector<int16_t>& samples);

} // namespace ToneText

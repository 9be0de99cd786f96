// assetgen: art from text. `assetgen sheet IN.txt -o OUT` writes OUT.png and OUT.json, a sprite
// sheet whose description also serves as an animation file when the text tags frames; `assetgen
// grid IN.txt -o OUT` writes OUT.png, a grid of equal cells (a tile set); `assetgen font IN.txt -o
// OUT` writes OUT.fnt and its page OUT.png; `assetgen tone IN.txt -o OUT` renders OUT.wav. `assetgen
// build IN.txt... -d DIR` takes the kind from each text's `kind` line and writes into
// DIR/spritesheets, DIR/fonts or DIR/sounds. Errors name the file and
// line; a failed run leaves its outputs as they were. Status 1 on failure, 2 for a wrong command line.
#include "tools/assetgen/ArtOutputs.h"
#include "tools/assetgen/ArtText.h"
#include "tools/assetgen/ToneText.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using ArtText::ArtKind;
using Tools::ToolArguments;
using Tools::ToolOption;
namespace fs = std::filesystem;

int usage() {
    std::printf("usage: assetgen sheet IN.txt -o OUT       OUT.png and OUT.json, a sprite sheet\n"
                "       assetgen grid IN.txt -o OUT        OUT.png, a grid of equal cells\n"
                "       assetgen font IN.txt -o OUT        OUT.fnt and its page OUT.png, a bitmap font\n"
                "       assetgen tone IN.txt -o OUT        OUT.wav, a tone (16-bit mono, 48000 Hz)\n"
                "       assetgen build IN.txt... -d DIR    each text by its kind line, into\n"
                "                                          DIR/spritesheets, DIR/fonts or DIR/sounds\n"
                "The text: 'kind sheet|grid|font' first (required by build), then 'size W H', then\n"
                "'columns N', 'name NAME', 'color C #RRGGBB[AA]', 'frame NAME' followed by H rows of W\n"
                "palette characters ('.' is transparent unless defined), and for sheets 'tag NAME FROM\n"
                "TO loop|once' and 'duration MS'. Lines starting with '#' are comments.\n"
                "A tone text: 'kind tone' first, then 'wave sine|square|triangle|saw|noise', 'length MS',\n"
                "and optionally 'pitch START_HZ [END_HZ]' (a sweep; 440 when not given), 'envelope\n"
                "ATTACK_MS DECAY_MS SUSTAIN RELEASE_MS' (sustain a level from 0 to 1), 'volume LEVEL'\n"
                "(0 to 1, 0.8 when not given) and 'name NAME'.\n"
                "  -h, --help      this text\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "assetgen: %s\n", message.c_str());
    return 1;
}

// A face name the font reader accepts: its letters, digits, '_', '-' and blanks; others become '_'.
std::string faceNameOf(const std::string& name) {
    std::string face = name;
    for (char& c : face) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == ' ';
        if (!kept) c = '_';
    }
    return face.empty() ? std::string("font") : face;
}

// Reads the text and writes its outputs at the base path OUT; the kind is the command's, or with
// Unknown the text's own. Answers the exit status.
int makeArt(const std::string& input, ArtKind kind, const std::string& outputBase) {
    std::string text, error;
    if (!Tools::readWholeFile(input, text, error) || !Tools::checkText(input, text, error))
        return fail(error);
    ArtText::Art art;
    ArtText::ArtImage image;
    std::string png;
    if (!ArtText::readArtText(input, text, kind, art, error) ||
        !ArtText::layOutArt(input, art, image, error) || !ArtText::encodePng(image, png, error))
        return fail(error);
    const std::string bareName = fs::path(outputBase).filename().string();
    const std::string imageFile = bareName + ".png";
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back(outputBase + ".png", std::move(png));
    if (art.kind == ArtKind::Sheet)
        files.emplace_back(outputBase + ".json", ArtText::sheetDescription(art, image, bareName));
    if (art.kind == ArtKind::Font)
        files.emplace_back(outputBase + ".fnt",
                           ArtText::fontDescription(art, image, faceNameOf(bareName), imageFile));
    return Tools::writeFilesTogether(files, error) ? 0 : fail(error);
}

// Reads the tone text and writes OUT.wav at the base path OUT. Answers the exit status.
int makeTone(const std::string& input, const std::string& outputBase) {
    std::string text, error;
    if (!Tools::readWholeFile(input, text, error) || !Tools::checkText(input, text, error))
        return fail(error);
    ToneText::Tone tone;
    if (!ToneText::readToneText(input, text, tone, error)) return fail(error);
    const std::vector<std::pair<std::string, std::string>> files = {
        {outputBase + ".wav", ToneText::encodeWave(ToneText::renderTone(tone))}};
    return Tools::writeFilesTogether(files, error) ? 0 : fail(error);
}

int makeOne(ArtKind kind, const ToolArguments& arguments) {
    const std::string program =
        std::string("assetgen ") + (kind == ArtKind::Unknown ? "tone" : ArtText::artKindName(kind));
    if (arguments.operands.empty()) return Tools::reportUsageError(program.c_str(), "missing IN.txt");
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program.c_str(),
                                       "unexpected argument '" + arguments.operands[1] + "'");
    const char* output = arguments.value("-o");
    if (output == nullptr || *output == '\0')
        return Tools::reportUsageError(program.c_str(), "missing -o OUT");
    if (kind == ArtKind::Unknown) return makeTone(arguments.operands[0], output);
    return makeArt(arguments.operands[0], kind, output);
}

// The kind of a text, read only for the folder its outputs go to; the full read follows.
int build(const ToolArguments& arguments) {
    if (arguments.operands.empty()) return Tools::reportUsageError("assetgen build", "missing IN.txt");
    const char* folder = arguments.value("-d");
    if (folder == nullptr || *folder == '\0')
        return Tools::reportUsageError("assetgen build", "missing -d DIR");
    for (const std::string& input : arguments.operands) {
        std::string text, error;
        if (!Tools::readWholeFile(input, text, error) || !Tools::checkText(input, text, error))
            return fail(error);
        const bool isTone = ToneText::isToneText(text);
        ArtText::Art art;
        ToneText::Tone tone;
        if (isTone ? !ToneText::readToneText(input, text, tone, error)
                   : !ArtText::readArtText(input, text, ArtKind::Unknown, art, error))
            return fail(error);
        const std::string& given = isTone ? tone.name : art.name;
        const std::string name = given.empty() ? fs::path(input).stem().string() : given;
        const char* subfolder = isTone ? "sounds" : art.kind == ArtKind::Font ? "fonts" : "spritesheets";
        const fs::path place = fs::path(folder) / subfolder;
        std::error_code made;
        fs::create_directories(place, made);
        if (made) return fail("cannot make " + place.string() + ": " + made.message());
        const std::string output = (place / name).string();
        const int status = isTone ? makeTone(input, output) : makeArt(input, art.kind, output);
        if (status != 0) return status;
    }
    return 0;
}

int runCommandLine(int argc, char** argv) {
    ToolArguments leading;
    const int index = Tools::findToolCommand(argc, argv, leading);
    if (!leading.error.empty()) return Tools::reportUsageError("assetgen", leading.error);
    if (leading.help) return usage();
    if (index >= argc)
        return Tools::reportUsageError("assetgen", "missing command; use sheet, grid, font, tone or build");
    const std::string command = argv[index];
    static const ToolOption makeOptions[] = {{"-o", nullptr, true}};
    static const ToolOption buildOptions[] = {{"-d", nullptr, true}};
    const bool building = command == "build";
    // A tone has no art kind: Unknown stands for it below.
    const bool toning = command == "tone";
    const ArtKind kind = ArtText::artKindNamed(command);
    if (!building && !toning && kind == ArtKind::Unknown)
        return Tools::reportUsageError("assetgen", "unknown command '" + command + "'");
    const ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, index + 1, building ? buildOptions : makeOptions,
                                  building ? std::size(buildOptions) : std::size(makeOptions));
    if (arguments.help) return usage();
    if (!arguments.error.empty())
        return Tools::reportUsageError(("assetgen " + command).c_str(), arguments.error);
    return building ? build(arguments) : makeOne(kind, arguments);
}

} // namespace

int main(int argc, char** argv) {
    return runCommandLine(argc, argv);
}

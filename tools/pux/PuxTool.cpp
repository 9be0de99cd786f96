// pux: command-line access to the engine foundation's file forms. `pux version` prints the
// engine's version line; `pux pp FILE` prints the preprocessed source; `pux dict` converts and
// checks dictionary files in either form; the codec subcommands read standard input and write
// standard output: b85, compress/decompress, gzip/gunzip, encrypt/decrypt. Errors go to standard
// error, status 1.
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reports logged errors and warnings on standard error instead of taking the fatal path.
class ToolApp : public PuxAppInterface {
public:
    puxstatus showErrorAlert(const char* text) override {
        std::fprintf(stderr, "pux: %s\n", text);
        return PuxStatusHandled;
    }
    puxstatus showWarningAlert(const char* text) override {
        std::fprintf(stderr, "pux: warning: %s\n", text);
        return PuxStatusHandled;
    }
};

int usage() {
    std::fprintf(stderr, "usage: pux version\n"
                         "       pux pp FILE   (prints the preprocessed source)\n"
                         "       pux dict text [--flags N] FILE   (either form in, the text form out)\n"
                         "       pux dict binary FILE -o OUT      (either form in, the binary form out)\n"
                         "       pux dict check FILE              (prints ok or the reader's error)\n"
                         "       pux b85 encode [--compress] [--escape]\n"
                         "       pux b85 decode [--decompress]\n"
                         "       pux compress | decompress | gzip | gunzip\n"
                         "       pux encrypt --key HEX | decrypt --key HEX   (HEX: 32 hex digits)\n"
                         "The codec commands read standard input and write standard output; for the\n"
                         "dict commands a FILE or OUT of - means standard input or output.\n");
    return 2;
}

int fail(const char* message) {
    std::fprintf(stderr, "pux: %s\n", message);
    return 1;
}

// All of standard input as a data object; null when it cannot be read or held.
PuxData* readStandardInput() {
    size_t capacity = 65536;
    size_t used = 0;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (buffer == nullptr) return nullptr;
    for (;;) {
        if (used == capacity) {
            if (capacity >= PuxDataMaxLength) {
                std::free(buffer);
                return nullptr;
            }
            size_t grown = capacity * 2 > PuxDataMaxLength ? PuxDataMaxLength : capacity * 2;
            auto* moved = static_cast<uint8_t*>(std::realloc(buffer, grown));
            if (moved == nullptr) {
                std::free(buffer);
                return nullptr;
            }
            buffer = moved;
            capacity = grown;
        }
        size_t got = std::fread(buffer + used, 1, capacity - used, stdin);
        used += got;
        if (got == 0) break;
    }
    if (std::ferror(stdin)) {
        std::free(buffer);
        return nullptr;
    }
    return PuxDataWithBytesNoCopy(buffer, static_cast<uint32_t>(used));
}

int writeStandardOutput(const void* bytes, size_t length) {
    if (length > 0 && std::fwrite(bytes, 1, length, stdout) != length) return fail("cannot write the output");
    if (std::fflush(stdout) != 0) return fail("cannot write the output");
    return 0;
}

int writeData(PuxData* data, const char* failure) {
    if (data == nullptr) return fail(failure);
    return writeStandardOutput(data->bytes, data->length);
}

bool hasFlag(int argc, char** argv, int first, const char* flag) {
    for (int i = first; i < argc; i++) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "--key HEX" from the arguments into a key record.
bool parseKey(int argc, char** argv, PuxCipherKey* key) {
    for (int i = 2; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--key") != 0) continue;
        const char* hex = argv[i + 1];
        if (std::strlen(hex) != 32) return false;
        for (int k = 0; k < 16; k++) {
            int high = hexDigit(hex[2 * k]);
            int low = hexDigit(hex[2 * k + 1]);
            if (high < 0 || low < 0) return false;
            key->bytes[k] = static_cast<uint8_t>(high << 4 | low);
        }
        return true;
    }
    return false;
}

int base85(int argc, char** argv, PuxData* input) {
    if (argc < 3) return usage();
    if (std::strcmp(argv[2], "encode") == 0) {
        if (input->length == 0) return 0;
        PuxString* text =
            input->encodeBase85(hasFlag(argc, argv, 3, "--compress"), hasFlag(argc, argv, 3, "--escape"));
        if (text == nullptr) return fail("cannot encode the input");
        if (int status = writeStandardOutput(text->text, static_cast<size_t>(text->length))) return status;
        return writeStandardOutput("\n", 1);
    }
    if (std::strcmp(argv[2], "decode") == 0) {
        // The text ends at the first line end or space, so a trailing newline does not count.
        uint32_t end = 0;
        while (end < input->length && input->bytes[end] > ' ')
            end++;
        char* text = static_cast<char*>(std::malloc(end + 1));
        if (text == nullptr) return fail("out of memory");
        std::memcpy(text, input->bytes, end);
        text[end] = 0;
        PuxData* decoded = PuxNew<PuxData>();
        bool decodedWhole =
            decoded != nullptr && decoded->decodeBase85(text, hasFlag(argc, argv, 3, "--decompress"));
        std::free(text);
        if (!decodedWhole) return fail("the base85 text does not hold sound compressed data");
        return writeData(decoded, "cannot decode the input");
    }
    return usage();
}

// The whole file; false when it cannot be read. The preprocessor reads it up to a NUL byte.
bool readTextFile(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

// Errors of the preprocessor reach standard error through the tool's application.
int preprocess(int argc, char** argv) {
    if (argc != 3) return usage();
    std::string source;
    if (!readTextFile(argv[2], source)) return fail("cannot read the file");
    char* result = PuxPreprocess(source.c_str(), nullptr, 0, argv[2]);
    if (result == nullptr) return 1;
    int status = writeStandardOutput(result, std::strlen(result));
    PuxTempBufferFree(result);
    return status;
}

// A whole file, or standard input for "-", as a data object; null when it cannot be read.
PuxData* readInput(const char* path) {
    if (std::strcmp(path, "-") == 0) return readStandardInput();
    std::string bytes;
    if (!readTextFile(path, bytes) || bytes.size() > PuxDataMaxLength) return nullptr;
    void* buffer = std::malloc(bytes.size() + 1);
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return PuxDataWithBytesNoCopy(buffer, static_cast<uint32_t>(bytes.size()));
}

int writeOutput(const char* path, const void* bytes, size_t length) {
    if (std::strcmp(path, "-") == 0) return writeStandardOutput(bytes, length);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return fail("cannot open the output file");
    bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    written = std::fclose(file) == 0 && written;
    return written ? 0 : fail("cannot write the output file");
}

// `dict text|binary|check`: reads the file in either form, then writes or checks it.
int dictionary(int argc, char** argv) {
    if (argc < 4) return usage();
    const char* action = argv[2];
    const char* path = nullptr;
    const char* output = nullptr;
    int32_t flags = PuxTextNoEnclosing;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--flags") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || value < 0 || value > 7) return fail("--flags takes a number from 0 to 7");
            flags = static_cast<int32_t>(value);
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    const bool text = std::strcmp(action, "text") == 0;
    const bool binary = std::strcmp(action, "binary") == 0;
    const bool check = std::strcmp(action, "check") == 0;
    if (path == nullptr || !(text || binary || check) || (binary != (output != nullptr))) return usage();

    PuxData* input = readInput(path);
    if (input == nullptr) return fail("cannot read the input");
    PuxObject* parsed = PuxParseData(input, nullptr);
    if (check) {
        if (!PuxIsError(parsed)) {
            std::printf("ok\n");
            return 0;
        }
        std::printf("%s\n", PuxErrorMessage(parsed));
        return 1;
    }
    if (PuxIsError(parsed)) return fail(PuxErrorMessage(parsed));
    if (binary) {
        PuxData* data = PuxDictionaryToBinaryData(parsed, 100);
        if (data == nullptr) return fail("the binary form cannot hold this data");
        return writeOutput(output, data->bytes, data->length);
    }
    // A top-level array keeps its brackets: without them the text would read as a dictionary.
    PuxMutableString* written =
        parsed->typeId() == PuxTypeDictionary
            ? static_cast<PuxDictionary*>(parsed)->textWithIndent(0, flags)
            : static_cast<PuxArrayStorage*>(parsed)->textWithIndent(0, flags & ~PuxTextNoEnclosing);
    if (written == nullptr) return fail("out of memory");
    return writeStandardOutput(written->text, static_cast<size_t>(written->length));
}

int runCommand(int argc, char** argv) {
    const char* command = argv[1];
    if (std::strcmp(command, "version") == 0) {
        std::printf("Gloamrun engine foundation 1.0.0\n");
        return 0;
    }
    if (std::strcmp(command, "pp") == 0) return preprocess(argc, argv);
    if (std::strcmp(command, "dict") == 0) return dictionary(argc, argv);
    bool ciphers = std::strcmp(command, "encrypt") == 0 || std::strcmp(command, "decrypt") == 0;
    bool known = ciphers || std::strcmp(command, "b85") == 0 || std::strcmp(command, "compress") == 0 ||
                 std::strcmp(command, "decompress") == 0 || std::strcmp(command, "gzip") == 0 ||
                 std::strcmp(command, "gunzip") == 0;
    if (!known) return usage();
    PuxCipherKey key{};
    if (ciphers && !parseKey(argc, argv, &key)) return fail("--key needs 32 hexadecimal digits (16 bytes)");

    PuxData* input = readStandardInput();
    if (input == nullptr) return fail("cannot read standard input");
    if (std::strcmp(command, "b85") == 0) return base85(argc, argv, input);
    if (input->length == 0) return fail("the input is empty");
    if (std::strcmp(command, "compress") == 0)
        return writeData(input->compressed(), "cannot compress the input");
    if (std::strcmp(command, "decompress") == 0) {
        return writeData(input->decompressed(), "the input is not sound compressed data");
    }
    if (std::strcmp(command, "gzip") == 0) return writeData(input->gzip(), "cannot gzip the input");
    if (std::strcmp(command, "gunzip") == 0)
        return writeData(input->gunzip(), "the input is not a sound gzip or zlib stream");
    if (std::strcmp(command, "encrypt") == 0)
        return writeData(input->encrypt(&key), "cannot encrypt the input");
    return writeData(input->decrypt(&key), "cannot decrypt the input: wrong key or damaged data");
}

} // namespace

int main(int argc, char** argv) {
    PuxFoundationStart();
    ToolApp app;
    PuxSetRunningApp(&app);
    int status = argc < 2 ? usage() : runCommand(argc, argv);
    PuxAutoreleasePoolDrainAll();
    PuxSetRunningApp(nullptr);
    return status;
}

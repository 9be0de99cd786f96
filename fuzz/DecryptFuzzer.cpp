// Fuzzes the decipherer: the first 16 bytes are the key record, the rest the enciphered data.
// Also checks the round trips of the envelope and the scrambler under that key.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Inputs shorter than a key record are skipped, and halving PuxDataMaxLength leaves room for
    // what sealing adds to the body below.
    if (size < sizeof(PuxCipherKey) || size > PuxDataMaxLength / 2) return 0;
    PuxAutoreleaseScope scope;
    PuxCipherKey key;
    std::memcpy(key.bytes, bytes, sizeof key.bytes);
    const uint8_t* body = bytes + sizeof key.bytes;
    const auto n = static_cast<uint32_t>(size - sizeof key.bytes);

    PuxData* data = PuxDataWithLength(n);
    if (n > 0) std::memcpy(data->bytes, body, n);
    PuxData* opened = data->decrypt(&key);
    // A successful open must give at least one byte and at least 9 fewer than it was given; for n
    // = 20, opened->length may be 1 to 11.
    if (opened != nullptr && (opened->length == 0 || opened->length + 9 > n)) std::abort();
    PuxString* text = PuxDecryptString(data, &key);
    // A deciphered string may never be longer than the enciphered bytes it came from.
    if (text != nullptr && static_cast<uint32_t>(text->length) > n) std::abort();

    if (n == 0) return 0;
    // Sealing and then opening under the same key must give back the body byte for byte.
    PuxData* sealed = data->encrypt(&key);
    if (sealed == nullptr) std::abort();
    PuxData* back = sealed->decrypt(&key);
    if (back == nullptr || back->length != n || std::memcmp(back->bytes, body, n) != 0) std::abort();

    // Descrambling twice under one key must restore the body, so the check requires the scrambler
    // to undo itself.
    PuxData* scrambled = PuxDescrambleBytes(body, n, &key);
    PuxData* unscrambled = PuxDescrambleBytes(scrambled->bytes, n, &key);
    if (std::memcmp(unscrambled->bytes, body, n) != 0) std::abort();
    return 0;
}

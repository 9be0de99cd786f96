// SHA-256, for the two digests the sound banks hold: the digest of the key a bank was built
// with (so that the key itself is never stored) and the 64-bit identities of paths and banks,
// which let the parts of one bank, loaded from separate files, find each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace FmodStandIn {

using Digest = std::array<uint8_t, 32>;

Digest sha256(const void* bytes, size_t length);

// The digest a bank stores for the key it was built with; the key text never leaves this call.
Digest keyDigest(std::string_view key);

// The identity of a bus, VCA or event path ("bus:/sfx"), and of a bank by its name.
uint64_t pathIdentity(std::string_view path);
uint64_t bankIdentity(std::string_view name);

} // namespace FmodStandIn

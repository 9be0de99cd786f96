// Runtime UUIDs: 16 bytes in RFC 4122 order, from the system's GUID generator.
#pragma once

#include <cstdint>

// Fills the 16 bytes and returns the same pointer. A failing generator gives 16 zero bytes and
// the warning "kz_uuid_generate: CoCreateGuid returned result 0x%X.".
uint8_t* kz_uuid_generate(uint8_t* uuid);

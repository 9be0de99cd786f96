// A GUID keeps its first three fields as native integers; a UUID stores them big-endian, then
// the last eight bytes as they are.
#include "runtime/KZUUID.h"

#include "runtime/KZDiagnostics.h"
#include "sys/win32/base/Win32Com.h"

#include <cstring>

uint8_t* kz_uuid_generate(uint8_t* uuid) {
    GUID guid{};
    const HRESULT result = CoCreateGuid(&guid);
    if (result != S_OK) {
        KZWarning("kz_uuid_generate: CoCreateGuid returned result 0x%X.", static_cast<unsigned>(result));
        std::memset(uuid, 0, 16);
        return uuid;
    }
    uuid[0] = static_cast<uint8_t>(guid.Data1 >> 24);
    uuid[1] = static_cast<uint8_t>(guid.Data1 >> 16);
    uuid[2] = static_cast<uint8_t>(guid.Data1 >> 8);
    uuid[3] = static_cast<uint8_t>(guid.Data1);
    uuid[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    uuid[5] = static_cast<uint8_t>(guid.Data2);
    uuid[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    uuid[7] = static_cast<uint8_t>(guid.Data3);
    std::memcpy(uuid + 8, guid.Data4, 8);
    return uuid;
}

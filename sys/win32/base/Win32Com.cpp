// The apartment calls answer at once; CoCreateGuid reads getrandom. The version and variant bits
// sit where Windows puts them: the top nibble of Data3 and the top two bits of Data4[0].
#include "sys/win32/base/Win32Com.h"
#include "sys/win32/base/Win32Unknown.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace {

std::atomic<bool> coInitializeFails{false};

} // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    return coInitializeFails.load(std::memory_order_acquire) ? E_FAIL : S_OK;
}

void CoUninitialize() {}

void Win32SetCoInitializeFailure(bool fail) {
    coInitializeFails.store(fail, std::memory_order_release);
}

HRESULT CoCreateGuid(GUID* pguid) {
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        filled += static_cast<size_t>(got);
    }
    GUID guid{};
    std::memcpy(&guid.Data1, bytes, 4);
    std::memcpy(&guid.Data2, bytes + 4, 2);
    std::memcpy(&guid.Data3, bytes + 6, 2);
    std::memcpy(guid.Data4, bytes + 8, 8);
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFFu) | 0x4000u);
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3Fu) | 0x80u);
    *pguid = guid;
    return S_OK;
}

const GUID IUnknown::InterfaceId = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT IUnknown::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

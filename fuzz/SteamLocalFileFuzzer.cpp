// Reads arbitrary bytes as the Steam stand-in's local file. An account that reads is written
// again, and the written text must read back to the same text.
#include "sys/steam/SteamLocal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SteamLocal::Account account;
    std::string problem;
    const bool read = SteamLocal::parseAccount(reinterpret_cast<const char*>(data), size, account, &problem);
    if (read == !problem.empty()) std::abort();
    if (!read) return 0;
    const std::string written = SteamLocal::writeAccount(account);
    SteamLocal::Account again;
    if (!SteamLocal::parseAccount(written.data(), written.size(), again, &problem)) std::abort();
    if (SteamLocal::writeAccount(again) != written) std::abort();
    return 0;
}

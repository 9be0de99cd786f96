// Little-endian writing and bounds-checked reading of the stand-in's own blobs (shader
// containers, root signatures): a reader that runs past its bytes stays failed and answers zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace d3d12standin {

// Appends each value to bytes in little-endian order, low byte first. Strings and blobs get a
// 32-bit length prefix and no terminator. The layout mirrors ByteReader's, call for call.
class ByteWriter {
public:
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void u64(uint64_t value) {
        u32(static_cast<uint32_t>(value));
        u32(static_cast<uint32_t>(value >> 32));
    }
    // Stores the float's bit pattern, so the reader's f32 returns the same bits, NaN payloads
    // included.
    void f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    void text(const std::string& value) {
        u32(static_cast<uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    void raw(const std::vector<uint8_t>& value) {
        u32(static_cast<uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    std::vector<uint8_t> bytes;
};

// Every read goes through take, which consumes bytes only when enough are left. After the first
// shortfall, failed stays set: numbers read as 0 and strings and blobs as empty, so a caller can
// read a whole record and check ok() once.
class ByteReader {
public:
    ByteReader(const void* data, size_t size) : data(static_cast<const uint8_t*>(data)), left(size) {}
    uint32_t u32() {
        if (!take(4)) return 0;
        uint32_t value = 0;
        for (int index = 0; index < 4; ++index)
            value |= static_cast<uint32_t>(at[index]) << (8 * index);
        return value;
    }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | static_cast<uint64_t>(u32()) << 32;
    }
    float f32() {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text() {
        const uint32_t size = u32();
        if (!take(size)) return {};
        return std::string(reinterpret_cast<const char*>(at), size);
    }
    std::vector<uint8_t> raw() {
        const uint32_t size = u32();
        if (!take(size)) return {};
        return std::vector<uint8_t>(at, at + size);
    }
    // A count of records of at least recordSize bytes each; more than the bytes left can hold
    // fails the reader.
    uint32_t count(size_t recordSize) {
        const uint32_t value = u32();
        // Example: with 100 bytes left and recordSize 24, a count of 4 passes and 5 fails. A
        // recordSize of 0 skips the check.
        if (recordSize != 0 && value > left / recordSize) failed = true;
        return failed ? 0 : value;
    }
    bool ok() const { return !failed; }
    bool atEnd() const { return !failed && left == 0; }

private:
    // at marks the start of the range just taken, for the caller to copy from.
    bool take(size_t size) {
        if (failed || size > left) {
            failed = true;
            return false;
        }
        at = data;
        data += size;
        left -= size;
        return true;
    }
    const uint8_t* data;
    const uint8_t* at = nullptr;
    size_t left;
    bool failed = false;
};

} // namespace d3d12standin

// SHA-256 (FIPS 180-4), for the checksum that guards a backup file. Small and
// dependency-free so that every platform build, the Windows cross build included,
// carries the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Update(const void* data, size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The digest of everything given so far; the object is spent afterwards.
    Digest Final();

    // The digest of `text` as 64 lower-case hex digits.
    static std::string HexOf(std::string_view text);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes
};

}  // namespace qs

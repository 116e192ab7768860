// OpenSSL wrappers used by the package reader and writer. Thread-safe; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hxk {

using Key = std::array<uint8_t, 32>;
using Nonce = std::array<uint8_t, 12>;
using Tag = std::array<uint8_t, 16>;

bool randomBytes(std::span<uint8_t> out);
bool deriveKey(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint32_t iterations,
               Key& out);
// AES-256-GCM. in and out may be the same buffer.
bool gcmEncrypt(const Key& key, const Nonce& nonce, std::span<const uint8_t> aad, std::span<const uint8_t> in,
                uint8_t* out, Tag& tag);
// False when the tag does not match; out then holds no usable data.
bool gcmDecrypt(const Key& key, const Nonce& nonce, std::span<const uint8_t> aad, std::span<const uint8_t> in,
                uint8_t* out, const Tag& tag);
std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);
// Lower-case hex MD5; empty on failure.
std::string md5Hex(std::span<const uint8_t> data);

} // namespace hxk

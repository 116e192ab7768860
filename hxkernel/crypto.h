// OpenSSL wrappers used by the package reader and writer. Thread-safe; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include <openssl/types.h>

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
// AES-256-GCM decryption of many messages under one key, whose schedule is made once. One thread at
// a time per object.
class GcmDecryptor {
  public:
    explicit GcmDecryptor(const Key& key);
    ~GcmDecryptor();
    bool ok() const { return ctx_ != nullptr; }
    // n bytes from in to out (which may be the same buffer). False when the tag does not match; out then
    // holds no usable data.
    bool decrypt(const Nonce& nonce, std::span<const uint8_t> aad, const uint8_t* in, size_t n, uint8_t* out,
                 const Tag& tag);

  private:
    struct Free {
        void operator()(EVP_CIPHER_CTX* c) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx_;
};

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);
// HMAC-SHA256 under key over the pieces one after the other. False on failure.
bool hmacSha256(std::span<const uint8_t> key, std::initializer_list<std::span<const uint8_t>> pieces,
                std::array<uint8_t, 32>& out);
// Lower-case hex MD5; empty on failure.
std::string md5Hex(std::span<const uint8_t> data);

} // namespace hxk

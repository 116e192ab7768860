/*
 * Thin wrappers over OpenSSL for the package code: PBKDF2-HMAC-SHA256 key derivation, one-shot
 * AES-256-GCM encryption and decryption, a GcmDecryptor that keeps one key-initialised context and
 * only swaps the nonce per call, and SHA-256, HMAC-SHA256 and MD5-hex digests. Every OpenSSL
 * context is owned by a unique_ptr with a matching deleter, so each early return frees it. Every
 * call reports failure as false or an empty string rather than throwing; sha256 alone returns its
 * array unconditionally.
 */
#include "crypto.h"

#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace hxk {
namespace {

// Deleters let unique_ptr free the contexts on every early return below.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// True only when init, update and final all succeed; the && chain stops at the first failure.
bool digest(const EVP_MD* md, std::span<const uint8_t> data, uint8_t* out, unsigned* outLen) {
    MdCtx ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 &&
           EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 &&
           EVP_DigestFinal_ex(ctx.get(), out, outLen) == 1;
}

} // namespace

// The span size is narrowed to int for OpenSSL; true only when RAND_bytes reports success.
bool randomBytes(std::span<uint8_t> out) {
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// The derived length is out.size(), so the Key type fixes the key length; iterations is narrowed
// to int.
bool deriveKey(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint32_t iterations,
               Key& out) {
    // An empty span may carry a null data pointer; a static byte gives PBKDF2 a valid address
    // while the length passed stays 0.
    static const uint8_t empty = 0;
    const char* pw = password.empty() ? reinterpret_cast<const char*>(&empty)
                                      : reinterpret_cast<const char*>(password.data());
    return PKCS5_PBKDF2_HMAC(pw, static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

// GCM does not pad, so out needs room for exactly in.size() bytes; the tag is read only after the
// final step.
bool gcmEncrypt(const Key& key, const Nonce& nonce, std::span<const uint8_t> aad, std::span<const uint8_t> in,
                uint8_t* out, Tag& tag) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        return false;
    // Updating with a null output feeds aad as authenticated-only data.
    if (!aad.empty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
        return false;
    if (!in.empty() && EVP_EncryptUpdate(ctx.get(), out, &len, in.data(), static_cast<int>(in.size())) != 1)
        return false;
    // len still holds the aad step's count when there is no input (5 after a 5-byte aad), so the
    // offset is forced to 0 then.
    if (EVP_EncryptFinal_ex(ctx.get(), out + (in.empty() ? 0 : len), &len) != 1) return false;
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) ==
           1;
}

// Update writes plaintext before the tag is checked; only a true result from the final step means
// out is authentic.
bool gcmDecrypt(const Key& key, const Nonce& nonce, std::span<const uint8_t> aad, std::span<const uint8_t> in,
                uint8_t* out, const Tag& tag) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        return false;
    if (!aad.empty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
        return false;
    if (!in.empty() && EVP_DecryptUpdate(ctx.get(), out, &len, in.data(), static_cast<int>(in.size())) != 1)
        return false;
    // The tag is copied because the control call takes a non-const pointer.
    Tag t = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(t.size()), t.data()) != 1)
        return false;
    // With no input, out may be null, so the final step writes into this scratch buffer instead.
    uint8_t sink[16];
    return EVP_DecryptFinal_ex(ctx.get(), in.empty() ? sink : out + len, &len) == 1;
}

void GcmDecryptor::Free::operator()(EVP_CIPHER_CTX* c) const {
    EVP_CIPHER_CTX_free(c);
}

// The key is set with no nonce; on failure ctx_ is dropped so every decrypt call returns false.
GcmDecryptor::GcmDecryptor(const Key& key) : ctx_(EVP_CIPHER_CTX_new()) {
    if (ctx_ && EVP_DecryptInit_ex(ctx_.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) != 1)
        ctx_.reset();
}

GcmDecryptor::~GcmDecryptor() = default;

bool GcmDecryptor::decrypt(const Nonce& nonce, std::span<const uint8_t> aad, const uint8_t* in, size_t n,
                           uint8_t* out, const Tag& tag) {
    // Same steps as gcmDecrypt, but the context keeps cipher and key from the constructor; n is
    // narrowed to int.
    int len = 0;
    // A new nonce keeps the key schedule.
    if (!ctx_ || EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
    if (!aad.empty() &&
        EVP_DecryptUpdate(ctx_.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
        return false;
    if (n > 0 && EVP_DecryptUpdate(ctx_.get(), out, &len, in, static_cast<int>(n)) != 1) return false;
    Tag t = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(t.size()), t.data()) != 1)
        return false;
    uint8_t sink[16];
    return EVP_DecryptFinal_ex(ctx_.get(), n == 0 ? sink : out + len, &len) == 1;
}

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data) {
    std::array<uint8_t, 32> out{};
    unsigned len = 0;
    digest(EVP_sha256(), data, out.data(), &len);
    return out;
}

// Pieces are fed in order, so the MAC equals that of their concatenation; empty pieces are
// skipped, and success also needs exactly 32 output bytes.
bool hmacSha256(std::span<const uint8_t> key, std::initializer_list<std::span<const uint8_t>> pieces,
                std::array<uint8_t, 32>& out) {
    struct MacFree {
        void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    };
    struct MacCtxFree {
        void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
    };
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    // A mutable array because the parameter constructor takes char*; length 0 lets it measure the
    // string.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) return false;
    for (const auto& piece : pieces)
        if (!piece.empty() && EVP_MAC_update(ctx.get(), piece.data(), piece.size()) != 1) return false;
    size_t len = 0;
    return EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) == 1 && len == out.size();
}

// Two lowercase hex digits per byte, high nibble first: byte 0x3a gives "3a", 16 bytes give 32
// characters; empty on failure.
std::string md5Hex(std::span<const uint8_t> data) {
    uint8_t raw[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!digest(EVP_md5(), data, raw, &len)) return {};
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
        s += hex[raw[i] >> 4];
        s += hex[raw[i] & 15];
    }
    return s;
}

} // namespace hxk

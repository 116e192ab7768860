// Packages in the clear, for fuzzing past the authentication: a plain image is a package file whose
// item blocks and index hold their plaintext (block tags and the index tag are ignored). Sealing
// encrypts it under a fixed content key, so that every mutation of the plaintext reaches the parsers,
// the listing and the reads; opening turns a package written under that key back into its plain image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format.h"

namespace fuzz {

inline constexpr hxk::Key kKey = {0x6b, 0x69, 0x76, 0x2d, 0x66, 0x75, 0x7a, 0x7a, 0x2d, 0x6b, 0x65,
                                  0x79, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                  0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13};
// The password of images whose header asks for one.
inline constexpr char kPassword[] = "pw";

// Seals image in place: one key-derivation iteration, the key wrapped under kPassword (or the empty
// password), the digest, every item block the index names (while their total stays under a bound) and
// the index. False when the header or the index does not parse; else index holds the parsed index.
bool seal(std::vector<uint8_t>& image, hxk::Index& index);

// Decrypts a package written under kKey into its plain image; false when it is not one.
bool open(std::vector<uint8_t>& image);

} // namespace fuzz

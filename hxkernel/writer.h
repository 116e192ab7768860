// Builds a package file (used by kivpack and tests). Not thread-safe; one writer per file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format.h"

namespace hxk {

struct ItemPlan {
    std::string folder = "public";
    std::string name;
    std::string sourcePath;     // file to copy, or
    std::vector<uint8_t> bytes; // bytes to store when sourcePath is empty
    int32_t type = 1;
    uint32_t attributes = 0;
    int32_t thumbSize = 0;
    uint32_t blockSize = kDefaultBlockSize; // encryption block
    bool advertiseBlockSize = true;         // false: readers are told to read at once
};

struct PackagePlan {
    uint16_t kind = NDF_KIND_KIV;
    std::string password; // empty: none
    uint32_t iterations = kDefaultIterations;
    NDF_PLAYER_CONFIG config{};
    std::vector<ItemPlan> items;
};

// Writes the package to outPath through a temporary file that replaces outPath only when complete.
// Returns an empty string on success, else a message. contentKey is for tests and fuzz seeds only
// (packages whose blocks they can decrypt and seal again); null: a random key, as always otherwise.
std::string writePackage(const PackagePlan& plan, const std::string& outPath,
                         const Key* contentKey = nullptr);

} // namespace hxk

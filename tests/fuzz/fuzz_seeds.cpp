// Writes the seed corpora of the fuzz targets into the folder given: header/, index/ and ndf/ from
// packages written under the fuzz key, strings/ with small strings tables.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plain_image.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

// Truncates, so a rerun overwrites earlier seeds of the same name.
void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Prefixes the 8-byte little-endian file size, e.g. 0x1234 becomes 34 12 00 00 00 00 00 00,
// followed by the n bytes.
std::vector<uint8_t> withFileSize(uint64_t fileSize, const uint8_t* p, size_t n) {
    std::vector<uint8_t> v(8);
    for (int i = 0; i < 8; ++i)
        v[i] = static_cast<uint8_t>(fileSize >> (8 * i));
    v.insert(v.end(), p, p + n);
    return v;
}

// The bytes cycle through 'a' to 'z', so size 28 gives the alphabet followed by "ab"; advertise
// false keeps the block size out of the package.
hxk::ItemPlan item(std::string folder, std::string name, size_t size, uint32_t block, bool advertise = true) {
    hxk::ItemPlan it;
    it.folder = std::move(folder);
    it.name = std::move(name);
    it.blockSize = block;
    it.advertiseBlockSize = advertise;
    for (size_t i = 0; i < size; ++i)
        it.bytes.push_back(static_cast<uint8_t>('a' + i % 26));
    return it;
}

// One plan object is reused, so iterations 1 carries into all four, and the password set for the
// second is cleared for the third.
std::vector<hxk::PackagePlan> plans() {
    std::vector<hxk::PackagePlan> out;
    hxk::PackagePlan p;
    p.iterations = 1;
    p.items = {item("public", "clip.mp4", 9000, 4096), item("public", "a", 5, 4096),
               item("public", "doc.pdf", 4096, 4096, false)};
    out.push_back(p);
    p.kind = 2;
    p.password = fuzz::kPassword;
    // A name with non-ASCII UTF-8 bytes, and a second folder.
    p.items = {item("public", "\xE4\xB8\xAD.mkv", 20000, 8192), item("vipvip", "s.webpage.ini", 7, 4096)};
    out.push_back(p);
    p.kind = 3;
    p.password.clear();
    // Edge cases: a zero-byte item and a one-byte item in another folder; the fourth plan has no
    // items at all.
    p.items = {item("public", "empty", 0, 4096), item("x", "CON", 1, 4096), item("public", "a.js", 3, 4096)};
    out.push_back(p);
    p.kind = 1;
    p.items = {};
    out.push_back(p);
    return out;
}

// Comments, escapes, bare keys, a key without a value, an unterminated string and a UTF-8
// byte-order mark.
const char* const kTables[] = {
    "/* comment */\n\"key\" = \"value\";\n// line\n\"a\" = \"b\\n\\t\\\"q\\\" \\u00e9 \\U0001 \\101\";\n",
    "bare_key = bare.value;\n\"only\";\n",
    "\"unterminated\" = \"x",
    "\xEF\xBB\xBF\"bom\" = \"\xE4\xB8\xAD\";",
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    for (const char* sub : {"header", "index", "ndf", "strings"})
        fs::create_directories(dir / sub);
    int n = 0;
    for (const auto& plan : plans()) {
        // Removed before the check below, so the scratch package is never left in the folder, even
        // on failure.
        const fs::path pkg = dir / "tmp.kiv";
        std::string err = hxk::writePackage(plan, pkg.string(), &fuzz::kKey);
        auto image = load(pkg);
        fs::remove(pkg);
        if (!err.empty() || !fuzz::open(image)) {
            std::fprintf(stderr, "fuzz_seeds: package %d: %s\n", n,
                         err.empty() ? "does not open" : err.c_str());
            return 1;
        }
        hxk::Header h;
        // The image has just opened, so the header is taken as read and its index range is used as
        // is.
        hxk::parseHeader(image, image.size(), h);
        const std::string name = std::to_string(n++);
        save(dir / "ndf" / name, image);
        // Header seeds are the size prefix and the first kHeaderSize bytes; index seeds the prefix
        // and the index bytes.
        save(dir / "header" / name, withFileSize(image.size(), image.data(), hxk::kHeaderSize));
        save(dir / "index" / name, withFileSize(image.size(), image.data() + h.indexOffset, h.indexSize));
    }
    // Each table gives three files, UTF-8 then the two UTF-16 forms, so four tables yield
    // strings/0 to strings/11.
    n = 0;
    for (const char* t : kTables) {
        std::string s = t;
        save(dir / "strings" / std::to_string(n++), {s.begin(), s.end()});
        // The same table as UTF-16, little- and big-endian, each with its byte-order mark (ASCII only).
        for (bool little : {true, false}) {
            std::vector<uint8_t> w =
                little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
            for (unsigned char c : s) {
                // Non-ASCII bytes are dropped, so the UTF-16 forms of the last table lose its
                // UTF-8 mark and the non-ASCII characters.
                if (c >= 0x80) continue;
                // 'k' becomes 6B 00 in little-endian and 00 6B in big-endian.
                w.push_back(little ? c : 0);
                w.push_back(little ? 0 : c);
            }
            save(dir / "strings" / std::to_string(n++), w);
        }
    }
    return 0;
}

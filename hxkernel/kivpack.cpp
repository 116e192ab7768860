// kivpack: builds a package from files and player settings given on the command line.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "writer.h"

namespace {

// Printed for -h, and after an unknown option or a missing output.
const char* kUsage =
    R"(usage: kivpack -o OUT [options] [item options] FILE...

options:
  -o, --output OUT        package file to write (replaced only when complete)
  --kind kiv|wyn|qeb      package kind (default kiv)
  --password-env VAR      read the password from environment variable VAR
  --password PW           the password (visible to other users; prefer --password-env)
  --iterations N          key-derivation iterations (default 600000, at most 5000000)
  --config FIELD=VALUE    a player configuration field, e.g. szPlayerTitle=Demo, nWatermarkClr=0xff
  --block N               block size for the following files (4096..1048576; 0: 65536, readers told
                          to read whole)
item options (apply to the next FILE only):
  --folder NAME           folder inside the package (default public; site settings use vipvip)
  --name NAME             name inside the package (default: the file's name)
  --type N                type code (default from the extension: pdf 3, pictures 11..14, else 1)
  --attr N                attribute word
  --thumb N               thumbnail size
)";

// Base 0 reads 0x as hex and a leading 0 as octal: 0xff gives 255 and 010 gives 8. The whole
// string must be consumed, and errno is cleared first so that an out-of-range value (ERANGE) is
// caught.
bool parseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 0);
    return errno == 0 && end && *end == 0;
}

// ext carries its dot, as path::extension gives it, and is lowercased first so that .JPG gives 12.
// An empty or unknown extension gives 1.
int32_t typeForExtension(std::string ext) {
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pdf") return 3;
    if (ext == ".png") return 11;
    if (ext == ".jpg" || ext == ".jpeg") return 12;
    if (ext == ".bmp" || ext == ".tiff" || ext == ".tif") return 13;
    if (ext == ".webp" || ext == ".gif") return 14;
    return 1;
}

// The maps hold pointers into c, so they are rebuilt on each call. An unknown field name is an
// error rather than being ignored.
bool setConfigField(NDF_PLAYER_CONFIG& c, const std::string& field, const std::string& value,
                    std::string& err) {
    std::map<std::string, std::pair<char*, size_t>> texts = {
        {"szWatermark", {c.szWatermark, sizeof c.szWatermark}},
        {"szMsg", {c.szMsg, sizeof c.szMsg}},
        {"szPlayerTitle", {c.szPlayerTitle, sizeof c.szPlayerTitle}},
        {"szStartPlayUrl", {c.szStartPlayUrl, sizeof c.szStartPlayUrl}},
        {"szEndPlayUrl", {c.szEndPlayUrl, sizeof c.szEndPlayUrl}},
        {"reverse", {c.reverse, sizeof c.reverse}},
    };
    std::map<std::string, void*> numbers = {
        {"dwHXFileType", &c.dwHXFileType},
        {"dwDeviceType", &c.dwDeviceType},
        {"dwApsectType", &c.dwApsectType},
        {"nAutoFullScreen", &c.nAutoFullScreen},
        {"nWatermarkFontSize", &c.nWatermarkFontSize},
        {"nWatermarkClr", &c.nWatermarkClr},
        {"nWatermarkRandom", &c.nWatermarkRandom},
        {"nWatermarkFreq", &c.nWatermarkFreq},
        {"nWatermarkLeft", &c.nWatermarkLeft},
        {"nWatermarTop", &c.nWatermarTop},
        {"dwExtraSize", &c.dwExtraSize},
    };
    if (auto t = texts.find(field); t != texts.end()) {
        // A value must leave room for a terminating zero: a 64-byte field takes at most 63 bytes.
        if (value.size() >= t->second.second) {
            err = field + " is longer than " + std::to_string(t->second.second - 1) + " bytes";
            return false;
        }
        // The whole field is zeroed first, so no bytes of an earlier --config for the same field
        // remain.
        std::memset(t->second.first, 0, t->second.second);
        std::memcpy(t->second.first, value.data(), value.size());
        return true;
    }
    if (auto n = numbers.find(field); n != numbers.end()) {
        long long v = 0;
        // Signed and unsigned 32-bit ranges are both accepted, and the value is stored as its
        // 32-bit pattern, so -1 becomes 0xFFFFFFFF.
        if (!parseInt(value, v) || v < INT32_MIN || v > UINT32_MAX) {
            err = "bad number for " + field + ": " + value;
            return false;
        }
        auto u = static_cast<uint32_t>(v);
        // Writes four bytes at the field's address.
        std::memcpy(n->second, &u, sizeof u);
        return true;
    }
    err = "unknown configuration field: " + field;
    return false;
}

// Every usage or build error exits with status 2; success returns 0.
int fail(const std::string& msg) {
    std::cerr << "kivpack: " << msg << "\n";
    return 2;
}

} // namespace

// Options are read left to right. Item options build up in next until a FILE argument takes them,
// and then they are reset. --block stays in force for all later files. Kind, password, iterations
// and config apply to the whole package, with the last value winning.
int main(int argc, char** argv) {
    hxk::PackagePlan plan;
    std::string outPath;
    bool dwHXFileTypeSet = false;
    uint32_t blockSize = hxk::kDefaultBlockSize;
    bool advertise = true;
    hxk::ItemPlan next;
    bool typeSet = false;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it; returns false when the option is the
        // last argument.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(outPath)) return fail("missing value for " + a);
        } else if (a == "--kind") {
            if (!value(v)) return fail("missing value for --kind");
            if (v == "kiv" || v == "1")
                plan.kind = NDF_KIND_KIV;
            else if (v == "wyn" || v == "2")
                plan.kind = NDF_KIND_WYN;
            else if (v == "qeb" || v == "3")
                plan.kind = NDF_KIND_QEB;
            else
                return fail("unknown kind: " + v);
        } else if (a == "--password") {
            if (!value(plan.password)) return fail("missing value for --password");
        } else if (a == "--password-env") {
            if (!value(v)) return fail("missing value for --password-env");
            // A variable set to an empty string gives an empty password.
            const char* pw = std::getenv(v.c_str());
            if (!pw) return fail("environment variable " + v + " is not set");
            plan.password = pw;
        } else if (a == "--iterations") {
            if (!value(v) || !parseInt(v, n) || n < 1 || n > hxk::kMaxIterations)
                return fail("bad --iterations");
            plan.iterations = static_cast<uint32_t>(n);
        } else if (a == "--config") {
            if (!value(v)) return fail("missing value for --config");
            auto eq = v.find('=');
            if (eq == std::string::npos) return fail("--config needs FIELD=VALUE");
            std::string field = v.substr(0, eq), err;
            if (!setConfigField(plan.config, field, v.substr(eq + 1), err)) return fail(err);
            if (field == "dwHXFileType") dwHXFileTypeSet = true;
        } else if (a == "--block") {
            if (!value(v) || !parseInt(v, n)) return fail("bad --block");
            // 0 keeps the default block size but marks the following items not to advertise it.
            if (n == 0) {
                blockSize = hxk::kDefaultBlockSize;
                advertise = false;
            } else if (n < hxk::kMinBlockSize || n > hxk::kMaxBlockSize) {
                return fail("--block must be 0 or 4096..1048576");
            } else {
                blockSize = static_cast<uint32_t>(n);
                advertise = true;
            }
        } else if (a == "--folder") {
            if (!value(next.folder)) return fail("missing value for --folder");
        } else if (a == "--name") {
            if (!value(next.name)) return fail("missing value for --name");
        } else if (a == "--type") {
            if (!value(v) || !parseInt(v, n) || n < INT32_MIN || n > INT32_MAX) return fail("bad --type");
            next.type = static_cast<int32_t>(n);
            typeSet = true;
        } else if (a == "--attr") {
            if (!value(v) || !parseInt(v, n) || n < 0 || n > UINT32_MAX) return fail("bad --attr");
            next.attributes = static_cast<uint32_t>(n);
        } else if (a == "--thumb") {
            if (!value(v) || !parseInt(v, n) || n < INT32_MIN || n > INT32_MAX) return fail("bad --thumb");
            next.thumbSize = static_cast<int32_t>(n);
        } else if (!a.empty() && a[0] == '-') {
            // Any argument starting with '-', a lone '-' included, is refused here rather than
            // taken as a file.
            return fail("unknown option: " + a + "\n" + kUsage);
        } else {
            std::filesystem::path p(a);
            std::error_code ec;
            // The error_code overload keeps a failed status query from throwing; such a path
            // counts as not a file.
            if (!std::filesystem::is_regular_file(p, ec)) return fail("not a file: " + a);
            next.sourcePath = a;
            if (next.name.empty()) next.name = p.filename().string();
            // Names are checked here, before anything is written, against the same rule parseIndex
            // applies.
            if (!hxk::isValidName(next.name)) return fail("bad item name: " + next.name);
            // An explicit --type wins over the extension, even when its value is 0.
            if (!typeSet) next.type = typeForExtension(p.extension().string());
            next.blockSize = blockSize;
            next.advertiseBlockSize = advertise;
            plan.items.push_back(std::move(next));
            // The moved-from plan is replaced so the next file starts from defaults, while the
            // --block setting carries over.
            next = hxk::ItemPlan{};
            typeSet = false;
        }
    }
    if (outPath.empty()) return fail(std::string("no output given\n") + kUsage);
    // Checked after all options are read, so either --password or --password-env may have set it.
    if (plan.password.size() > 24) return fail("the password is longer than 24 bytes");
    // Unless --config set dwHXFileType, it becomes 1 for a package without a password and 0 for
    // one with a password.
    if (!dwHXFileTypeSet) plan.config.dwHXFileType = plan.password.empty() ? 1 : 0;
    // An empty string means the package was written; otherwise the string is the error message.
    std::string err = hxk::writePackage(plan, outPath);
    if (!err.empty()) return fail(err);
    return 0;
}

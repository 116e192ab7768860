// Checks the staged resources: the nine strings tables agree on their keys and parse, and every listed
// picture exists in the staged folder, decodes in its named format and shows its four states distinctly.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Both roots come from macros the build defines; the tests read the source tree, the staged copy,
// or compare the two.
const std::string kSource = KIV_RESOURCES_SOURCE;
const std::string kStaged = KIV_RESOURCES_STAGED;
// Each folder is read as <folder>.lproj/Main.strings, and the same list gives the StringsTable
// parameters.
const std::vector<std::string> kFolders = {"en", "zh-Hans", "zh-Hant", "fr", "de", "ja", "es", "pt-PT", "ar"};

// The file is read in binary, so line endings and a byte-order mark come through unchanged and the
// staged and source copies compare byte for byte.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Table = std::map<std::string, std::string>;

// A small reader of the strings-table syntax: "key" = "value"; with /* */ and // comments and the
// escapes \" \\ \n \t. Any syntax error or a repeated key gives no table.
class StringsReader {
  public:
    // A leading UTF-8 byte-order mark (three bytes) is stepped over, so the first key does not
    // begin with it.
    explicit StringsReader(std::string_view text) : _text(text) {
        if (_text.substr(0, 3) == "\xEF\xBB\xBF") _pos = 3;
    }

    // Each pass skips blanks, then reads one "key" = "value"; entry. The loop ends with a table
    // only when skipping reaches the end of the text, so empty text gives an empty table. For "a"
    // = "A" with no semicolon, skip reaches the end and expect(';') fails, which gives nullopt.
    std::optional<Table> read() {
        Table table;
        while (skip()) {
            if (_pos == _text.size()) return table;
            std::string key, value;
            if (!string(key) || !skip() || !expect('=') || !skip() || !string(value) || !skip() ||
                !expect(';'))
                return std::nullopt;
            // A repeated key refuses the whole table rather than keeping either value.
            if (!table.emplace(key, value).second) return std::nullopt;
        }
        // Reached only when skip() fails on an unterminated block comment.
        return std::nullopt;
    }

  private:
    // Skips blanks and comments; false on an unterminated block comment.
    bool skip() {
        while (_pos < _text.size()) {
            const char c = _text[_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++_pos;
            } else if (_text.substr(_pos, 2) == "/*") {
                const size_t end = _text.find("*/", _pos + 2);
                if (end == std::string_view::npos) return false;
                _pos = end + 2;
            } else if (_text.substr(_pos, 2) == "//") {
                const size_t end = _text.find('\n', _pos);
                // A line comment with no newline after it runs to the end of the text.
                _pos = end == std::string_view::npos ? _text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char c) {
        if (_pos >= _text.size() || _text[_pos] != c) return false;
        ++_pos;
        return true;
    }

    // Characters are appended to out, so each call needs a fresh string. Only the four escapes are
    // accepted. An unknown escape, a backslash at the end of the text, or a missing closing quote
    // all fail.
    bool string(std::string& out) {
        if (!expect('"')) return false;
        while (_pos < _text.size()) {
            const char c = _text[_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_pos >= _text.size()) return false;
            // For example, the source \"hi\"\\n becomes "hi" followed by a backslash and the
            // letter n, not a newline.
            switch (_text[_pos++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return false;
            }
        }
        return false;
    }

    // The reader keeps only a view, so the text must outlive the reader; parseStrings uses it
    // within one call.
    std::string_view _text;
    size_t _pos = 0;
};

std::optional<Table> parseStrings(std::string_view text) {
    return StringsReader(text).read();
}

// A missing file and a malformed one both give nullopt; the callers' messages cover both.
std::optional<Table> loadTable(const std::string& root, const std::string& folder) {
    const std::string path = root + "/" + folder + ".lproj/Main.strings";
    if (!std::ifstream(path)) return std::nullopt;
    return parseStrings(readFile(path));
}

std::set<std::string> keysOf(const Table& t) {
    std::set<std::string> keys;
    for (const auto& [k, v] : t)
        keys.insert(k);
    return keys;
}

// Names in the first column of a Markdown table, written as `name`.
std::set<std::string> backtickedFirstColumn(const std::string& markdown) {
    std::set<std::string> names;
    // A row counts only when the line starts with "| `name` |" with single spaces, so header,
    // divider and other rows are skipped.
    const std::regex row(R"(^\| `([^`]+)` \|)");
    std::istringstream in(markdown);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) names.insert(m[1]);
    }
    return names;
}

struct Picture {
    std::string root, name, shape, state;
    int width = 0, height = 0, scale = 1;
    // A root of "." means the picture sits directly in the staged folder, as with
    // welcome_item_normal.png.
    std::string path() const { return kStaged + "/" + (root == "." ? name : root + "/" + name); }
};

std::vector<Picture> loadPictureList() {
    std::vector<Picture> list;
    // Each line holds whitespace-separated fields: root, name, WxH, scale, shape and state. Blank
    // lines and lines starting with '#' are skipped.
    std::istringstream in(readFile(kSource + "/render/pictures.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Picture p;
        std::string size;
        char x = 0;
        fields >> p.root >> p.name >> size >> p.scale >> p.shape >> p.state;
        // The char absorbs the 'x', so "48x64" gives a width of 48 and a height of 64.
        std::istringstream(size) >> p.width >> x >> p.height;
        list.push_back(p);
    }
    return list;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// --- the reader used below ---

struct ParseCase {
    const char* label;
    const char* text;
    bool ok;
    Table expected;
};

// Each case gives the text, whether it must parse, and the exact table it must give.
TEST(StringsReader, ReadsTheSyntaxAndRefusesBrokenText) {
    const std::vector<ParseCase> cases = {
        {"plain", R"("a" = "A"; "b"="B";)", true, {{"a", "A"}, {"b", "B"}}},
        {"comments",
         "/* head */\n\"a\" = \"A\"; // tail\n// \"x\" = \"X\";\n\"b\" /* mid */ = \"B\";",
         true,
         {{"a", "A"}, {"b", "B"}}},
        {"escapes", R"("q" = "say \"hi\"\\n\n";)", true, {{"q", "say \"hi\"\\n\n"}}},
        {"utf-8 and byte-order mark", "\xEF\xBB\xBF\"字幕\" = \"Subtitles\";", true, {{"字幕", "Subtitles"}}},
        {"empty file", "", true, {}},
        {"missing semicolon", R"("a" = "A")", false, {}},
        {"truncated value", R"("a" = "A)", false, {}},
        {"unknown escape", R"("a" = "\x";)", false, {}},
        {"unterminated comment", "\"a\" = \"A\"; /* open", false, {}},
        {"repeated key", R"("a" = "A"; "a" = "B";)", false, {}},
        {"bare word", R"(a = "A";)", false, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto table = parseStrings(c.text);
        ASSERT_EQ(table.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*table, c.expected);
        }
    }
}

// --- strings tables ---

class StringsTable : public ::testing::TestWithParam<std::string> {};

// Every language must have exactly the staged English key set, with no empty value.
TEST_P(StringsTable, ParsesWithTheEnglishKeysAndNoEmptyText) {
    const auto english = loadTable(kStaged, "en");
    ASSERT_TRUE(english.has_value()) << "en table missing or malformed";
    const auto table = loadTable(kStaged, GetParam());
    ASSERT_TRUE(table.has_value()) << GetParam() << " table missing or malformed";

    EXPECT_EQ(keysOf(*table), keysOf(*english));
    for (const auto& [key, value] : *table)
        EXPECT_FALSE(value.empty()) << key;

    // Web addresses are the same in every language and are https addresses.
    for (const char* key : {"HomepageUrl", "AddPassMovieUrl"}) {
        ASSERT_TRUE(table->count(key)) << key;
        EXPECT_EQ(table->at(key), english->at(key)) << key;
        EXPECT_EQ(table->at(key).rfind("https://", 0), 0u) << key;
    }
}

// A byte-for-byte comparison, so staging may not re-encode or reformat a table.
TEST_P(StringsTable, StagedCopyEqualsTheSource) {
    const std::string rel = "/" + GetParam() + ".lproj/Main.strings";
    EXPECT_EQ(readFile(kStaged + rel), readFile(kSource + rel));
}

// Test names cannot contain '-', so "pt-PT" is named pt_PT.
INSTANTIATE_TEST_SUITE_P(Languages, StringsTable, ::testing::ValuesIn(kFolders), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

// The first column of KEYS.md must list exactly the keys of the source English table.
TEST(StringsTables, KeyListDocumentMatchesTheTables) {
    const auto english = loadTable(kSource, "en");
    ASSERT_TRUE(english.has_value());
    EXPECT_EQ(backtickedFirstColumn(readFile(kSource + "/KEYS.md")), keysOf(*english));
}

// --- pictures ---

TEST(Pictures, EveryListedPictureIsStagedAndDecodes) {
    const std::vector<Picture> list = loadPictureList();
    // The floor stops a list that reads as empty from passing the loop below without checking
    // anything.
    ASSERT_GT(list.size(), 100u);
    for (const Picture& p : list) {
        SCOPED_TRACE(p.name);
        QImageReader reader(qs(p.path()));
        // The expected format follows the name's suffix, so a PNG saved under a .bmp name fails.
        const bool bmp = p.name.size() > 4 && p.name.substr(p.name.size() - 4) == ".bmp";
        EXPECT_EQ(reader.format(), bmp ? QByteArray("bmp") : QByteArray("png"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // The list gives the logical size; the file holds scale times as many pixels, so 20x10 at
        // scale 2 must decode as 40x20.
        EXPECT_EQ(image.width(), p.width * p.scale);
        EXPECT_EQ(image.height(), p.height * p.scale);
        // Qt takes the pixel ratio from an "@2x" name; it must agree with what was drawn.
        EXPECT_EQ(image.devicePixelRatio(), p.scale);

        // The scan stops at the first pixel with any alpha, so only a fully transparent picture
        // fails.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << "picture is empty";
    }
}

TEST(Pictures, ListDocumentMatchesTheList) {
    std::set<std::string> listed;
    for (const Picture& p : loadPictureList())
        listed.insert(p.name);
    EXPECT_EQ(backtickedFirstColumn(readFile(kSource + "/PICTURES.md")), listed);
}

TEST(Pictures, NamesAreKeptExactlyAsTheProgramAsks) {
    // Names whose exact spelling is easy to lose: full-width colon, "_@2x", BMP, "@2x", the variant
    // built from a format, the double-slash form after normalising, and the application images.
    const std::vector<std::string> names = {
        "Settings.bundle/images/1：1默认.png",
        "Settings.bundle/images/播放器打开文件默认_@2x.png",
        "Settings.bundle/images/imgBack.bmp",
        "Settings.bundle/NewImages/btnSpinDown_Disable@2x.png",
        "Settings.bundle/NewImages/fullback4.png",
        "Settings.bundle/images/上一个不可用.png",
        "welcome_item_normal.png",
        "welcome_item_selected.png",
    };
    for (const std::string& name : names)
        EXPECT_FALSE(QImage(qs(kStaged + "/" + name)).isNull()) << name;
    // Only the full-width colon spelling may exist; an ASCII-colon copy would mean the name was
    // normalised.
    EXPECT_FALSE(QFile::exists(qs(kStaged + "/Settings.bundle/images/1:1默认.png")));
}

TEST(Pictures, StatesOfOneControlLookDifferent) {
    // Pictures sharing root, shape and logical size are taken as states of one control, for
    // example "images|round|20x10".
    std::map<std::string, std::vector<Picture>> groups;
    for (const Picture& p : loadPictureList())
        groups[p.root + "|" + p.shape + "|" + std::to_string(p.width) + "x" + std::to_string(p.height)]
            .push_back(p);
    int compared = 0;
    for (const auto& [group, members] : groups) {
        for (size_t i = 0; i < members.size(); ++i) {
            for (size_t j = i + 1; j < members.size(); ++j) {
                // Pairs in the same state are skipped. Both images are converted to ARGB32 so that
                // a difference in storage format alone cannot count as a difference.
                if (members[i].state == members[j].state) continue;
                const QImage a(qs(members[i].path()));
                const QImage b(qs(members[j].path()));
                EXPECT_NE(a.convertToFormat(QImage::Format_ARGB32), b.convertToFormat(QImage::Format_ARGB32))
                    << members[i].name << " and " << members[j].name;
                ++compared;
            }
        }
    }
    // The floor stops grouping that yields no pairs from passing without any comparison.
    EXPECT_GT(compared, 100);
}

} // namespace

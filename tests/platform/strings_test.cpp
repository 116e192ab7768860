/*
 * Tests the parser of key-value string tables: comments, escapes, bare and self-named keys,
 * duplicates, text encodings chosen by byte-order mark, and how truncated or malformed input keeps
 * only the entries a semicolon completed.
 */
#include "platform/bundle/StringsTable.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace kiv;

namespace {
// The NotAKey line lies inside a block comment and must not become an entry; with dup counted once
// the table holds eight keys.
const char* kTable = R"(/* Title of the menu
   "NotAKey" = "inside a comment"; */
"ProjestName" = "kivplayer";   // trailing comment
"lblMenuLang"="Language";
"quote" = "say \"hi\"\n\ttabbed \\ back";
"unicode" = "\U4E2D\u6587 \101";
  bare.key = "bare";
"self";
"dup" = "first";
"dup" = "second";
"empty" = "";
)";
}

TEST(StringsTable, EntriesCommentsAndEscapes) {
    auto t = parseStringsTable(QByteArray(kTable));
    EXPECT_EQ(t.size(), 8);
    EXPECT_EQ(t.value("ProjestName"), "kivplayer");
    EXPECT_EQ(t.value("lblMenuLang"), "Language");
    EXPECT_EQ(t.value("quote"), "say \"hi\"\n\ttabbed \\ back");
    EXPECT_EQ(t.value("unicode"), QString::fromUtf8("中文 A"));
    EXPECT_EQ(t.value("bare.key"), "bare");
    // A key followed directly by a semicolon maps to itself.
    EXPECT_EQ(t.value("self"), "self");
    // A later duplicate replaces the earlier value.
    EXPECT_EQ(t.value("dup"), "second");
    EXPECT_TRUE(t.contains("empty"));
    EXPECT_FALSE(t.contains("NotAKey"));
}

TEST(StringsTable, EncodingsByByteOrderMark) {
    const QString text = QString::fromUtf8("\"k\" = \"العربية 中文\";\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8", text.toUtf8()},
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le bom", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text)},
        {"utf16be bom", QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(text)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStringsTable(c.bytes).value("k"), QString::fromUtf8("العربية 中文")) << c.name;
}

TEST(StringsTable, TruncatedOrBrokenFilesKeepCompletedEntries) {
    const QByteArray full("\"a\" = \"1\";\n\"b\" = \"2\";\n\"c\" = \"3\";\n");
    // Every cut keeps exactly the entries whose ";" survived.
    for (int cut = 0; cut <= full.size(); ++cut) {
        auto t = parseStringsTable(full.left(cut));
        // Counting semicolons in the prefix works because no key or value in full contains one.
        int complete = full.left(cut).count(';');
        EXPECT_EQ(t.size(), complete) << cut;
    }
    EXPECT_EQ(parseStringsTable("\"a\" = \"1\"; /* open comment").size(), 1);
    EXPECT_EQ(parseStringsTable("\"a\" = \"1\"; \"b\" = \"ends in \\").size(), 1);
    // An entry with no key before the equals sign stops parsing there, so the valid entry c after
    // it is lost too.
    EXPECT_EQ(parseStringsTable("\"a\" = \"1\"; = \"x\"; \"c\" = \"3\";").size(), 1);
    // A UTF-16 little-endian mark with nothing after it gives an empty table.
    EXPECT_TRUE(parseStringsTable(QByteArray("\xFF\xFE", 2)).isEmpty());
    EXPECT_TRUE(parseStringsTable(QByteArray("\xFF\xFE\x22", 3)).isEmpty()); // odd byte count
}

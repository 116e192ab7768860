/*
 * Checks the records' defaults, that a configuration does not keep its settings part alive, and
 * that PasswordBuffer accepts at most 24 UTF-8 bytes, zero-filled after the text.
 */
#include "kit/Records.h"

#include <gtest/gtest.h>

TEST(Records, FreshRecordsAreEmpty) {
    PlayerConfig config;
    EXPECT_EQ(config.dwHXFileType(), 0u);
    EXPECT_TRUE(config.szPlayerTitle().isEmpty());
    EXPECT_TRUE(config.nWatermark().isEmpty());
    EXPECT_EQ(config.noPasswordCellCfg(), nullptr);
    KivFileInfo info;
    EXPECT_EQ(info.pwLenth(), 0);
    EXPECT_EQ(info.nFileSize(), 0);
}

TEST(Records, SettingsPartIsNotOwnedByTheConfiguration) {
    PlayerConfig config;
    auto part = std::make_shared<NoPwCellConfig>();
    part->setSzWatermark("mark");
    config.setNoPasswordCellCfg(part);
    EXPECT_EQ(config.noPasswordCellCfg()->szWatermark(), "mark");
    // Once the test's last shared pointer is reset, the configuration reports null.
    part.reset();
    EXPECT_EQ(config.noPasswordCellCfg(), nullptr);
}

TEST(Records, PasswordBufferTakesAtMost24Utf8Bytes) {
    struct Case {
        QString password;
        bool fits;
        int length;
    } cases[] = {
        {"", true, 0},
        {"secret", true, 6},
        {QString(24, 'x'), true, 24},
        {QString(25, 'x'), false, 0},
        {QString::fromUtf8("密码密码密码密码"), true, 24}, // 8 characters, 24 bytes
        {QString::fromUtf8("密码密码密码密码a"), false, 0},
    };
    for (const Case& c : cases) {
        auto buffer = PasswordBuffer::make(c.password);
        ASSERT_EQ(buffer.has_value(), c.fits) << c.password.size();
        if (!buffer) continue;
        EXPECT_EQ(buffer->length(), c.length);
        EXPECT_EQ(QByteArray(buffer->data(), buffer->length()), c.password.toUtf8());
        // The buffer holds at least 25 bytes, and everything after the text is zero.
        for (int i = buffer->length(); i < 25; ++i)
            EXPECT_EQ(buffer->data()[i], '\0');
    }
}

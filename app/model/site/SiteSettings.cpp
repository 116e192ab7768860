/*
 * Turns a settings file into sections of key/value pairs. readIniFile checks that the path is a
 * regular file and reads all its bytes. decodeSettingsText turns the bytes into text, trying
 * strict UTF-8 and then GB 18030. parseIniText splits that text into sections. Each failure is
 * logged at info level and reported as nullopt. The lcWeb logging category used by the site code
 * is defined here.
 */
#include "SiteSettings.h"
#include "WebLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// With a QtWarningMsg threshold, the debug and info messages of this category are off unless
// logging rules enable them.
Q_LOGGING_CATEGORY(lcWeb, "kiv.web", QtWarningMsg)

namespace kiv::web {

namespace {

std::optional<QString> decodeStrictly(QStringDecoder& decoder, const QByteArray& bytes) {
    // A decoder whose encoding is not available in this Qt build is invalid, and it counts as a
    // failure to decode.
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    // A single invalid sequence rejects the whole text instead of letting replacement characters
    // through, so the caller can try the next encoding.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decodeSettingsText(const QByteArray& bytes) {
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // A stateless decoder carries nothing over between calls, so each file is decoded on its own.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    if (auto text = decodeStrictly(utf8, body)) return text;
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    return decodeStrictly(gb18030, bytes);
}

QList<IniSection> parseIniText(const QString& text) {
    QList<IniSection> sections;
    // Lines are split at "\n" only, so a "\r" stays at the end of each line. Trimming removes it
    // from pairs, and the remove() call below removes it from section names.
    for (const QString& line : text.split(u'\n')) {
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[')) {
            QString name = line;
            // For example, "[main]\r" becomes "main". Other characters, such as spaces, are kept.
            name.remove(u'[').remove(u']').remove(u'\r');
            sections.append(IniSection{name, {}});
        }
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'#')) continue;
        // A header line also reaches this test, but "[main]" has no "=" and adds nothing. A value
        // such as "a=b=c" splits into three parts and is dropped.
        const QStringList parts = trimmed.split(u'=');
        if (parts.size() != 2) continue;
        const QString key = parts[0].trimmed(), value = parts[1].trimmed();
        if (sections.isEmpty()) {
            qCDebug(lcWeb) << "setting before any section dropped:" << key;
            continue;
        }
        qCDebug(lcWeb).noquote() << QStringLiteral("Key: %1, Value: %2").arg(key, value);
        // QMap::insert replaces the value of an equal key, so the last occurrence in a section
        // wins.
        sections.last().items.insert(key, value);
    }
    return sections;
}

std::optional<QList<IniSection>> readIniFile(const QString& path) {
    QFile file(path);
    // The file check comes before open so that a missing path and an unreadable file are logged
    // differently.
    if (!QFileInfo(path).isFile()) {
        qCInfo(lcWeb) << "File not found at" << path;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcWeb) << "Failed to read data from file" << path;
        return std::nullopt;
    }
    const std::optional<QString> text = decodeSettingsText(file.readAll());
    if (!text) {
        qCInfo(lcWeb) << "Failed to convert data to GBK string" << path;
        return std::nullopt;
    }
    return parseIniText(*text);
}

} // namespace kiv::web

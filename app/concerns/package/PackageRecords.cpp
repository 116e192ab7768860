/*
 * Turns the package library's fixed-size records into the program's records. fieldText bounds
 * every text read to its field; fillPlayerConfig copies a configuration record field by field.
 * itemFromFindData accepts a listed name only when its bytes decode to UTF-8 and back unchanged
 * and isSafeItemName passes, so siteSettingsItems and the package listing never build a path from
 * a refused name.
 */
#include "concerns/package/PackageRecords.h"

#include "kit/Records.h"
#include "platform/workspace/WebAddress.h"

#include <cstring>

namespace kiv {

QString fieldText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    // With no NUL the whole field is taken: a 4-byte field "ab\0x" gives "ab", and "abcd" gives
    // all four bytes.
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
    return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

QString configAddress(const QString& text) {
    return webAddress(text).toString();
}

void fillPlayerConfig(const NDF_PLAYER_CONFIG& record, PlayerConfig& config, NoPwCellConfig& nopw) {
    config.setDwHXFileType(record.dwHXFileType);
    config.setDwDeviceType(record.dwDeviceType);
    nopw.setSzWatermark(fieldText(record.szWatermark));
    nopw.setSzMsg(fieldText(record.szMsg));
    config.setSzPlayerTitle(fieldText(record.szPlayerTitle));
    config.setSzStartPlayUrl(configAddress(fieldText(record.szStartPlayUrl)));
    config.setSzEndPlayUrl(configAddress(fieldText(record.szEndPlayUrl)));
    config.setDwApsectType(record.dwApsectType);
    config.setNAutoFullScreen(record.nAutoFullScreen);
    config.setNWatermarkFontSize(record.nWatermarkFontSize);
    config.setNWatermarkClr(record.nWatermarkClr);
    config.setNWatermarkRandom(record.nWatermarkRandom);
    config.setNWatermarkFreq(record.nWatermarkFreq);
    config.setNWatermarkLeft(record.nWatermarkLeft);
    config.setNWatermarTop(record.nWatermarTop);
    config.setDwExtraSize(record.dwExtraSize);
    config.setReverse(fieldText(record.reverse));
}

bool isSafeItemName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    // The limit counts UTF-8 bytes, not characters: 43 three-byte characters make 129 bytes and
    // are refused.
    if (name.toUtf8().size() > 127) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Both separators are refused, with C0 controls (below 0x20), DEL and C1 controls (0x80 to
        // 0x9F).
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) return false;
    }
    return true;
}

std::shared_ptr<KivFileInfo> itemFromFindData(const NDF_FIND_DATA& record, const QString& pattern) {
    const QString name = fieldText(record.cFileName);
    // Bytes that are not UTF-8 would name another item once decoded.
    const QByteArray raw(record.cFileName, qstrnlen(record.cFileName, sizeof record.cFileName));
    // A name whose raw bytes differ from its re-encoded UTF-8 is refused rather than decoded into
    // another name.
    if (name.toUtf8() != raw || !isSafeItemName(name)) return nullptr;
    QString folder = pattern;
    // For "\public\*.*" the folder becomes "\public\", so an item "a.pdf" gets tempPath
    // "\public\a.pdf".
    if (folder.endsWith(u"*.*")) folder.chop(3);
    auto item = std::make_shared<KivFileInfo>();
    item->setCFileName(name);
    item->setTempPath(folder + name);
    item->setNFileType(record.nFileType);
    item->setDwFileAttributes(record.dwFileAttributes);
    item->setNFileSize(record.nFileSize);
    item->setNFileDataOffset(record.nFileDataOffset);
    item->setNThumbSize(record.nThumbSize);
    item->setNIndexOffset(record.nIndexOffset);
    return item;
}

QStringList siteSettingsItems(HNDFPACKAGE package) {
    QStringList paths;
    NDF_FIND_DATA record{};
    // A null package gives an empty list without calling the library.
    HNDFFIND find = package ? NDF_FindFirstFile(package, kSiteSettingsPattern, &record) : nullptr;
    if (!find) return paths;
    const QString pattern = QString::fromLatin1(kSiteSettingsPattern);
    do {
        const std::shared_ptr<KivFileInfo> item = itemFromFindData(record, pattern);
        if (item && item->tempPath().toLower().endsWith(u"webpage.ini")) paths << item->tempPath();
        // Cleared before each next call, so a shorter name keeps no bytes of the one before.
        record = NDF_FIND_DATA{};
    } while (NDF_FindNextFile(package, find, &record));
    return paths;
}

} // namespace kiv

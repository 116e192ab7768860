// The site settings files ("webpage.ini" of a package): decoding and the section reader.
// Any thread; no state.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace kiv::web {

struct IniSection {
    QString section;              // the name, with every "[", "]" and "\r" removed
    QMap<QString, QString> items; // setting key -> value, both trimmed
};

// Strict UTF-8 (a leading byte-order mark dropped), else GB 18030; nullopt when neither decodes.
std::optional<QString> decodeSettingsText(const QByteArray& bytes);

// The sections of a settings text, in file order. A line that begins with "[" opens a section; a line
// (trimmed) that does not begin with "#" and splits at "=" into exactly two parts adds the trimmed key
// and value to the last section opened (a later equal key replaces the earlier one). Pairs before the
// first section, lines without "=" and lines with more than one "=" add nothing.
QList<IniSection> parseIniText(const QString& text);

// The sections of the file at path; nullopt when it is missing, unreadable or undecodable.
std::optional<QList<IniSection>> readIniFile(const QString& path);

} // namespace kiv::web

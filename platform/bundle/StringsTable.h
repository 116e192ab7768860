// Strings tables ("key" = "value"; with /* */ and // comments), UTF-8 or UTF-16 with a byte-order mark.
// Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kiv {

// Parses a whole table. Escapes: \n \t \r \" \' \\ \a \b \f \v, octal \ooo, \uXXXX and \UXXXX.
// A key without value ("key";) maps to itself. A truncated or malformed file keeps every entry
// completed before the fault; a later duplicate key replaces the earlier one.
QHash<QString, QString> parseStringsTable(const QByteArray& data);

} // namespace kiv

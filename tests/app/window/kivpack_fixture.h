// Packages made at test time with the kivpack tool, and small files to put in them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Runs kivpack with args (a low key-derivation count is added); empty on success, else its output.
QString kivpack(const QStringList& args);
// Writes bytes to path, making the folder; false when it cannot.
bool writeBytes(const QString& path, const QByteArray& bytes);

/*
 * Turns the bytes of a strings table into a key-to-text map: decode picks the encoding from a
 * byte-order mark, then Parser walks the text once with a single cursor _i, alternating skipSpace
 * and token to read a key, an optional "= value" and a ";". An entry is inserted only after its
 * ";" is read, so the first fault ends the loop and returns what was complete. skipSpace returning
 * true is what keeps _i inside the text before run and token index _s[_i].
 */
#include "platform/bundle/StringsTable.h"

#include <QStringDecoder>
#include <optional>

namespace kiv {
namespace {

// The byte-order mark is cut off so it never becomes part of the first key; data with no mark is
// read as UTF-8.
QString decode(const QByteArray& data) {
    auto u = [&](int i) { return static_cast<unsigned char>(data[i]); };
    if (data.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d(data.mid(2));
    }
    if (data.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d(data.mid(2));
    }
    if (data.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF)
        return QString::fromUtf8(data.mid(3));
    return QString::fromUtf8(data);
}

class Parser {
  public:
    explicit Parser(const QString& text) : _s(text) {}

    QHash<QString, QString> run() {
        QHash<QString, QString> out;
        for (;;) {
            if (!skipSpace()) break;
            std::optional<QString> key = token();
            if (!key || !skipSpace()) break;
            // A key with no "= value" maps to itself: on; gives on -> on.
            QString value = *key;
            if (_s[_i] == '=') {
                ++_i;
                if (!skipSpace()) break;
                std::optional<QString> v = token();
                if (!v || !skipSpace()) break;
                value = *v;
            }
            // Anything but ";" here, such as a second token, ends parsing, and the half-read entry
            // is not inserted.
            if (_s[_i] != ';') break;
            ++_i;
            // insert replaces an earlier value, so the last duplicate wins.
            out.insert(*key, value);
        }
        return out;
    }

  private:
    // Skips white space and comments; false at the end of the text or inside an unclosed comment.
    bool skipSpace() {
        while (_i < _s.size()) {
            QChar c = _s[_i];
            if (c.isSpace()) {
                ++_i;
            } else if (c == '/' && _i + 1 < _s.size() && _s[_i + 1] == '*') {
                qsizetype end = _s.indexOf(QStringLiteral("*/"), _i + 2);
                // An unclosed block comment ends parsing, as does a // comment on a last line with
                // no newline, below.
                if (end < 0) return false;
                _i = end + 2;
            } else if (c == '/' && _i + 1 < _s.size() && _s[_i + 1] == '/') {
                qsizetype end = _s.indexOf('\n', _i + 2);
                if (end < 0) return false;
                _i = end + 1;
            } else {
                return true;
            }
        }
        return false;
    }

    // Characters allowed in an unquoted token: a.b-c is one token, while "+" or a space ends it.
    static bool bareChar(QChar c) {
        return c.isLetterOrNumber() || c == '_' || c == '.' || c == '-' || c == '$' || c == ':' || c == '/';
    }

    std::optional<QString> token() {
        if (_s[_i] == '"') return quoted();
        qsizetype start = _i;
        while (_i < _s.size() && bareChar(_s[_i]))
            ++_i;
        // No bare character at the cursor, such as "=" where a key should be, makes the token
        // fail.
        if (_i == start) return std::nullopt;
        return _s.mid(start, _i - start);
    }

    static int hexValue(QChar c) {
        if (c >= '0' && c <= '9') return c.unicode() - '0';
        if (c >= 'a' && c <= 'f') return c.unicode() - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
        return -1;
    }

    std::optional<QString> quoted() {
        ++_i;
        QString out;
        while (_i < _s.size()) {
            QChar c = _s[_i++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_i >= _s.size()) return std::nullopt;
            QChar e = _s[_i++];
            switch (e.unicode()) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'u':
            case 'U': {
                int v = 0, n = 0;
                while (n < 4 && _i < _s.size() && hexValue(_s[_i]) >= 0)
                    v = v * 16 + hexValue(_s[_i++]), ++n;
                if (n == 0) {
                    out += e;
                } else {
                    out += QChar(static_cast<char16_t>(v));
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits: \101 gives 65, "A"; \8 is not octal and falls to
                    // the default below, giving "8".
                    int v = e.unicode() - '0', n = 1;
                    while (n < 3 && _i < _s.size() && _s[_i] >= '0' && _s[_i] <= '7')
                        v = v * 8 + (_s[_i++].unicode() - '0'), ++n;
                    out += QChar(static_cast<char16_t>(v));
                } else {
                    out += e; // \" \' \\ and any other character stand for themselves
                }
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    const QString _s;
    qsizetype _i = 0;
};

} // namespace

QHash<QString, QString> parseStringsTable(const QByteArray& data) {
    return Parser(decode(data)).run();
}

} // namespace kiv

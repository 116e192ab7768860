/*
 * Wraps one QSettings INI store: every key passes through encodeKey on the way in and decodeKey
 * when listed, and each write or removal syncs at once.
 */
#include "platform/defaults/UserDefaults.h"

#include <QUrl>

namespace kiv {

UserDefaults::UserDefaults()
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "kivplayer",
                                            "kivplayer")) {}

UserDefaults::UserDefaults(const QString& iniPath)
    : _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

UserDefaults& UserDefaults::standard() {
    // Made on first call and never deleted.
    static UserDefaults* d = new UserDefaults;
    return *d;
}

QString UserDefaults::encodeKey(const QString& key) {
    // Letters, digits and "-._~" stay; everything else (also "/", "\", ":", "%") is percent-encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

QString UserDefaults::decodeKey(const QString& stored) {
    // Inverse of encodeKey: Access%3A7 reads back as Access:7.
    return QUrl::fromPercentEncoding(stored.toLatin1());
}

bool UserDefaults::hasKey(const QString& key) const {
    return _settings->contains(encodeKey(key));
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    return _settings->value(encodeKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    // An absent key gives a null string rather than the text of an invalid variant.
    return v.isValid() ? v.toString() : QString();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    if (!v.isValid()) return 0;
    bool ok = false;
    // Goes through the text form, since values read back from an INI file come as text: " 42 "
    // gives 42, while "4.5" or "abc" give 0.
    qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    // A missing key or a value that is not a map gives an empty map.
    return objectForKey(key).toMap();
}

QStringList UserDefaults::keys() const {
    QStringList out;
    for (const QString& k : _settings->allKeys())
        out << decodeKey(k);
    return out;
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    _settings->setValue(encodeKey(key), value);
    _settings->sync();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    _settings->remove(encodeKey(key));
    _settings->sync();
}

void UserDefaults::synchronize() {
    _settings->sync();
}

} // namespace kiv

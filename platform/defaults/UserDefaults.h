// User defaults over QSettings (INI file "kivplayer/kivplayer.ini" in the user's configuration folder).
// Main thread only. Every write is synchronised to disk at once.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace kiv {

class UserDefaults {
  public:
    // The process-wide defaults; made at first use.
    static UserDefaults& standard();
    // Defaults kept in the given INI file (tests, tools).
    explicit UserDefaults(const QString& iniPath);

    bool hasKey(const QString& key) const;
    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    // Absent keys and texts that are no whole number read as 0.
    qint64 integerForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QStringList keys() const;

    void setObject(const QVariant& value, const QString& key);
    void setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
    void removeObjectForKey(const QString& key);
    void synchronize();

    // QSettings reads "/" as a group separator and "\" as an escape: keys are stored percent-encoded.
    static QString encodeKey(const QString& key);
    static QString decodeKey(const QString& stored);

  private:
    UserDefaults();
    std::unique_ptr<QSettings> _settings;
};

} // namespace kiv

/*
 * Looks up localized strings, pictures and application identity through kiv::Bundle and
 * kiv::UserDefaults. The language is the stored AppLanguage integer as clamped by kiv::Bundle. Its
 * folder serves both string lookups and language redirection.
 */
#include "kit/NSBundle_Language.h"

#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>

QString NSBundle::localizedStringForKey(const QString& key) {
    return localizedStringForKey(key, QString());
}

QString NSBundle::localizedStringForKey(const QString& key, const QString& value) {
    return kiv::Bundle::localizedString(currentLanguageFolder(), key, value);
}

QImage NSBundle::imageWithfileName(const QString& name, ImageLookup lookup) {
    // Exact loads only the named picture; every other lookup goes through pictureWithVariants.
    return lookup == ImageLookup::Exact ? kiv::Bundle::picture(name) : kiv::Bundle::pictureWithVariants(name);
}

int NSBundle::currentLanguageIndex() {
    return kiv::Bundle::clampLanguage(kiv::UserDefaults::standard().integerForKey("AppLanguage"));
}

QString NSBundle::currentLanguageFolder() {
    return kiv::Bundle::languageFolder(currentLanguageIndex());
}

void NSBundle::setLanguage() {
    kiv::Bundle::setLanguageRedirection(currentLanguageFolder());
}

QString NSBundle::resourceBundle() {
    return kiv::Bundle::resourcesDirectory() + "/Settings.bundle";
}

QString NSBundle::getCurrentBundleIdentifier() {
    QString domain = QCoreApplication::organizationDomain();
    // The organisation domain when one is set, else the application name.
    return domain.isEmpty() ? QCoreApplication::applicationName() : domain;
}

QString NSBundle::getCurrentVersion() {
    // KIV_VERSION must expand to a string literal for QStringLiteral.
    return QStringLiteral(KIV_VERSION);
}

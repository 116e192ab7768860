// Opening web addresses in the user's browser (QDesktopServices). Main thread only.
#pragma once

#include <QString>
#include <QUrl>

namespace kiv {

// The address a text stands for: "http://" is put in front only when the text names no scheme of its
// own (a host followed by a port names none). Empty text, any other scheme, and anything that is not
// then an http or https address with a host give an invalid QUrl.
QUrl webAddress(const QString& text);
// Opens webAddress(text) with the system's default handler; false when refused or not handed over.
bool openWebAddress(const QString& text);

} // namespace kiv

#include "platform/workspace/WebAddress.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kiv {
namespace {
bool isWeb(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}
} // namespace

QUrl webAddress(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // A text that names its own scheme ("ftp://", "http:x") is taken as it stands or refused.
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://|^https?:"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (withScheme.match(t).hasMatch()) {
        QUrl direct(t, QUrl::StrictMode);
        return isWeb(direct) ? direct : QUrl();
    }
    QUrl prefixed(QStringLiteral("http://") + t, QUrl::StrictMode);
    return isWeb(prefixed) ? prefixed : QUrl();
}

bool openWebAddress(const QString& text) {
    QUrl url = webAddress(text);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace kiv

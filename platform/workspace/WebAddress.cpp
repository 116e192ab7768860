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
    // A text that names its own scheme ("ftp://", "http:x", "mailto:a@b") is taken as it stands or
    // refused. A host followed by a port ("localhost:8080/a") names none.
    static const QRegularExpression httpScheme(QStringLiteral("^https?:"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression hostAndPort(QStringLiteral("^[A-Za-z0-9.-]+:[0-9]+(?:[/?#]|$)"));
    if (httpScheme.match(t).hasMatch() ||
        (anyScheme.match(t).hasMatch() && !hostAndPort.match(t).hasMatch())) {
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

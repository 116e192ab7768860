/*
 * Checks that free-form text becomes a web address only for http and https, with http added when
 * no scheme is named, and that the opener passes accepted addresses to the desktop services while
 * refusing the rest.
 */
#include "platform/workspace/WebAddress.h"

#include <QDesktopServices>
#include <QObject>
#include <gtest/gtest.h>

using namespace kiv;

namespace {
// Installed as the URL handler so opened addresses are collected instead of leaving the process;
// the slot needs Q_OBJECT and the moc include at the end.
class Catcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

TEST(WebAddress, OnlyHttpAndHttpsAreOpened) {
    struct Case {
        const char* text;
        const char* expected; // "" when refused
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"www.example.com", "http://www.example.com"},
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"https://example.com", "https://example.com"},
        {"HTTPS://example.com", "https://example.com"},
        {"httpbin.org/get", "http://httpbin.org/get"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com", ""},
        {"http://", ""},
        {"http:example.com", ""},
        // A text that names a scheme is never given another one.
        {"mailto:someone@example.com", ""},
        {"localhost:8080/a", "http://localhost:8080/a"},
        // The package configuration's addresses.
        {"www.a.b", "http://www.a.b"},
        {"https://a", "https://a"},
        {"httpx:a", ""},
        {"javascript:x", ""},
        {"HTTP://A", "http://a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webAddress(c.text).toString(), QString(c.expected)) << c.text;
}

TEST(WebAddress, OpenerHandsOverOnlyAcceptedAddresses) {
    Catcher catcher;
    // Handlers are looked up by scheme, so both schemes must point at catcher before any open
    // call.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    EXPECT_FALSE(openWebAddress(""));
    EXPECT_FALSE(openWebAddress("file:///etc/passwd"));
    EXPECT_TRUE(openWebAddress("example.org"));
    EXPECT_TRUE(openWebAddress("https://example.org/x"));
    // Unsetting the handlers keeps later tests from reaching catcher after it is destroyed.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl("http://example.org"), QUrl("https://example.org/x")}));
}

#include "web_test.moc"

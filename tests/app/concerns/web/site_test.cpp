// The settings reader, the home-page search and the site cache (no web view).
#include "model/site/SiteCache.h"
#include "model/site/SiteHome.h"
#include "model/site/SiteSettings.h"
#include "site_fixture.h"

#include "platform/defaults/Bookmarks.h"
#include "platform/files/NativePath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiv::web;
using kivfixtures::writeFile;

namespace {

// Renders what readIniFile returned as one string, so each case compares against a single expected
// value. An absent result becomes "<absent>" and an empty list becomes "". Each section adds
// "[name]{k=v;k=v}" in list order, with its pairs in the order the items map iterates them. For
// example, section "s" holding homepage=a.html gives "[s]{homepage=a.html}".
QString describe(const std::optional<QList<IniSection>>& sections) {
    if (!sections) return QStringLiteral("<absent>");
    QString out;
    for (const IniSection& s : *sections) {
        QStringList pairs;
        for (auto it = s.items.begin(); it != s.items.end(); ++it)
            pairs << it.key() + u'=' + it.value();
        out += u'[' + s.section + u']' + u'{' + pairs.join(u';') + u'}';
    }
    return out;
}

// Encodes with Qt's GB18030 encoder, so the table can hand readIniFile bytes that are valid text
// but not UTF-8.
QByteArray gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

} // namespace

// Each case's bytes go to a file of their own and are read back. The table fixes the reader's
// rules: a value that holds "=", a pair before any section, a line without "=" and a "#" line
// (even after blanks) are all left out. A repeated key keeps its later value, while repeated
// section names stay separate entries. A BOM and GB 18030 bytes give the same Chinese names, and
// bytes that decode as neither make the whole file absent.
TEST(SiteSettings, IniTable) {
    const QString chinese = QStringLiteral("[演示.site]\nhomepage=首页.html\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"blanks around = and at the end", "[s]\nhomepage = a.html  \n", "[s]{homepage=a.html}"},
        {"value holding =", "[s]\nhomepage=a.html?x=1\nk=v\n", "[s]{k=v}"},
        {"pairs before any section", "homepage=a.html\n[s]\nk=v\n", "[s]{k=v}"},
        {"no section at all", "homepage=a.html\n", ""},
        {"CRLF", "[s]\r\nhomepage=a.html\r\n", "[s]{homepage=a.html}"},
        {"two sections, one name twice", "[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", "[a]{k=1}[b]{k=2}[a]{k=3}"},
        {"comments", "[s]\n#homepage=x.html\n   # k=x\nk=v\n", "[s]{k=v}"},
        {"later key replaces", "[s]\nk=1\n\nk=2\n", "[s]{k=2}"},
        {"line without =", "[s]\nhomepage\nk=v", "[s]{k=v}"},
        {"UTF-8 with BOM, Chinese names", "\xEF\xBB\xBF" + chinese.toUtf8(),
         "[演示.site]{homepage=首页.html}"},
        {"GB 18030 (GBK)", gb18030(chinese), "[演示.site]{homepage=首页.html}"},
        {"undecodable", "[s]\nhomepage=\xFF\xFE\x80", "<absent>"},
    };
    QTemporaryDir dir;
    int i = 0;
    for (const Case& c : cases) {
        // The counter names the files 0.ini, 1.ini and so on, so no case reads an earlier case's
        // file.
        const QString path = dir.filePath(QString::number(i++) + ".ini");
        ASSERT_TRUE(writeFile(path, c.bytes));
        // The case name goes into the failure message, because the loop alone would not tell which
        // row failed.
        EXPECT_EQ(describe(readIniFile(path)), c.expected) << c.name;
    }
    // A file that does not exist is reported like an undecodable one: absent rather than empty.
    EXPECT_EQ(describe(readIniFile(dir.filePath("missing.ini"))), "<absent>");
}

// One extracted site and its settings files, with a page outside it and a link leading out.
class HomePage : public ::testing::Test {
  protected:
    // Lays out the same folder shapes the cache uses: the site under zip/<something> and its
    // settings under site_zip/<something>. Names ending in "/" are written as folders.
    void SetUp() override {
        site = dir.filePath("zip/1");
        settings = dir.filePath("site_zip/d");
        ASSERT_TRUE(sitefixture::writeSite(site, {{"index.html", "i"},
                                                  {"z.HTML", "z"},
                                                  {"b.htm", "b"},
                                                  {"sub/", ""},
                                                  {"sub/a.html", "a"},
                                                  {"etc/", ""}}));
        // A real page one level above the site, so "../x.html" names an existing file that must
        // still be refused.
        ASSERT_TRUE(writeFile(dir.filePath("zip/x.html"), "outside"));
        ASSERT_TRUE(writeFile(dir.filePath("outside.html"), "outside"));
        // Sorted first, and leads out of the site: the fallback must pass it by.
        ASSERT_TRUE(QFile::link(dir.filePath("outside.html"), site + "/a-link.html"));
        // The settings folder starts empty; each test writes its own .ini files into it.
        QDir().mkpath(settings);
    }
    // Canonical path of a site page, the form findHomePage is compared against. A name that does
    // not exist gives an empty string.
    QString page(const QString& relative) const {
        return QFileInfo(site + u'/' + relative).canonicalFilePath();
    }
    // Lists the settings folder with settingsFiles and looks up the section named "demo.site".
    QString find() const { return findHomePage(site, settingsFiles(settings), "demo.site"); }

    QTemporaryDir dir;
    QString site, settings;
};

// Only a value naming an existing file inside the site is taken. An empty value, "..", an absolute
// path, a link leading out, a folder and a missing file all fall back to index.html. 7.ini is
// overwritten on each pass, so only one setting is ever present.
TEST_F(HomePage, HomepageSettingStaysInsideTheSite) {
    struct Case {
        QString value;
        QString expected; // relative to the site
    } cases[] = {
        {"", "index.html"},          {"index.html", "index.html"},   {"sub/a.html", "sub/a.html"},
        {"../x.html", "index.html"}, {"/etc/passwd", "index.html"},  {"a-link.html", "index.html"},
        {"sub", "index.html"},       {"missing.html", "index.html"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(settings + "/7.ini", "[demo.site]\nhomepage=" + c.value.toUtf8() + "\n"));
        EXPECT_EQ(find(), page(c.expected)) << qPrintable(c.value);
    }
}

// Expected: section names match case-sensitively, and the first section with a homepage wins even
// when earlier ones share its name. Files are taken in plain text order, so "10.ini" comes before
// "2.ini" and sub/a.html wins over z.HTML. An undecodable file or a file without the section is
// skipped. webpage.ini and 1.ini.part do not count at all.
TEST_F(HomePage, SettingsFilesAndSections) {
    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> files;
        QString expected;
    } cases[] = {
        {"no settings file", {}, "index.html"},
        {"section name differs in case", {{"1.ini", "[Demo.site]\nhomepage=sub/a.html\n"}}, "index.html"},
        {"first section with a homepage wins",
         {{"1.ini", "[demo.site]\nk=v\n[demo.site]\nhomepage=sub/a.html\n[demo.site]\nhomepage=z.HTML\n"}},
         "sub/a.html"},
        {"files in name order",
         {{"2.ini", "[demo.site]\nhomepage=z.HTML\n"}, {"10.ini", "[demo.site]\nhomepage=sub/a.html\n"}},
         "sub/a.html"},
        {"a file without the section is passed by",
         {{"1.ini", "[other.site]\nhomepage=z.HTML\n"}, {"2.ini", "[demo.site]\nhomepage=sub/a.html\n"}},
         "sub/a.html"},
        {"undecodable file counts as absent",
         {{"1.ini", "[demo.site]\nhomepage=z.HTML\xFF\xFE\x80"},
          {"2.ini", "[demo.site]\nhomepage=sub/a.html\n"}},
         "sub/a.html"},
        {"only hash names are settings files",
         {{"webpage.ini", "[demo.site]\nhomepage=sub/a.html\n"},
          {"1.ini.part", "[demo.site]\nhomepage=z.HTML\n"}},
         "index.html"},
    };
    for (const Case& c : cases) {
        // The folder is emptied and remade each time, so files from an earlier case cannot decide
        // a later one.
        QDir(settings).removeRecursively();
        QDir().mkpath(settings);
        for (const auto& [name, bytes] : c.files)
            ASSERT_TRUE(writeFile(settings + u'/' + name, bytes));
        EXPECT_EQ(find(), page(c.expected)) << c.name;
    }
}

// With index.html gone, the fallback picks a top-level page.
TEST_F(HomePage, FallbackTakesTopLevelHtmlOnly) {
    // z.HTML counts (any case), b.htm does not; the link leading out is passed by.
    QFile::remove(site + "/index.html");
    // z.HTML is taken ahead of b.htm, and a-link.html is passed by although it sorts first.
    EXPECT_EQ(find(), page("z.HTML"));
    QFile::remove(site + "/z.HTML");
    // Pages only in a subfolder: nothing.
    EXPECT_EQ(find(), QString());
    // A site folder that does not exist also gives an empty result rather than an error.
    EXPECT_EQ(findHomePage(dir.filePath("missing"), {}, "demo.site"), QString());
}

// Expected: file URLs are readable only when they resolve to an existing file inside the canonical
// site root. A query and fragment are ignored, and "sub/../a.html" is allowed because it resolves
// back inside. Folders, the root itself, escapes through ".." or a link, missing files, another
// host and an upper-case FILE scheme are refused. A non-file URL is allowed.
TEST(SiteConfinement, MayRead) {
    QTemporaryDir dir;
    const QString site = dir.filePath("site");
    ASSERT_TRUE(sitefixture::writeSite(site, {{"a.html", "a"}, {"sub/", ""}, {"sub/b.css", "b"}}));
    ASSERT_TRUE(writeFile(dir.filePath("secret.txt"), "s"));
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), site + "/link.txt"));
    // The root is made canonical so that a temporary folder reached through a link still matches
    // the paths mayRead resolves.
    const QString root = QFileInfo(site).canonicalFilePath();
    const QString s = QUrl::fromLocalFile(root).toString();
    struct Case {
        QString url;
        bool allowed;
    } cases[] = {
        {s + "/a.html", true},
        {s + "/sub/b.css?x=1#y", true},
        {s + "/sub/../a.html", true},
        {s + "/sub/", false},
        {s, false},
        {s + "/../secret.txt", false},
        {s + "/link.txt", false},
        {s + "/missing.html", false},
        {"file:///etc/hostname", false},
        {"file://otherhost" + root + "/a.html", false},
        {"FILE:///etc/hostname", false},
        {"https://example.com/x.png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayRead(root, QUrl(c.url)), c.allowed) << qPrintable(c.url);
}

// The site cache with a copy and an extraction that count their calls and fail when told.
class Cache : public ::testing::Test {
  protected:
    // Builds the demo zip and a cache under a fresh data folder, then installs an extractor that
    // counts its calls. When stopInExtraction is set it requests a stop and fails. Otherwise it
    // takes the next entry of extractFailures; true means fail after writing a partial index.html,
    // which the cache must not keep.
    void SetUp() override {
        root = dir.filePath("data");
        zip = dir.filePath("demo.zip");
        ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), sitefixture::demoSite()), "");
        cache = std::make_unique<SiteCache>(root);
        cache->setExtractor([this](const QString& archive, const QString& destination) {
            ++extracts;
            if (stopInExtraction) {
                stopRequested = true;
                return false;
            }
            const bool fail = !extractFailures.isEmpty() && extractFailures.takeFirst();
            if (fail) {
                // A failure may leave part of the site behind.
                sitefixture::writeSite(destination, {{"index.html", "partial"}});
                return false;
            }
            return sitefixture::extractArchive(archive, destination);
        });
        // The package file need not exist here: the place is computed from its path and the
        // backslashed inner item path.
        place = cache->place(dir.filePath("package.kiv"), "\\public\\demo.site");
    }
    // The copy step checks the item path, reads the fixture zip and writes it to output. A failure
    // from copyFailures writes only the first half of the bytes and reports false, leaving a
    // truncated file for the cache to discard.
    SiteCache::CopyItem copy() {
        return [this](const QString& item, const QString& output) {
            ++copies;
            if (stopInCopy) {
                stopRequested = true;
                return false;
            }
            EXPECT_EQ(item, "\\public\\demo.site");
            const bool fail = !copyFailures.isEmpty() && copyFailures.takeFirst();
            QFile in(zip);
            if (!in.open(QIODevice::ReadOnly)) return false;
            const QByteArray bytes = in.readAll();
            // A failing copy leaves half a file.
            return writeFile(output, fail ? bytes.left(bytes.size() / 2) : bytes) && !fail;
        };
    }
    // Runs one cache step with the fixture's copy. stopRequested reports the flag. extracted
    // returns false once a stop is requested, and with stopInExtraction set it requests the stop
    // at its first report.
    SiteCache::StepResult stepResult() {
        SiteCache::Progress progress;
        progress.stopRequested = [this] { return stopRequested; };
        progress.extracted = [this](qint64, qint64) {
            // Stopped by the selection that follows, as the window's extraction is.
            if (stopInExtraction) stopRequested = true;
            return !stopRequested;
        };
        return cache->siteExtractStep(place, packageDigest, copy(), progress);
    }
    QString step() { return stepResult().page; }
    // Walks the whole cache root, hidden entries included, for any name ending in ".part". Every
    // test expects this list to be empty after a step, whether it succeeded, failed or stopped.
    QStringList leftovers() const {
        QStringList found;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().endsWith(".part")) found << it.filePath();
        return found;
    }

    QTemporaryDir dir;
    QString root, zip;
    std::unique_ptr<SiteCache> cache;
    SitePlace place;
    // The header digest of the package the copies read from.
    QString packageDigest = QStringLiteral("a1");
    // Call counters, reset by tests that run several cases.
    int copies = 0, extracts = 0;
    // Consumed from the front, one entry per call; an empty list lets every later call succeed.
    QList<bool> copyFailures, extractFailures;
    // A newer selection comes while the archive is copied or extracted.
    bool stopInCopy = false, stopInExtraction = false, stopRequested = false;
};

// Expected layout: the folder name is the MD5 hex of the package path's UTF-8 bytes, and n is
// pathHash of the inner path. The archive and the package record sit in
// root/site_zip/<digest>/n.zip and n.package, and the site in root/zip/<digest>/n. The section
// name is the inner path's last part.
TEST_F(Cache, PlaceNamesFollowDigestAndPathHash) {
    const QString package = dir.filePath("package.kiv");
    const QString digest = QCryptographicHash::hash(package.toUtf8(), QCryptographicHash::Md5).toHex();
    const QString n = QString::number(kiv::pathHash("\\public\\demo.site"));
    EXPECT_EQ(place.sectionName, "demo.site");
    EXPECT_EQ(place.settingsFolder, root + "/site_zip/" + digest);
    EXPECT_EQ(place.archivePath, root + "/site_zip/" + digest + u'/' + n + ".zip");
    EXPECT_EQ(place.packageFile, root + "/site_zip/" + digest + u'/' + n + ".package");
    EXPECT_EQ(place.siteFolder, root + "/zip/" + digest + u'/' + n);
    EXPECT_EQ(SiteCache::settingsFileName("\\vipvip\\webpage.ini"),
              QString::number(kiv::pathHash("\\vipvip\\webpage.ini")) + ".ini");
    // Another package with a site at the same inner path: its own archive and its own extracted folder.
    const SitePlace other = cache->place(dir.filePath("other.kiv"), "\\public\\demo.site");
    EXPECT_NE(other.archivePath, place.archivePath);
    EXPECT_NE(other.siteFolder, place.siteFolder);
    // A cache made without a root uses Qt's AppLocalDataLocation.
    EXPECT_EQ(SiteCache().root(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

// Package names that are not UTF-8 (kept as bytes in the list): each package's folder is named by the digest
// of its name's bytes, so two names that differ only in such a byte keep their sites apart.
TEST_F(Cache, PackagesWhoseNamesAreNotUtf8HaveFoldersOfTheirOwn) {
    const QByteArray folder = QFile::encodeName(dir.path());
    // Bytes 0xE9 and 0xE8 standing alone are not valid UTF-8, so the digest is expected from the
    // raw native bytes.
    const QByteArray first = folder + "/caf\xe9.kiv", second = folder + "/caf\xe8.kiv";
    for (const QByteArray& bytes : {first, second}) {
        const QString digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
        EXPECT_EQ(cache->settingsFolder(kiv::pathFromNative(bytes)), root + "/site_zip/" + digest);
    }
    const SitePlace a = cache->place(kiv::pathFromNative(first), "\\public\\demo.site");
    const SitePlace b = cache->place(kiv::pathFromNative(second), "\\public\\demo.site");
    EXPECT_NE(a.archivePath, b.archivePath);
    EXPECT_NE(a.siteFolder, b.siteFolder);
}

// The first step copies and extracts once and returns the canonical index.html. The second finds
// both archive and site in place and returns the same page with no further calls.
TEST_F(Cache, SecondSelectionNeitherCopiesNorExtracts) {
    const QString page = step();
    EXPECT_EQ(page, QFileInfo(place.siteFolder + "/index.html").canonicalFilePath());
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(extracts, 1);
    EXPECT_EQ(step(), page);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(extracts, 1);
    EXPECT_EQ(leftovers(), QStringList());

    // Private: folders 0700, files 0600.
    const auto folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto file = QFile::ReadOwner | QFile::WriteOwner;
    // The mask covers all nine permission bits, so equality means exactly 0700 for folders and
    // 0600 for files.
    const auto mask = folder | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(place.archivePath) & mask, file);
    // Every folder level from site_zip down to the site folder is checked, not just the leaves.
    for (const QString& f : {root + "/site_zip", place.settingsFolder, root + "/zip",
                             QFileInfo(place.siteFolder).path(), place.siteFolder})
        EXPECT_EQ(QFile::permissions(f) & mask, folder) << qPrintable(f);
    // Each extracted entry, at any depth, must carry the private permissions too.
    QDirIterator it(place.siteFolder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        EXPECT_EQ(QFile::permissions(info.filePath()) & mask, info.isDir() ? folder : file)
            << qPrintable(info.filePath());
        files += info.isFile();
    }
    EXPECT_EQ(files, 11);
}

// Trace for "extraction fails once": copy 1 succeeds, extraction 1 fails and leaves a partial
// page, copy 2 replaces the archive, and extraction 2 succeeds, so two of each and the page is
// shown. Two copy failures end before any extraction. Two extraction failures end after the
// second, with neither the archive nor the site left under its final name.
TEST_F(Cache, FailuresAreRetriedOnceAndNeverTakenAsComplete) {
    struct Case {
        const char* name;
        QList<bool> copyFailures, extractFailures;
        int copies, extracts;
        bool shown;
    } cases[] = {
        {"copy fails once", {true}, {}, 2, 1, true},
        {"copy fails twice", {true, true}, {}, 2, 0, false},
        {"extraction fails once: a new copy", {}, {true}, 2, 2, true},
        {"extraction fails twice", {}, {true, true}, 2, 2, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty cache, so nothing from the previous case counts as
        // complete.
        QDir(root).removeRecursively();
        copies = extracts = 0;
        copyFailures = c.copyFailures;
        extractFailures = c.extractFailures;
        const QString page = step();
        EXPECT_EQ(!page.isEmpty(), c.shown) << c.name;
        EXPECT_EQ(copies, c.copies) << c.name;
        EXPECT_EQ(extracts, c.extracts) << c.name;
        EXPECT_EQ(leftovers(), QStringList()) << c.name;
        // Nothing partial carries a final name.
        EXPECT_EQ(QFileInfo::exists(place.archivePath), c.shown) << c.name;
        EXPECT_EQ(QFileInfo::exists(place.siteFolder), c.shown) << c.name;
    }
    // After two failures the next selection starts again and succeeds.
    copies = extracts = 0;
    // The failure lists are used up by now, so this step copies and extracts once and succeeds.
    EXPECT_FALSE(step().isEmpty());
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(extracts, 1);
}

TEST_F(Cache, PackagesWithASiteAtTheSameInnerPathShowTheirOwnPages) {
    const QString first = step();
    ASSERT_FALSE(first.isEmpty());
    // Another package, another site under the same item path.
    zip = dir.filePath("other.zip");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), {{"index.html", "<html>other</html>"}}), "");
    place = cache->place(dir.filePath("other.kiv"), "\\public\\demo.site");
    const QString second = step();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    QFile page(second);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), "<html>other</html>");
    // Two extractions: the second package's site shares nothing with the first's despite the same
    // inner path.
    EXPECT_EQ(extracts, 2);
}

TEST_F(Cache, APackageRebuiltAtItsPathIsCopiedAndExtractedAgainUnderTheSameNames) {
    const auto text = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QString first = step();
    ASSERT_EQ(first, QFileInfo(place.siteFolder + "/index.html").canonicalFilePath());
    // The record beside the archive holds the header digest passed to the step.
    EXPECT_EQ(text(place.packageFile), "a1");

    // Rebuilt at the same path with another site: its own header digest.
    zip = dir.filePath("rebuilt.zip");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), {{"index.html", "<html>rebuilt</html>"}}), "");
    struct Step {
        const char* what;
        QString digest;
        bool dropRecord;
        int copies, extracts;
        QByteArray record;
    };
    // Trace: digest b2 differs from the recorded a1, so the step copies and extracts again (2, 2)
    // and records b2. The same b2 again does nothing. With the record deleted it redoes the work
    // (3, 3) and writes b2 back. An empty digest redoes the work every time (4, then 5) and writes
    // no record.
    const Step steps[] = {
        {"the package rebuilt", "b2", false, 2, 2, "b2"},
        {"the same package again", "b2", false, 2, 2, "b2"},
        {"a site cached before packages were recorded", "b2", true, 3, 3, "b2"},
        {"and again", "b2", false, 3, 3, "b2"},
        {"a package whose digest is unknown", "", false, 4, 4, "<none>"},
        {"and again", "", false, 5, 5, "<none>"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        packageDigest = s.digest;
        if (s.dropRecord) {
            ASSERT_TRUE(QFile::remove(place.packageFile));
        }
        const SiteCache::StepResult result = stepResult();
        EXPECT_EQ(result.outcome, SiteCache::Outcome::Page);
        // The same names: the archive, the site folder and the page.
        EXPECT_EQ(result.page, first);
        EXPECT_EQ(text(result.page), "<html>rebuilt</html>");
        EXPECT_FALSE(QFileInfo::exists(place.siteFolder + "/pages/home.html")) << "the old site is gone";
        EXPECT_EQ(copies, s.copies);
        EXPECT_EQ(extracts, s.extracts);
        EXPECT_EQ(text(place.packageFile), s.record);
        EXPECT_EQ(leftovers(), QStringList());
    }
    // Only group and other read and write bits are checked; the record must have none of them.
    const auto mask = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    packageDigest = "c3";
    ASSERT_FALSE(step().isEmpty());
    EXPECT_EQ(QFile::permissions(place.packageFile) & mask, QFile::Permissions());
    // The listing's settings files are not the records: a record survives the listing.
    EXPECT_EQ(cache->copySettings(dir.filePath("package.kiv"), {}, {}), QStringList());
    EXPECT_EQ(text(place.packageFile), "c3");
}

// Expected mapping: a site with no top-level page gives NoPage. Two failed copies give NotCopied
// and two failed extractions give NotExtracted, both logged under kiv.web. A stop during copy or
// extraction gives Stopped and logs nothing.
TEST_F(Cache, OutcomesTellFailuresFromStopsAndAStopLogsNoFailure) {
    struct Case {
        const char* what;
        QList<bool> copyFailures, extractFailures;
        bool stopInCopy, stopInExtraction, platformExtractor, noPage;
        SiteCache::Outcome outcome;
        bool logged;
    };
    using O = SiteCache::Outcome;
    // A site whose pages all lie in a folder: no page at its top.
    const QString demoZip = zip, noPageZip = dir.filePath("nopage.zip");
    // Its only page lies in a subfolder, which the home-page fallback does not search.
    ASSERT_EQ(kivfixtures::makeZip(noPageZip.toStdString(), {{"pages/a.html", "a"}}), "");
    const Case cases[] = {
        {"a page", {}, {}, false, false, false, false, O::Page, false},
        {"no page", {}, {}, false, false, false, true, O::NoPage, false},
        {"the copy fails", {true, true}, {}, false, false, false, false, O::NotCopied, true},
        {"the extraction fails", {}, {true, true}, false, false, false, false, O::NotExtracted, true},
        {"stopped while copied", {}, {}, true, false, false, false, O::Stopped, false},
        {"stopped while extracted", {}, {}, false, true, false, false, O::Stopped, false},
        {"stopped while the platform extracts", {}, {}, false, true, true, false, O::Stopped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root).removeRecursively();
        copies = extracts = 0;
        copyFailures = c.copyFailures;
        extractFailures = c.extractFailures;
        stopInCopy = c.stopInCopy;
        stopInExtraction = c.stopInExtraction;
        stopRequested = false;
        // Replaces the counting extractor with a default-constructed ExtractWithProgress. The stop
        // then reaches the step only through progress.extracted, and the replacement stays for the
        // rest of the loop.
        if (c.platformExtractor) cache->setExtractor(SiteCache::ExtractWithProgress());
        zip = c.noPage ? noPageZip : demoZip;
        // A capture per case, so failures() sees only this step's messages; the class allows one
        // at a time.
        sitefixture::LogCapture log;
        const SiteCache::StepResult result = stepResult();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.page.isEmpty(), c.outcome != O::Page);
        EXPECT_EQ(!log.failures("kiv.web").isEmpty(), c.logged)
            << log.failures("kiv.web").join(u'\n').toStdString();
        EXPECT_EQ(leftovers(), QStringList());
        // A step stopped is not tried again.
        if (c.outcome == O::Stopped) {
            EXPECT_EQ(copies, 1);
            EXPECT_LE(extracts, 1);
        }
    }
}

TEST_F(Cache, EmptyFolderFromAnEarlierRunIsFilled) {
    // An empty site folder must not be taken as an extracted site.
    ASSERT_TRUE(QDir().mkpath(place.siteFolder));
    EXPECT_FALSE(step().isEmpty());
    EXPECT_EQ(extracts, 1);
    EXPECT_TRUE(QFileInfo(place.siteFolder + "/pages/home.html").isFile());
}

TEST_F(Cache, EncryptedSevenZipFails) {
    // libarchive cannot decrypt 7z: a site packed with a password is reported as failed.
    const QString sevenZip = QStandardPaths::findExecutable("7zz");
    ASSERT_FALSE(sevenZip.isEmpty()) << "7zz (Debian package 7zip) is needed to make the archive";
    const QString source = dir.filePath("src");
    ASSERT_TRUE(sitefixture::writeSite(source, {{"index.html", "<html>secret</html>"}}));
    // The copied archive is named ".zip": the extractor tries zip, then 7z.
    cache->setExtractor([this](const QString& archive, const QString& destination) {
        ++extracts;
        return sitefixture::extractArchive(archive, destination);
    });
    // Runs with 7z header encryption both on and off, so either form of the archive must fail the
    // same way.
    for (const char* headers : {"-mhe=on", "-mhe=off"}) {
        QFile::remove(zip);
        QDir(root).removeRecursively();
        extracts = 0;
        QProcess p;
        p.setWorkingDirectory(source);
        // The password-protected archive is written over the fixture zip, so the copy step hands
        // it to the cache.
        p.start(sevenZip, {"a", "-t7z", "-pSecret", headers, zip, "index.html"});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();

        EXPECT_EQ(step(), QString()) << headers;
        // Two extraction calls: the failure is retried once, as in
        // FailuresAreRetriedOnceAndNeverTakenAsComplete, and no site folder is kept.
        EXPECT_EQ(extracts, 2) << headers;
        EXPECT_FALSE(QFileInfo::exists(place.siteFolder)) << headers;
        EXPECT_EQ(leftovers(), QStringList()) << headers;
    }
}

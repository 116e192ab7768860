// The opened-files list and its history across runs.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

#include "NDFPackage.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/files/NativePath.h"
#include "window_fixture.h"

namespace {

// The key a path is stored under in the history map: md5Text's text for the path, or an empty
// QString when md5Text yields none.
QString digest(const QString& path) {
    return ViewController::md5Text(path).value_or(QString());
}

// The listed paths as a set. After a restart the list comes back in the history map's key order,
// not in the order the paths were added, so only the set can be compared.
QSet<QString> listedSet(const WindowFixture& f) {
    const QStringList paths = f.listedPaths();
    return QSet<QString>(paths.begin(), paths.end());
}

// The history as stored in user defaults under kOPENFILEPATHS, mapping each digest to its path.
QVariantMap history(const WindowFixture& f) {
    return f.defaults->dictionaryForKey("kOPENFILEPATHS");
}

// Builds the history the window is expected to store, with each path keyed by its digest.
// QVariantMap sorts by key, so the input order is lost and a repeated path leaves a single entry.
QVariantMap historyOf(const QStringList& paths) {
    QVariantMap m;
    for (const QString& p : paths)
        m.insert(digest(p), p);
    return m;
}

TEST(History, RestoresEveryPathInKeyOrderWithoutOpeningAnything) {
    WindowFixture f;
    // None of these files exists, so the list can be restored only from the stored map and never
    // by reaching the files.
    const QStringList paths{"/nowhere/a.kiv", "/nowhere/b.mp4", "/nowhere/c.png"};
    f.defaults->setObject(historyOf(paths), "kOPENFILEPATHS");
    f.restart();

    // Iterating the map yields its values in digest order, so the expected list is these paths
    // sorted by their keys, not in the order written above.
    QStringList expected;
    for (const QVariant& v : historyOf(paths))
        expected << v.toString();
    EXPECT_EQ(f.listedPaths(), expected);
    // Restoring only lists the entries. No entry has its items read or a password set, no alert
    // appears and the NDF open-handle count stays at zero.
    for (const FileEntry& e : f.vc->listState().kivFiles) {
        EXPECT_FALSE(e.hasItems());
        EXPECT_FALSE(e.password.has_value());
    }
    EXPECT_TRUE(f.vc->listState().isSelectedKivList);
    EXPECT_TRUE(f.alerts.isEmpty());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

TEST(History, AddingKeepsOrderMovesADuplicateToTheEndAndSurvivesARestart) {
    WindowFixture f;
    const QString a = f.touch("a.mp4"), b = f.touch("b.mp4"), c = f.touch("c.png");
    // Each added path is appended in order and gets a bookmark key. The last path added becomes
    // current, which is index 2 of three.
    f.vc->addfileWithFilelist({a, b, c});
    EXPECT_EQ(f.listedPaths(), (QStringList{a, b, c}));
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 2);
    EXPECT_EQ(history(f), historyOf({a, b, c}));
    for (const QString& p : {a, b, c})
        EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(p))) << p.toStdString();

    // Adding a path that is already listed moves it to the end (b, c, a) and makes it current. The
    // history map is unchanged, since its keys are still the same three digests.
    f.vc->addfileWithFilelist({a});
    EXPECT_EQ(f.listedPaths(), (QStringList{b, c, a}));
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 2);
    EXPECT_EQ(history(f), historyOf({a, b, c}));

    // Nothing added: nothing changes, and no entry before the first is made current.
    f.vc->addfileWithFilelist({});
    EXPECT_EQ(f.listedPaths(), (QStringList{b, c, a}));
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 2);

    f.restart();
    EXPECT_EQ(listedSet(f), (QSet<QString>{a, b, c}));
}

TEST(History, RemoveAndClearLeaveTheExpectedKeys) {
    WindowFixture f;
    const QString a = f.touch("a.mp4"), b = f.touch("b.mp4"), c = f.touch("c.mp4");
    f.vc->addfileWithFilelist({a, b, c});

    // Removing row 0 drops a from the list, its digest from the history and its bookmark key. The
    // bookmark keys of the others stay.
    f.vc->removeFileAction(0);
    EXPECT_EQ(f.listedPaths(), (QStringList{b, c}));
    EXPECT_EQ(history(f), historyOf({b, c}));
    EXPECT_FALSE(f.defaults->hasKey(kiv::bookmarkKey(a)));
    EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(b)));

    // Rows that do not exist remove nothing.
    for (qint64 row : {qint64(-1), qint64(2), qint64(99)})
        f.vc->removeFileAction(row);
    // With two rows left only 0 and 1 are valid, so -1, 2 and 99 each miss and the list stays b,
    // c.
    EXPECT_EQ(f.listedPaths(), (QStringList{b, c}));

    // Clearing removes the whole history key rather than storing an empty map, so a restart then
    // lists nothing.
    f.vc->clearFilesListAction();
    EXPECT_TRUE(f.vc->listState().kivFiles.isEmpty());
    EXPECT_FALSE(f.defaults->hasKey("kOPENFILEPATHS"));
    // The bookmarks stay.
    EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(b)));
    EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(c)));
    f.restart();
    EXPECT_TRUE(f.vc->listState().kivFiles.isEmpty());
}

TEST(History, AChosenReplacementFollowsTheEntryIntoHistoryAndBookmark) {
    WindowFixture f;
    const QString gone = f.touch("gone.mp4"), other = f.touch("other.mp4");
    // gone is row 1. Deleting its file afterwards leaves the entry listed with no file behind it.
    f.vc->addfileWithFilelist({other, gone});
    QFile::remove(gone);
    const QString moved = f.touch("moved.mp4");

    // Declined: nothing changes.
    f.reopenAnswer = 1001;
    f.vc->changeFileAllowOpenFilePath(gone);
    EXPECT_EQ(f.listedPaths(), (QStringList{other, gone}));

    // With this answer a file panel is requested, and the queued panel answer supplies the
    // replacement path.
    f.reopenAnswer = 1000;
    f.panelAnswers << QStringList{moved};
    f.vc->changeFileAllowOpenFilePath(gone);
    // Exactly one panel request is made: single selection, opened at the missing path.
    ASSERT_EQ(f.panelRequests.size(), 1);
    EXPECT_FALSE(f.panelRequests[0].allowsMultipleSelection);
    EXPECT_EQ(f.panelRequests[0].directory, gone);
    // The replacement takes the same row. The history swaps gone's digest for moved's, and the
    // bookmark key moves with it.
    EXPECT_EQ(f.listedPaths(), (QStringList{other, moved}));
    EXPECT_EQ(history(f), historyOf({other, moved}));
    EXPECT_FALSE(f.defaults->hasKey(kiv::bookmarkKey(gone)));
    EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(moved)));

    f.restart();
    EXPECT_EQ(listedSet(f), (QSet<QString>{other, moved}));
    // The row has to be looked up because the order after a restart follows the digest keys.
    // Removing that row must also clear moved's history entry.
    const qint64 row = f.listedPaths().indexOf(moved);
    f.vc->removeFileAction(row);
    EXPECT_EQ(f.listedPaths(), QStringList{other});
    EXPECT_EQ(history(f), historyOf({other}));
}

TEST(History, OpenPanelAddsTheChosenFilesInTheirOrder) {
    WindowFixture f;
    const QString a = f.touch("a.mp4"), b = f.touch("b.mp4");
    // The panel's answer lists b before a, and the list keeps that order.
    f.panelAnswers << QStringList{b, a};
    f.vc->addFilesAction();
    ASSERT_EQ(f.panelRequests.size(), 1);
    // The panel allows several files at once and sets no file-type filter.
    EXPECT_TRUE(f.panelRequests[0].allowsMultipleSelection);
    EXPECT_TRUE(f.panelRequests[0].allowedFileTypes.isEmpty());
    EXPECT_EQ(f.listedPaths(), (QStringList{b, a}));
    // Adding through the panel sets the not-play-next flag. A drop leaves it clear, as the drop
    // test checks.
    EXPECT_TRUE(f.vc->isNotPlayNext());

    // Cancelled: nothing.
    f.vc->addFilesAction();
    EXPECT_EQ(f.listedPaths(), (QStringList{b, a}));
}

// Drops files on the list (its document view), as a drag from the file manager does.
void drop(WindowFixture& f, const QStringList& paths, QList<QUrl> urls = {}) {
    // The drop goes to the scroll area's document view, at its centre.
    QWidget* list = f.vc->scrollDocumentView();
    ASSERT_TRUE(list);
    QMimeData data;
    // URLs passed in come first, then one local-file URL for each path.
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPointF at = list->rect().center();
    // The drag-enter must be accepted before the drop is sent; otherwise the test stops here.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &dropped);
}

TEST(History, ANameThatIsNotUtf8KeepsItsBytesAcrossARestart) {
    WindowFixture f;
    // The name is built from raw bytes and created with ::open, so no conversion through QString
    // touches it.
    const QByteArray bytes = QFile::encodeName(f.dir.path()) + "/caf\xe9-\xff.mp4";
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Dropped from a file manager, which sends the name's bytes percent-encoded.
    drop(f, {}, {QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"))});
    // The percent-encoded URL, with its slashes kept, must give one entry whose native path is
    // exactly the bytes on disk.
    ASSERT_EQ(f.listedPaths().size(), 1);
    EXPECT_EQ(kiv::nativePath(f.listedPaths()[0]), bytes);

    f.restart();
    ASSERT_EQ(f.listedPaths().size(), 1);
    const QString path = f.listedPaths()[0];
    // After a restart the stored path still maps back to the same bytes, reaches the file and keys
    // the same bookmark.
    EXPECT_EQ(kiv::nativePath(path), bytes);
    EXPECT_TRUE(kiv::isReadableFile(path)) << "the file can be reached again";
    EXPECT_TRUE(f.defaults->hasKey(kiv::bookmarkKey(path)));
    // Removing the entry must find its history key, which leaves the map empty.
    f.vc->removeFileAction(0);
    EXPECT_TRUE(f.listedPaths().isEmpty());
    EXPECT_TRUE(history(f).isEmpty());
}

TEST(History, FilesDroppedOnTheListAreAddedWithoutPausing) {
    WindowFixture f;
    const QString a = f.touch("a.mp4"), b = f.touch("b.mp4"), c = f.touch("c.mp4");
    // Two drops, of one file and then two, append in drop order and build a row for each entry.
    drop(f, {a});
    drop(f, {b, c});
    EXPECT_EQ(f.listedPaths(), (QStringList{a, b, c}));
    EXPECT_EQ(f.vc->tableCells().size(), 3);
    // Unlike the open panel, a drop leaves the not-play-next flag clear.
    EXPECT_FALSE(f.vc->isNotPlayNext());
}

} // namespace

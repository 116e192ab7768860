/*
 * Accepts drags that offer at least one local file, preferring a link action over a copy, and
 * hands the dropped local paths to the delegate.
 */
#include "controls/ReadFileView.h"

#include "platform/files/NativePath.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace kiv;

namespace {

// The local files among the offered URLs, in order.
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    // Non-local URLs, such as web links, are skipped, so the result may be shorter than the
    // offered list.
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (const QString path = kiv::localPathOfUrl(url); !path.isEmpty()) paths << path;
    return paths;
}

// Link when the source allows it, else copy, else nothing; nothing unless a local file is offered.
Qt::DropAction dropAction(const QDropEvent* event) {
    if (localFiles(event->mimeData()).isEmpty()) return Qt::IgnoreAction;
    if (event->possibleActions() & Qt::LinkAction) return Qt::LinkAction;
    if (event->possibleActions() & Qt::CopyAction) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

} // namespace

ReadFileView::ReadFileView(QWidget* parent) : ZYKView(parent) {
    setAcceptDrops(true);
}

ReadFileView::ReadFileView(const QRectF& frame, QWidget* parent) : ZYKView(frame, parent) {
    setAcceptDrops(true);
}

// Enter and move both share this answer, so the cursor shows the same action for the whole drag.
static void answerDrag(QDragMoveEvent* event) {
    Qt::DropAction action = dropAction(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ReadFileView::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(event);
}

void ReadFileView::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(event);
}

void ReadFileView::dropEvent(QDropEvent* event) {
    Qt::DropAction action = dropAction(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    // The count covers every offered URL, not only local files: one local file dropped together
    // with one web link calls receivedFileUrlList with a single path.
    const qsizetype offered = event->mimeData()->urls().size();
    const QStringList paths = localFiles(event->mimeData());
    ReadFileViewDelegate* d = delegate();
    // The drop is accepted even when there is no delegate to receive it.
    if (!d) return;
    // paths.first() has an element because dropAction returns IgnoreAction when no local file is
    // offered.
    if (offered > 1)
        d->receivedFileUrlList(paths);
    else
        d->receivedFileUrl(paths.first());
}

// ReadFileView: the list's document view and the target for files dragged onto the list. Only local
// files are accepted. Not flipped. Main thread only.
#pragma once

#include "controls/WeakDelegate.h"
#include "controls/ZYKView.h"

#include <QStringList>

class ReadFileViewDelegate {
  public:
    virtual ~ReadFileViewDelegate() = default;
    // One file was dropped: its absolute path.
    virtual void receivedFileUrl(const QString& path) = 0;
    // Several files were dropped: their paths in the order they were offered.
    virtual void receivedFileUrlList(const QStringList& paths) = 0;
};

class ReadFileView : public ZYKView {
    Q_OBJECT
  public:
    explicit ReadFileView(QWidget* parent = nullptr);
    ReadFileView(const QRectF& frame, QWidget* parent);

    ReadFileViewDelegate* delegate() const { return _delegate.get(); }
    void setDelegate(ReadFileViewDelegate* delegate) { _delegate.set(delegate); }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    WeakDelegate<ReadFileViewDelegate> _delegate;
};

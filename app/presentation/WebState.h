// The web-site concern of the window controller: the view of the site on show and its navigation count.
//
// Invariants: webView is null when no site is shown (QPointer: null once the view is gone); it lies
// inside leftContentView. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

struct WebState {
    QPointer<QWidget> webView;
    qint64 goBackIndex = 0;
};

// The web-site concern of the window controller: the view of the site on show, its navigation count
// and the site cache.
//
// Invariants: webView is null when no site is shown (QPointer: null once the view is gone); it lies
// inside leftContentView. siteCache lives as long as the controller (its queued steps die with it).
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "presentation/web/SiteCache.h"

struct WebState {
    QPointer<QWidget> webView;
    qint64 goBackIndex = 0;
    // The site cache under the per-user data folder; the listing and the site step share it.
    std::unique_ptr<kiv::web::SiteCache> siteCache = std::make_unique<kiv::web::SiteCache>();
};

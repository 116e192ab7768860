// The web-site concern of the window controller: the view of the site on show, its navigation count and
// the site cache.
//
// Invariants: webView is null when no site is shown (QPointer: null once the view is gone); it lies
// inside leftContentView. siteOnShow is true while a site's page is shown with the toolbar in the
// transport bar's place: from initWebView until the next selection or the window's closing. siteCache lives
// as long as the controller: the site steps that run off the main thread use it, and the controller's jobs
// are joined before its state goes. Main thread only (siteExtractStep aside, see SiteCache.h).
#pragma once

#include <QPointer>
#include <memory>

#include "model/site/SiteCache.h"
#include "concerns/web/SiteWebView.h"

struct WebState {
    QPointer<kiv::web::SiteWebView> webView;
    // Steps taken back with the toolbar, minus steps taken forward; nothing reads it.
    qint64 goBackIndex = 0;
    bool siteOnShow = false;
    // The site cache under the per-user data folder; the listing and the site step share it.
    std::unique_ptr<kiv::web::SiteCache> siteCache = std::make_unique<kiv::web::SiteCache>();
};

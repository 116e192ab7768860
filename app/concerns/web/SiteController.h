// The web-site items of the window: the site step off the main thread (the item's package and item
// opened, the archive copied out of the package and extracted into the site cache), the site's web view
// over the content area with the web toolbar in the transport bar's place, the toolbar's actions, and the
// site cache the listing shares.
//
// State: WebState (its invariants are given there). The package and item the step opened are handed to
// the window, which holds them while the site is on show. Main thread only; the step's work runs on the
// window's background work and its result is used only while its selection is current.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "model/ItemJobs.h"
#include "model/site/SiteCache.h"
#include "concerns/web/WebState.h"

struct Outlets;
struct LayoutState;
struct WorkState;

// What the site asks of the window around it.
struct SiteHost {
    // The message box of an item that cannot be shown.
    std::function<void(const QString& message)> itemAlert;
    // Whether the selection has said already that the package at this path is gone.
    std::function<bool(const QString& packagePath)> missingReported;
    // The package and item of the site on show, held by the window until the next selection.
    std::function<void(presentation::OpenedItem opened)> holdItem;
    // Work off the main thread started or ended: the busy pointer and the label follow.
    std::function<void()> updatePreparing;
};

class SiteController {
  public:
    SiteController(const Outlets& outlets, const LayoutState& layout, WorkState& work, SiteHost host);

    const WebState& state() const { return _web; }
    kiv::web::SiteCache& cache() { return *_web.siteCache; }
    bool onShow() const { return _web.siteOnShow; }
    kiv::web::SiteWebView* webView() const { return _web.webView; }

    // Shows the site item at tempPath of the package at packagePath (opened with key; none: the password
    // does not fit, said as a wrong password): its step runs off the main thread while the transport bar
    // stays, and its home page is shown when the step is done, the toolbar in the bar's place. A site that
    // cannot be reached, copied or extracted is said through itemAlert and leaves the bar; one stopped by
    // a newer selection says nothing. after runs once it is on show or has failed, never for a selection
    // no longer current.
    void show(const std::optional<presentation::PackageKey>& key, const QString& packagePath,
              const QString& tempPath, std::function<void()> after);
    // Shows page, a file of the site extracted at siteFolder, in a new web view over leftContentView, with
    // the toolbar in the transport bar's place.
    void initWebView(const QString& page, const QString& siteFolder);
    // Takes the site on show down: the web view is destroyed, the toolbar hidden and, unless in full
    // screen, the transport bar given back.
    void end();
    // The content area changed size: the web view and the toolbar follow it.
    void contentAreaResized();

    // The toolbar's actions.
    void goBack();
    void goForward();
    void reload();

    // The archive extractor of the site cache from now on (empty: the platform's). Set-up only: the
    // site steps use it off the main thread, so it is replaced while no work is running.
    void useExtractor(kiv::web::SiteCache::Extract extract);
    void useExtractor(kiv::web::SiteCache::ExtractWithProgress extract);

  private:
    const Outlets& _outlets;
    const LayoutState& _layout;
    WorkState& _work;
    SiteHost _host;
    WebState _web;
};

// The layout concern of the window controller: full screen, the list panel's visibility, live
// resizing, the mouse-moved tracking area and whether message boxes may be shown.
//
// Invariants: _isFull is true exactly while the window is in full screen (after the notifications
// of the change); canshowAlert is false until the window has appeared; listHiddenBeforeFullScreen is
// meaningful only while _isFull. Main thread only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/events/TrackingArea.h"

struct LayoutState {
    bool canshowAlert = false;
    // The mouse-moved area of the root view (a child of it).
    QPointer<kiv::TrackingArea> trackingArea;
    bool _isFull = false;
    bool _isHiddenRightListFlag = false;
    // The panel's visibility saved on entering full screen, restored on leaving.
    bool listHiddenBeforeFullScreen = false;
    bool liveResizing = false;
    // The window was shown once (viewDidAppear was queued).
    bool appeared = false;
    // The window has closed: the program is ending.
    bool closed = false;
    // The application delegate's title bar and its title, once it has made them (null before).
    QPointer<QWidget> titleBar;
    QPointer<QLabel> titleLabel;

    // True while a resize's end (which rebuilds the list and drops its menus) is still to come: before
    // the window has appeared, and during a live resize.
    bool resizeEndPending() const { return liveResizing || !canshowAlert; }
};

// Rules of the selection that the window's steps share: which list it is chosen in, and the main
// window's title for it. Main thread.
#pragma once

#include <QString>

class PlayerConfig;
struct ListState;
struct Outlets;

namespace presentation {

// Switches the list to the opened files (files) or to the current package's items, with its two tabs.
void setListMode(ListState& list, const Outlets& outlets, bool files);

// The main window's title for a selection: the package's player title while a package's configuration
// is held, else name (a file's or an item's). Empty: the title stays as it is.
QString selectionTitle(const PlayerConfig* config, const QString& name = {});

} // namespace presentation

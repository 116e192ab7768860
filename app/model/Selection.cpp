/*
 * Keeps the list mode and its two tab buttons in step, and picks the window title from the held
 * configuration or the given name.
 */
#include "model/Selection.h"

#include "controls/ZYKButton.h"
#include "kit/Records.h"
#include "model/ListState.h"
#include "model/Outlets.h"

namespace presentation {

void setListMode(ListState& list, const Outlets& o, bool files) {
    list.isSelectedKivList = files;
    o.playListBtn->setSelected(files);
    // Exactly one tab shows selected, matching the mode.
    o.kivListBtn->setSelected(!files);
}

QString selectionTitle(const PlayerConfig* config, const QString& name) {
    return config ? config->szPlayerTitle() : name;
}

} // namespace presentation

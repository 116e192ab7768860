// Small helpers of the presentation's views. Main thread.
#pragma once

#include <QWidget>
#include <initializer_list>

namespace presentation {

// Shows or hides each view given (null views are passed over).
inline void setShown(std::initializer_list<QWidget*> views, bool shown) {
    for (QWidget* v : views)
        if (v) v->setVisible(shown);
}

} // namespace presentation

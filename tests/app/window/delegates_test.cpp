// The controller answers every operation of every delegate interface it implements, so no report of
// a row or of the progress slider is dropped.
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

TEST(Delegates, TheControllerAnswersEveryOperation) {
    WindowFixture f;
    const FileTableCellViewDelegate& row = *f.vc;
    for (auto op :
         {FileTableCellViewDelegate::MouseDownForFileTableCellView,
          FileTableCellViewDelegate::MouseDoubleDownForFileTableCellView,
          FileTableCellViewDelegate::MouseEnteredForFileTableCellView,
          FileTableCellViewDelegate::MouseExitedForFileTableCellView,
          FileTableCellViewDelegate::SelectedForFileTableCellView, FileTableCellViewDelegate::SelectedBlock})
        EXPECT_TRUE(row.respondsTo(op)) << "row operation " << op;

    // The slider asks through its own interface.
    const WTProgressSliderDelegate& slider = *f.vc;
    for (auto op : {WTProgressSliderDelegate::MouseUpForProgressSlider,
                    WTProgressSliderDelegate::MouseDownForProgressSlider,
                    WTProgressSliderDelegate::ProgressForProgressSlider})
        EXPECT_TRUE(slider.respondsTo(op)) << "slider operation " << op;
    EXPECT_EQ(f.vc->outlets().playerProgressSlider->delegate(), static_cast<WTProgressSliderDelegate*>(f.vc));
}

} // namespace

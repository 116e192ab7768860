// The window's controls report to the concern that owns them, and every report is answered: the list's
// rows, its drop target and its thumb, and the progress slider.
#include <gtest/gtest.h>

#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "controls/WTProgressSlider.h"
#include "window_fixture.h"

namespace {

TEST(Delegates, EveryReportOfTheWindowsControlsIsAnswered) {
    WindowFixture f;
    f.vc->listController().setEntries({FileEntry(f.touch("a.mp4"))}, 0, true);
    f.vc->refreshPlayListView();
    ASSERT_EQ(f.vc->tableCells().size(), 1);
    const FileTableCellViewDelegate* row = f.vc->tableCells()[0]->delegate();
    ASSERT_TRUE(row);
    for (auto op :
         {FileTableCellViewDelegate::MouseDownForFileTableCellView,
          FileTableCellViewDelegate::MouseDoubleDownForFileTableCellView,
          FileTableCellViewDelegate::MouseEnteredForFileTableCellView,
          FileTableCellViewDelegate::MouseExitedForFileTableCellView,
          FileTableCellViewDelegate::SelectedForFileTableCellView, FileTableCellViewDelegate::SelectedBlock})
        EXPECT_TRUE(row->respondsTo(op)) << "row operation " << op;
    EXPECT_TRUE(f.vc->sliderView()->delegate()) << "the list's thumb";

    // The slider asks through its own interface.
    const WTProgressSliderDelegate* slider = f.vc->outlets().playerProgressSlider->delegate();
    ASSERT_TRUE(slider);
    for (auto op : {WTProgressSliderDelegate::MouseUpForProgressSlider,
                    WTProgressSliderDelegate::MouseDownForProgressSlider,
                    WTProgressSliderDelegate::ProgressForProgressSlider})
        EXPECT_TRUE(slider->respondsTo(op)) << "slider operation " << op;
}

// Files dropped on the list are added as files chosen in the open panel: one, or several in their order,
// the last becoming the current entry.
TEST(Delegates, FilesDroppedOnTheListAreAdded) {
    WindowFixture f;
    f.vc->refreshPlayListView();
    ASSERT_TRUE(f.vc->scrollDocumentView());
    ReadFileViewDelegate* drops = f.vc->scrollDocumentView()->delegate();
    ASSERT_TRUE(drops);
    const QString a = f.touch("a.mp4"), b = f.touch("b.mp4"), c = f.touch("c.mp4");
    drops->receivedFileUrl(a);
    EXPECT_EQ(f.listedPaths(), QStringList({a}));
    ASSERT_TRUE(f.vc->scrollDocumentView());
    f.vc->scrollDocumentView()->delegate()->receivedFileUrlList({b, c});
    EXPECT_EQ(f.listedPaths(), QStringList({a, b, c}));
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 2);
}

} // namespace

// Places every control of the kit in one window, in its states. With a file name as argument it saves a
// picture of the window there and quits.
#include "controls/FileTableCellView.h"
#include "controls/QVGraphicButton.h"
#include "controls/QVGraphicMenu.h"
#include "controls/QVLabel.h"
#include "controls/ReadFileView.h"
#include "controls/Scrollers.h"
#include "controls/SliderView.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "platform/bundle/Bundle.h"
#include "platform/geometry/Frame.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace kiv;

namespace {

// A caption above a control (window coordinates, origin bottom left).
void caption(QWidget* root, const QString& text, double x, double y) {
    // Parented to root, so it is freed with the window; 300 by 14 leaves one line for the 11-pixel
    // font.
    auto* l = new TextLabel(root);
    l->setText(text);
    l->setTextColor(QColor(220, 220, 220));
    QFont f;
    f.setPixelSize(11);
    l->setFont(f);
    kiv::setFrame(l, QRectF(x, y, 300, 14));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Has no parent, so it becomes the top-level window; every control below is created as its
    // child or grandchild.
    auto* root = new ZYKView;
    kiv::setFrame(root, QRectF(0, 0, 1100, 720));
    root->setBackGroundColor(QColor(33, 37, 43));
    root->setWindowTitle("controls gallery");

    // Panels.
    caption(root, "ZYKView: colour, rounded border, picture; ZYKImageView", 20, 695);
    // Panels sit at y 610 with height 80, so their tops reach 690, just under the caption at 695.
    auto* panel = new ZYKView(QRectF(20, 610, 120, 80), root);
    panel->setBackGroundColor(QColor(23, 26, 32));
    panel->setCornerRadius(10);
    panel->setBorderWidth(2);
    panel->setBordColor(QColor(33, 176, 235));
    auto* pictured = new ZYKView(QRectF(150, 610, 120, 80), root);
    pictured->setBackGroundImage(Bundle::picture("images/播放器窗口下.png"));
    auto* imageView = new ZYKImageView(root);
    kiv::setFrame(imageView, QRectF(280, 610, 80, 80));
    imageView->setBackGroundColor(QColor(50, 50, 50, 120));
    imageView->setNormalImage(Bundle::picture("images/h1.png"));
    imageView->setCornerRadius(6);
    auto* empty = new UnAddFileBackgroundView(QRectF(370, 610, 80, 80), root);
    empty->setBackGroundImage(Bundle::picture("images/播放器.png"));
    auto* shown = new KivShowImageView(root);
    kiv::setFrame(shown, QRectF(460, 610, 160, 80));
    shown->setImage(Bundle::picture("images/播放器.png"));
    shown->setImageScaling(PictureView::ImageScaleProportionallyUpOrDown);
    shown->setBackGroundColor(QColor(255, 255, 255, 20));
    caption(root, "QVLabel (editable, white caret)", 640, 695);
    auto* label = new QVLabel(root);
    kiv::setFrame(label, QRectF(640, 660, 160, 26));
    label->setEditable(true);
    label->setBordered(false);
    label->setBackgroundColor(QColor(23, 26, 32));
    label->setTextColor(QColor(204, 204, 204));
    label->setText("page 12");

    // List rows on a drop target, with the scroll thumb.
    caption(root, "ReadFileView with FileTableCellView rows; SliderView", 20, 585);
    auto* list = new ReadFileView(QRectF(20, 420, 300, 160), root);
    list->setBackGroundColor(QColor(50, 50, 50));
    struct Row {
        const char* title;
        bool current;
        bool enable;
        qint64 row;
    } rows[] = {
        {"lecture-01.kiv", false, true, 0},
        {"lecture-02 (current row).kiv", true, true, 1},
        {"disabled row.wyn", false, false, 2},
        {"a very long title that does not fit into the row at all, cut in the middle.qeb", false, true, 3},
        {"row 1000000 draws no background", false, true, FileTableCellView::kNoBackgroundRow},
    };
    // Rows fill from the top: y starts at the list's height of 160 and drops 24 before each row,
    // giving 136, 112, 88, 64 and 40.
    double y = 160;
    for (const Row& r : rows) {
        y -= 24;
        // Rows are 280 wide, leaving the list's right 20 points to the thumb placed at x 280.
        auto* cell = new FileTableCellView(QRectF(0, y, 280, 24), list);
        cell->setRow(r.row);
        cell->setSelectedColor(Qt::white);
        cell->titleLabel()->setText(QString::fromUtf8(r.title));
        cell->setSelectedRow(r.current);
        cell->setEnable(r.enable);
    }
    auto* thumb = new SliderView(QRectF(280, 0, 20, 160), 0.4, list);
    thumb->setProgress(0.7);

    // Progress sliders.
    caption(root, "WTProgressSlider: fresh, 0.5, 1.5; vertical 0.25 and 0.8", 340, 585);
    auto* fresh = new WTProgressSlider(QRectF(340, 550, 300, 20), root);
    (void)fresh;
    auto* half = new WTProgressSlider(QRectF(340, 520, 300, 20), root);
    half->setProgress(0.5);
    auto* beyond = new WTProgressSlider(QRectF(340, 490, 300, 20), root);
    beyond->setProgress(1.5);
    // These two are 10 wide and 120 tall, the ones the caption lists as vertical.
    auto* speed = new WTProgressSlider(QRectF(660, 440, 10, 120), root);
    // Min and max come before setProgress, so 0.25 is given with the 0.1 to 4.0 range in place;
    // volume keeps its default range.
    speed->setMinValue(0.1f);
    speed->setMaxValue(4.0f);
    speed->setProgress(0.25f);
    auto* volume = new WTProgressSlider(QRectF(690, 440, 10, 120), root);
    volume->setProgress(0.8f);

    // Graphic buttons in their looks.
    caption(root, "QVGraphicButton: looks 0, 1, 2, 3, disabled; picture left/right", 20, 395);
    const char* names[] = {"normal", "hover", "highlight", "selected", "disabled"};
    for (int i = 0; i < 5; ++i) {
        // Buttons are 130 apart and 120 wide, at x 20, 150, 280, 410 and 540, leaving 10 between
        // neighbours.
        auto* b = new QVGraphicButton(QRectF(20 + i * 130, 350, 120, 36), root);
        b->setTitleString(names[i]);
        b->setTitleFontSize(13);
        b->setNormalImage(Bundle::namedImage("welcome_item_normal"));
        b->setSelectedImage(Bundle::namedImage("welcome_item_selected"));
        b->setNormalColor(QColor(204, 204, 204));
        b->setSelectedColor(QColor(33, 176, 235));
        b->setNormalBackgroundColor(QColor(60, 60, 60));
        b->setHoverBackgroundColor(QColor(38, 135, 255));
        b->setHighlightBackgroundColor(QColor(20, 90, 180));
        b->setNormalCornerRadius(6);
        b->setNormalBorderWidth(1);
        b->setNormalBorderColor(QColor(120, 120, 120));
        b->setSelectedBorderColor(QColor(33, 176, 235));
        // Alignment 0 puts the content on the left, as in the layout test's picture-left case.
        b->setGraphicAlignment(0);
        b->setEdgeInset(EdgeInsets{0, 8, 0, 8});
        // Looks 0 to 3 match the first four names; the fifth button keeps look 0 and is shown
        // disabled instead.
        if (i < 4) b->setButtonState(quint64(i));
        if (i == 4) b->setViewEnable(false);
    }
    auto* right = new QVGraphicButton(QRectF(670, 350, 160, 36), root);
    right->setTitleString("picture right");
    right->setNormalImage(Bundle::picture("images/h1.png"));
    // Image alignment 1 puts the picture to the right of the title.
    right->setImageAlignment(1);
    right->setNormalBackgroundColor(QColor(60, 60, 60));
    auto* only = new QVGraphicButton(QRectF(840, 350, 36, 36), root);
    only->setNormalImage(Bundle::picture("images/h1.png"));
    only->setNormalBackgroundColor(QColor(60, 60, 60));

    // A graphic menu, shown.
    caption(root, "QVGraphicMenu (rows, split line, disabled row)", 20, 325);
    // A plain 300 by 300 host at (20, 20) into which the menu is placed when shown.
    auto* menuHost = new QWidget(root);
    kiv::setFrame(menuHost, QRectF(20, 20, 300, 300));
    // Created without a parent; showMenuInView attaches it to menuHost, so it is placed in the
    // host's coordinates at (0, 300).
    auto* menu = new QVGraphicMenu(QRectF(0, 0, 200, 200), nullptr);
    std::vector<std::shared_ptr<QVGraphicModel>> models;
    // A title of - becomes a split line, Disabled a disabled row, and Loop also gets an image
    // name; every entry keeps its title.
    for (const char* title : {"Single", "Loop", "-", "Disabled", "Order", "Random", "More", "Even more"}) {
        auto m = std::make_shared<QVGraphicModel>();
        if (QString(title) == "-") m->isSplit = true;
        m->titleString = title;
        if (QString(title) == "Disabled") m->viewEnable = false;
        if (QString(title) == "Loop") m->imageString = "welcome_item_selected";
        models.push_back(m);
    }
    menu->setDataSource(models);
    menu->reloadMenuItems();
    menu->showMenuInView(menuHost, QPointF(0, 300));

    // Overlay scrollers: a ZKScroller fades 1.5 s after its last value unless it shows always.
    caption(root, "ZKScroller (faded), ZKScroller isAutoShow, QVScroller", 340, 325);
    for (int i = 0; i < 3; ++i) {
        auto* area = new QScrollArea(root);
        kiv::setFrame(area, QRectF(340 + i * 130, 120, 120, 200));
        auto* content = new QLabel;
        content->setTextFormat(Qt::PlainText);
        QString text;
        // Forty lines make the label far taller than the 200-high area, so the scroll bar has a
        // range to show.
        for (int l = 0; l < 40; ++l)
            text += QString("line %1\n").arg(l);
        content->setText(text);
        area->setWidget(content);
        if (i < 2) {
            auto* zk = new ZKScroller(Qt::Vertical);
            zk->setIsAutoShow(i == 1);
            // setVerticalScrollBar replaces the area's own bar; the first ZKScroller fades, the
            // second has isAutoShow set.
            area->setVerticalScrollBar(zk);
        } else {
            area->setVerticalScrollBar(new QVScroller(Qt::Vertical));
        }
        // Set after the content is in place, so the bar has a range and 200 moves the thumb off
        // the top.
        area->verticalScrollBar()->setValue(200);
    }

    root->show();
    // Focus goes to the editable label after show, so the picture includes its caret.
    label->setFocus();
    if (argc > 1) {
        QString file = QString::fromLocal8Bit(argv[1]);
        // 2500 ms is past the 1.5 s fade, so the first scroller is captured faded.
        QTimer::singleShot(2500, [root, file] {
            // grab renders the window into a pixmap; save picks the image format from the file's
            // suffix.
            root->grab().save(file);
            QApplication::quit();
        });
    }
    // Without a file name the window stays until it is closed.
    return app.exec();
}

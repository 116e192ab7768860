#include "present_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include "writer.h"

QString writeTestPackage(const QString& path, const std::vector<PackageItem>& items, const QString& password,
                         const NDF_PLAYER_CONFIG* config) {
    hxk::PackagePlan plan;
    if (config) plan.config = *config;
    plan.password = password.toStdString();
    plan.iterations = 1000;
    for (const PackageItem& i : items) {
        hxk::ItemPlan item;
        item.name = i.name.toStdString();
        item.bytes.assign(i.bytes.begin(), i.bytes.end());
        item.type = i.type;
        item.blockSize = i.block;
        item.advertiseBlockSize = i.chunked;
        plan.items.push_back(item);
    }
    const std::string error = hxk::writePackage(plan, path.toStdString());
    EXPECT_EQ(error, "");
    return error.empty() ? path : QString();
}

QByteArray pngBytes(int width, int height, const QColor& color) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

void drain() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

void writePicture(const QString& path, int width, int height, const char* color) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(QColor(color));
    EXPECT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

QByteArray pdfBytes(int pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i) writer.newPage();
        p.fillRect(QRect(50, 50, 200, 100), Qt::black);
        p.drawText(QPoint(60, 300), QString("Page %1").arg(i + 1));
    }
    p.end();
    return out;
}

#include "present_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTransform>

#include <algorithm>

#include "edge_marks.h"
#include "writer.h"

QList<std::shared_ptr<KivFileInfo>> itemInfos(const std::vector<PackageItem>& items,
                                              const QString& password) {
    QList<std::shared_ptr<KivFileInfo>> infos;
    for (const PackageItem& i : items) {
        auto info = std::make_shared<KivFileInfo>();
        info->setCFileName(i.name);
        info->setTempPath("\\public\\" + i.name);
        info->setNFileType(i.type);
        info->setPassword(password);
        info->setPwLenth(int(password.toUtf8().size()));
        infos.append(info);
    }
    return infos;
}

QString writeTestPackage(const QString& path, const std::vector<PackageItem>& items, const QString& password,
                         const NDF_PLAYER_CONFIG* config, uint32_t iterations) {
    hxk::PackagePlan plan;
    if (config) plan.config = *config;
    plan.password = password.toStdString();
    plan.iterations = iterations;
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

void drain() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

std::string edgeColours(const QImage& picture) {
    const int inset = std::max(2, std::min(picture.width(), picture.height()) / 32);
    std::string out;
    for (edgemarks::Colour c : edgemarks::edgesOf(picture, QRectF(picture.rect()), inset))
        out += (out.empty() ? "" : " ") + std::string(edgemarks::name(c));
    return out;
}

QByteArray orientedJpeg(const QImage& upright, int orientation) {
    // What the tag does to the stored pixels (EXIF): 2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter
    // turn clockwise, 7 transverse, 8 quarter turn counterclockwise. The stored pixels are upright undone:
    // every one of these undoes itself but 6 and 8, which undo each other.
    auto apply = [](const QImage& img, int o) {
        const QImage cw = img.transformed(QTransform().rotate(90));
        switch (o) {
        case 2:
            return img.mirrored(true, false);
        case 3:
            return img.transformed(QTransform().rotate(180));
        case 4:
            return img.mirrored(false, true);
        case 5:
            return cw.mirrored(true, false);
        case 6:
            return cw;
        case 7:
            return cw.mirrored(false, true);
        case 8:
            return img.transformed(QTransform().rotate(270));
        default:
            return img;
        }
    };
    const QImage stored = apply(upright, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "JPEG", 100)) return {};
    // APP1 "Exif": a big-endian TIFF header and one directory entry, Orientation (0x0112, SHORT, 1 value).
    const unsigned char o = static_cast<unsigned char>(orientation);
    const unsigned char app1[] = {
        0xFF, 0xE1, 0,   34,              // marker and length
        'E',  'x',  'i', 'f', 0, 0,       // identifier
        'M',  'M',  0,   42,  0, 0, 0, 8, // TIFF header, the directory at 8
        0,    1,                          // one entry
        0x01, 0x12, 0,   3,   0, 0, 0, 1, // Orientation, SHORT, one value
        0,    o,    0,   0,               // the value
        0,    0,    0,   0,               // no further directory
    };
    jpeg.insert(2, reinterpret_cast<const char*>(app1),
                qsizetype(sizeof app1)); // after the start-of-image marker
    return jpeg;
}

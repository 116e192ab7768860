/*
 * Expands one name pattern into the four state picture names (normal, on, down, disabled) and
 * loads them into a ZYKButton's foreground or background state pictures. The pattern overload
 * builds the names with statePictureNames and passes them to the names overload, which does the
 * loading.
 */
#include "controls/StatePictures.h"

#include "controls/ZYKButton.h"
#include "platform/bundle/Bundle.h"

StatePictureNames statePictureNames(const QString& pattern, StateNaming naming) {
    switch (naming) {
    case StateNaming::Numbered:
        // The braces fill the struct in field order normal, on, down, disabled, so
        // "NewImages/full%1.png" gives full1, full3, full2 and full4 in that order.
        return {pattern.arg(1), pattern.arg(3), pattern.arg(2), pattern.arg(4)};
    case StateNaming::Chinese:
        return {pattern.arg(QStringLiteral("默认")), pattern.arg(QStringLiteral("移动")),
                pattern.arg(QStringLiteral("点击")), pattern.arg(QStringLiteral("不可用"))};
    case StateNaming::Words:
        return {pattern.arg(QStringLiteral("Normal")), pattern.arg(QStringLiteral("On")),
                pattern.arg(QStringLiteral("Down")), pattern.arg(QStringLiteral("Disable"))};
    }
    // Reached only for a value outside the enum; the result is four empty names.
    return {};
}

void setStatePictures(ZYKButton* button, const QString& pattern, StateNaming naming, PictureLayer layer,
                      PictureLookup lookup) {
    setStatePictures(button, statePictureNames(pattern, naming), layer, lookup);
}

void setStatePictures(ZYKButton* button, const StatePictureNames& names, PictureLayer layer,
                      PictureLookup lookup) {
    // A null button is ignored, and no picture is loaded.
    if (!button) return;
    // Each picture comes from the bundle either by its exact name or through the variant search,
    // as the lookup argument chooses.
    const auto load = [lookup](const QString& name) {
        return lookup == PictureLookup::Exact ? kiv::Bundle::picture(name)
                                              : kiv::Bundle::pictureWithVariants(name);
    };
    // Only the four state pictures of the chosen layer are replaced; the selected pictures and the
    // other layer are left as they were.
    if (layer == PictureLayer::Foreground) {
        button->setNormalImage(load(names.normal));
        button->setOnImage(load(names.on));
        button->setDownImage(load(names.down));
        button->setDisAbleImage(load(names.disabled));
    } else {
        button->setNormalBackgroundImage(load(names.normal));
        button->setOnBackgroundImage(load(names.on));
        button->setDownBackgroundImage(load(names.down));
        button->setDisAbleBackgroundImage(load(names.disabled));
    }
}

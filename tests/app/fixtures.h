// Small resource folders made at test time.
#pragma once

#include <QTemporaryDir>

// A resource folder with the tables "en", "zh-Hans" and "de" and the pictures of the title bar and the
// message box; KIV_RESOURCES_DIR points at it while the object lives. "AppLanguage" is removed.
struct FixtureResources {
    QTemporaryDir dir;
    FixtureResources();
    ~FixtureResources();
};

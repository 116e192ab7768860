/*
 * Builds a temporary resource folder with string tables for en, zh-Hans and de and eight solid
 * grey 20x10 pictures. It then points KIV_RESOURCES_DIR at the folder and drops cached bundle data
 * and stored language choices, so each test starts from the default language; the destructor
 * undoes the environment and the cache.
 */
#include "fixtures.h"

#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "qt_fixtures.h"

#include <gtest/gtest.h>

using kivfixtures::writeFile;

FixtureResources::FixtureResources() {
    EXPECT_TRUE(writeFile(
        dir.filePath("en.lproj/Main.strings"),
        "\"ProjestName\" = \"KIV Player\";\n\"lblMenuLang\" = \"Language\";\n"
        "\"5kV-Vb-QxS.title\" = \"About KIV Player\";\n\"4sb-4s-VLi.title\" = \"Quit KIV Player\";\n"
        "\"FKE-Sm-Kum.title\" = \"Help\";\n\"LangeuageItem0\" = \"English\";\n"
        "\"LangeuageItem1\" = \"简体中文\";\n\"lbHomePage\" = \"Home Page\";\n\"HomepageUrl\" = \"\";\n"
        "\"btnOK\" = \"OK\";\n\"strAboutVersion\" = \"Version %1\";\n"));
    // The zh-Hans and de tables hold only some of the English keys, so tests can see what happens
    // when a lookup asks a table for a key it lacks.
    EXPECT_TRUE(writeFile(
        dir.filePath("zh-Hans.lproj/Main.strings"),
        "\"ProjestName\" = \"KIV 播放器\";\n\"lblMenuLang\" = \"语言\";\n\"FKE-Sm-Kum.title\" = \"帮助\";\n"
        "\"5kV-Vb-QxS.title\" = \"关于\";\n\"4sb-4s-VLi.title\" = \"退出\";\n"));
    EXPECT_TRUE(writeFile(dir.filePath("de.lproj/Main.strings"),
                          "\"ProjestName\" = \"KIV-Player\";\n\"lblMenuLang\" = "
                          "\"Sprache\";\n\"FKE-Sm-Kum.title\" = \"Hilfe\";\n"));
    for (const char* name :
         {"images/btnCommon_Normal.png", "images/btnCommon_On.png", "images/btnCommon_Down.png",
          "images/btnCommon_Disable.png", "images/h1.png", "images/h2.png", "images/h3.png", "images/h4.png"})
        EXPECT_TRUE(
            kivfixtures::writeSolidPng(dir.filePath(QString("Settings.bundle/") + name), 20, 10, "gray"));
    // The variable is set before the cache is cleared, so the next lookup reads this folder rather
    // than tables cached from an earlier one.
    qputenv("KIV_RESOURCES_DIR", dir.path().toLocal8Bit());
    kiv::Bundle::clearCache();
    kiv::UserDefaults::standard().removeObjectForKey("AppLanguage");
    kiv::UserDefaults::standard().removeObjectForKey("AppleLanguages");
}

FixtureResources::~FixtureResources() {
    kiv::UserDefaults::standard().removeObjectForKey("AppLanguage");
    kiv::Bundle::setLanguageRedirection(QString());
    // The variable is unset before the cache is cleared, so no later lookup refills the cache from
    // this folder, which is deleted when the object ends.
    qunsetenv("KIV_RESOURCES_DIR");
    kiv::Bundle::clearCache();
}

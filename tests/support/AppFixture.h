#pragma once
// The program's two windows on the offscreen platform, with a fake desktop and scripted prompts.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/Startup.h"
#include "boardwindow/BoardCanvas.h"
#include "boardwindow/OutlineShape.h"
#include "boardwindow/TForm_flash.h"
#include "core/AppInfo.h"
#include "support/FakePlatform.h"
#include "support/ScriptedPrompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo::test {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop in device pixels, as the screen has them.
        const QScreen* shown = QGuiApplication::primaryScreen();
        const QSize screen = shown->geometry().size() * shown->devicePixelRatio();
        platform.desktop = {screen.width(), screen.height()};
        windows = StartUp(platform, prompts, QStringLiteral("/opt/kivo/kivo-whiteboard"));
        ASSERT_TRUE(windows);
        toolbar = windows->Form_mupa.get();
        board = windows->Form_flash.get();
        toolbar->show();
    }

    int screenHeight() const { return QGuiApplication::primaryScreen()->geometry().height(); }

    FakePlatform platform;
    ScriptedPrompts prompts;
    std::unique_ptr<ApplicationWindows> windows;
    TForm_mupa* toolbar = nullptr;
    TForm_flash* board = nullptr;
};

}  // namespace kivo::test

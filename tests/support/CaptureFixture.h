#pragma once
// The capture window over the program's two windows, with a folder of its own for pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "capturewindow/TCatchScreenShowForm.h"
#include "support/AppFixture.h"

namespace kivo::test {

class CaptureFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        captureState() = CaptureState{};  // what outlives one window must not leak between tests
    }

    std::unique_ptr<TCatchScreenShowForm> makeForm() {
        return std::make_unique<TCatchScreenShowForm>(prompts, toolbar->Screenshots, board->model().ScreenBitmap,
                                                      &platform);
    }

    // `image` as a file in the folder.
    QString save(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir;
};

}  // namespace kivo::test

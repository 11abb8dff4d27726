#pragma once
// The board window as the board controller sees it, doing nothing: a text box and no more.
#include "board/BoardView.h"

namespace kivo::test {

struct QuietBoardView final : BoardView {
    TextBox text;
    bool canShowThrough = true;  // the desktop composes windows
    LiveMode live = LiveMode::Frozen;
    bool boardShown() const override { return true; }
    bool showBoard() override { return true; }
    void hideBoard() override {}
    void takeKeyboard() override {}
    void afterDesktopRepaint(std::function<void()> then) override { then(); }
    TextBox textBox() const override { return text; }
    bool textBoxShown() const override { return false; }
    void hideTextBox() override {}
    void placeTextBox(QPoint) override {}
    void showEraserBox(const QRect&) override {}
    void hideEraserBox() override {}
    void putOnClipboard(const QImage&) override {}
    bool setLiveMode(LiveMode mode) override {
        if (mode != LiveMode::Frozen && !canShowThrough) return false;
        live = mode;
        return true;
    }
};

}  // namespace kivo::test

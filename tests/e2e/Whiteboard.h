// The program on a private display with openbox, and the moves a user makes with it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "XSession.h"

namespace e2e {

inline constexpr Rgb kDesktop{13, 77, 51};  // a colour no widget is likely to use
inline constexpr Rgb kRed{255, 0, 0};

inline const std::string kToolbarClass = "^TForm_mupa$";
inline const std::string kBoardClass = "^TForm_flash$";
inline const std::string kNoticeTitle = "提示";

// Buttons by their place on the toolbar (the order of ToolbarButtons.h), not their number.
inline constexpr int kRectangleButton = 3;    // ToolButton4
inline constexpr int kDesktopButton = 16;     // ToolButton17, back to the desktop
inline constexpr int kRegionShotButton = 19;  // ToolButton20

// The toolbar hangs off this row: half the screen height, a half rounded to even.
inline int centreRow(int screenHeight) { return int(std::nearbyint(screenHeight / 2.0)); }

struct Point {
    int x, y;
};

inline std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

class Whiteboard : public ::testing::Test {
protected:
    // The display a test runs on: 1280 x 768 with openbox unless a fixture says otherwise.
    virtual XSession::Options sessionOptions() const { return {}; }

    void SetUp() override {
        session_ = std::make_unique<XSession>(sessionOptions());
        session_->setRootColour(kDesktop);
        centre_ = centreRow(session_->height());
    }

    void TearDown() override {
        if (HasFailure() && session_) std::cerr << "=== logs ===\n" << session_->processes().logs();
    }

    Rect strip() const { return {0, centre_ - 150, 3, 80}; }
    Rect expanded() const { return {0, centre_ - 250, 100, 395}; }
    Rect screen() const { return {0, 0, session_->width(), session_->height()}; }

    // 31x30 buttons in rows of three, below the 18-row caption and a 2-pixel margin; the tenth
    // row below the 26-pixel row of the width and colour boxes.
    Point toolButtonCentre(int index) const {
        const int row = index / 3;
        return {expanded().x + 2 + (index % 3) * 31 + 15, expanded().y + 18 + 2 + row * 30 + (row >= 9 ? 26 : 0) + 15};
    }

    Child start(const std::string& name = "kivo") { return session_->launch(name, {KIVO_PROGRAM}); }

    // The outer frame of the one visible window of the class; described otherwise.
    std::optional<Rect> onlyFrame(const std::string& windowClass, std::string& seen) {
        const auto ids = session_->findWindowsByClass(windowClass);
        if (ids.size() != 1) {
            const auto all = session_->findWindowsByClass(windowClass, false);
            seen = std::to_string(ids.size()) + " visible windows (" + std::to_string(all.size()) + " in all)";
            return std::nullopt;
        }
        const auto frame = session_->frameGeometry(ids[0]);
        std::ostringstream s;
        s << frame;
        seen = s.str();
        return frame;
    }

    ::testing::AssertionResult frameBecomes(const std::string& windowClass, Rect want,
                                            std::chrono::milliseconds timeout) {
        std::string seen;
        if (pollUntil([&] { return onlyFrame(windowClass, seen) == want; }, timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << windowClass << " is " << seen << ", expected " << want;
    }

    void startAndWaitForStrip(Child* child = nullptr, const std::string& name = "kivo") {
        const Child started = start(name);
        if (child) *child = started;
        ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 10s));
    }

    void touchStrip() {
        // Two moves, so at least one is motion within the strip, not only the entry.
        session_->movePointer(strip().x + 1, strip().y + 20);
        session_->movePointer(strip().x + 1, strip().y + 21);
    }

    void expand() {
        touchStrip();
        ASSERT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
        ASSERT_TRUE(frameBecomes(kToolbarClass, expanded(), 5s));
    }

    // Moves the pointer to `to` and waits for the strip; the slack is for a busy machine.
    ::testing::AssertionResult collapsesWithin(Point to, std::chrono::milliseconds timeout) {
        session_->movePointer(to.x, to.y);
        const auto moved = Clock::now();
        auto result = frameBecomes(kToolbarClass, strip(), timeout);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moved);
        std::cout << "collapsed after " << took.count() << " ms\n";
        return result;
    }

    // The toolbar collapses soon after the pointer leaves it, so every click starts at the strip.
    // With `withCtrl` the Ctrl key is held down for the click.
    void clickToolButton(int index, bool withCtrl = false) {
        ASSERT_NO_FATAL_FAILURE(expand());
        const Point p = toolButtonCentre(index);
        std::vector<std::string> args{"mousemove", std::to_string(p.x), std::to_string(p.y)};
        if (withCtrl) args.insert(args.end(), {"keydown", "ctrl"});
        args.insert(args.end(), {"click", "1"});
        if (withCtrl) args.insert(args.end(), {"keyup", "ctrl"});
        const auto r = session_->xdotool(args);
        ASSERT_TRUE(r.ok()) << r.err;
    }

    // Presses the left button at the first point, moves through the rest and releases there.
    void drag(const std::vector<Point>& path) {
        ASSERT_GE(path.size(), 2u);
        std::vector<std::string> args{"mousemove", std::to_string(path[0].x), std::to_string(path[0].y), "mousedown",
                                      "1"};
        for (std::size_t i = 1; i < path.size(); ++i)
            args.insert(args.end(), {"mousemove", std::to_string(path[i].x), std::to_string(path[i].y)});
        args.insert(args.end(), {"mouseup", "1"});
        const auto r = session_->xdotool(args);
        ASSERT_TRUE(r.ok()) << r.err;
    }

    // The one window titled `title`, once it shows; 0 (and a failure) when it does not.
    WindowId waitForWindow(const std::string& title) {
        std::vector<WindowId> ids;
        if (!pollUntil([&] { return (ids = session_->findWindowsByName("^" + title + "$")).size() == 1; }, 10s))
            ADD_FAILURE() << ids.size() << " windows titled " << title;
        return ids.empty() ? 0 : ids[0];
    }

    // Activates the window (a message box, a file dialog) and presses the keys in it
    // ("type:<text>" types the text); waits until it has gone.
    void answer(WindowId window, const std::vector<std::string>& keys) {
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(window)}).ok());
        for (const auto& key : keys) {
            if (key.rfind("type:", 0) == 0)
                ASSERT_TRUE(session_->xdotool({"type", "--delay", "20", key.substr(5)}).ok());
            else
                ASSERT_TRUE(session_->xdotool({"key", key}).ok());
        }
        ASSERT_TRUE(pollUntil([&] { return !session_->viewable(window); }, 5s)) << "the window stays open";
    }

    // Another program under the board that has the keyboard, as the slides or a terminal would:
    // an xterm of the colour (255, 250, 231) at about (x, y), activated. Its window (0 and a
    // failure when it does not come).
    WindowId startTerminal(int x, int y) {
        session_->launch("xterm", {"xterm", "-geometry", "80x20+" + std::to_string(x) + "+" + std::to_string(y), "-bg",
                                   "#fffae7", "-fg", "#fffae7", "-title", "under the board"});
        const WindowId terminal = waitForWindow("under the board");
        if (terminal == 0) return 0;
        EXPECT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(terminal)}).ok());
        EXPECT_TRUE(pollUntil([&] { return session_->activeWindow() == terminal; }, 5s)) << "the terminal has no keyboard";
        return terminal;
    }

    std::unique_ptr<XSession> session_;
    int centre_ = 0;
};

inline constexpr Rgb kTerminal{255, 250, 231};

}  // namespace e2e

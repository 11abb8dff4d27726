// Fingers and a stylus on the board, injected where the window system hands them to Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <map>
#include <qpa/qwindowsysteminterface.h>

#include "board/Contacts.h"
#include "support/AppFixture.h"
#include "tools/Tools.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Both are opaque ARGB values compared with whole page pixels, so a partly blended edge pixel
// equals neither.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Hands the pointer back so that a static can be set up in one expression. Qt has to know a device
// before events naming it are injected, and nothing here deletes one, so it lasts as long as the
// process.
const QPointingDevice* registered(QPointingDevice* device) {
    QWindowSystemInterface::registerInputDevice(device);
    return device;
}

// A panel that tells where and how large each finger is, not how hard it presses.
const QPointingDevice* touchScreen() {
    static const QPointingDevice* d = registered(new QPointingDevice(
        QStringLiteral("触摸屏"), 7001, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position | QInputDevice::Capability::Area, 10, 0));
    return d;
}

// A pen's two ends are two devices to Qt, of one unique id.
const QPointingDevice* stylus(QPointingDevice::PointerType end) {
    const auto make = [](QPointingDevice::PointerType type, qint64 system) {
        return registered(new QPointingDevice(QStringLiteral("手写笔"), system, QInputDevice::DeviceType::Stylus, type,
                                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                                              1, 2, QString(), QPointingDeviceUniqueId::fromNumericId(4242)));
    };
    // Both ends are made and registered on the first call, whichever one was asked for; later
    // calls only choose between them.
    static const QPointingDevice* pen = make(QPointingDevice::PointerType::Pen, 7002);
    static const QPointingDevice* eraser = make(QPointingDevice::PointerType::Eraser, 7003);
    return end == QPointingDevice::PointerType::Eraser ? eraser : pen;
}

// Finger helpers edit the `fingers` map and let sendFingers deliver it, while pen helpers send one
// sample at a time; both go through Qt's window system queue and share the clock `ms`. Mouse
// helpers bypass that queue and leave the clock alone.
class Touch : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        board->ShowBoard();
        // Asked for only after the board is shown, because a widget has no window handle until its
        // native window exists. The injected events need that window.
        window = board->windowHandle();
        ASSERT_TRUE(window);
        board->controller().setPenWidthText(QStringLiteral("4"));
        board->model().page().fill(kWhite);
    }

    // Fingers: each touch event carries every finger down, as panels send them.
    void down(int id, QPoint at, qreal diameter = 10) {
        // A new finger joins those already in the map, which go along in the same event as
        // Stationary.
        fingers[id] = {at, diameter, QEventPoint::State::Pressed};
        sendFingers();
    }
    void move(int id, QPoint at) {
        // The finger must be down already: indexing the map with an unknown id would insert a new
        // entry, sent as Updated with no press before it. The diameter stays as it was at the
        // press.
        fingers[id].at = at;
        fingers[id].state = QEventPoint::State::Updated;
        sendFingers();
    }
    // Several fingers in one event.
    void moveAll(std::initializer_list<std::pair<int, QPoint>> moves) {
        for (const auto& [id, at] : moves) {
            fingers[id].at = at;
            fingers[id].state = QEventPoint::State::Updated;
        }
        sendFingers();
    }
    void up(int id) {
        fingers[id].state = QEventPoint::State::Released;
        sendFingers();
    }
    void drag(int id, QPoint from, QPoint to, int steps = 8) {
        down(id, from);
        // Multiplying before dividing keeps the points even, and the last step lands exactly on
        // `to`. From x = 100 to 400 in 8 steps the first move goes 37.5 pixels, rounded to x =
        // 138. The whole drag is ten events, 80 ms by the clock.
        for (int i = 1; i <= steps; ++i) move(id, from + (to - from) * i / steps);
        up(id);
    }

    // The stylus: the tip touching (buttons held), or lifting; `ms` advances with each.
    void pen(QPoint at, bool touching, qreal pressure = 0.5,
             QPointingDevice::PointerType end = QPointingDevice::PointerType::Pen) {
        ms += 8;
        QWindowSystemInterface::handleTabletEvent(window, ms, stylus(end), QPointF(at),
                                                  window->mapToGlobal(QPointF(at)),
                                                  touching ? Qt::LeftButton : Qt::NoButton, pressure, 0, 0, 0, 0, 0);
        // The handle call only queues the event. Flushing delivers it before the helper returns,
        // so a test can read the page straight away.
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    void penStroke(QPoint from, QPoint to, qreal pressure = 0.5,
                   QPointingDevice::PointerType end = QPointingDevice::PointerType::Pen) {
        for (int i = 0; i <= 16; ++i) pen(from + (to - from) * i / 16, true, pressure, end);
        pen(to, false, pressure, end);
    }

    // The mouse, as the window system delivers it to the board's overlay.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        // Sent straight to the overlay, so `at` is in the overlay's own coordinates and the event
        // is handled before the call returns.
        QMouseEvent e(type, QPointF(at), QPointF(at), board->Image_temp->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier, device);
        QApplication::sendEvent(board->Image_temp, &e);
    }
    void mouseStroke(QPoint from, QPoint to, const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, device);
        for (int i = 1; i <= 8; ++i) mouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton, device);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, device);
    }

    QRgb page(int x, int y) const { return board->model().page().pixel(x, y); }
    // How many pixels thick the ink is across row `y`, at column `x`.
    int thickness(int x, int y) const {
        // Looks at 49 rows, 24 to either side of `y`, so another line must lie farther away than
        // that or it would be counted too.
        int n = 0;
        for (int dy = -24; dy <= 24; ++dy) n += page(x, y + dy) != kWhite;
        return n;
    }
    // The depth covers whatever the page has gathered so far, so tests compare it with an earlier
    // reading rather than with a bare number.
    std::size_t steps() const { return board->controller().history().undoDepth(board->pages().PageIndex()); }

    QWindow* window = nullptr;
    // Event time in milliseconds, raised by 8 before each finger or pen event. Tests add to it to
    // let time pass without waiting.
    ulong ms = 100000;

private:
    struct Finger {
        QPoint at;
        qreal diameter;
        QEventPoint::State state;
    };
    void sendFingers() {
        ms += 8;
        QList<QWindowSystemInterface::TouchPoint> points;
        for (const auto& [id, f] : fingers) {
            QWindowSystemInterface::TouchPoint p;
            p.id = id;
            p.state = f.state;
            p.pressure = f.state == QEventPoint::State::Released ? 0 : 1;
            const QPointF global = window->mapToGlobal(QPointF(f.at));
            // The contact is a square in global coordinates centred on the finger; its size is
            // what tells a palm from a fingertip.
            p.area = QRectF(0, 0, f.diameter, f.diameter);
            p.area.moveCenter(global);
            p.normalPosition = QPointF(global.x() / 800.0, global.y() / 600.0);
            points.append(p);
        }
        QWindowSystemInterface::handleTouchEvent(window, ms, touchScreen(), points);
        QWindowSystemInterface::flushWindowSystemEvents();
        // Runs after the event has gone out. A lifted finger is reported once as Released and then
        // forgotten, and the rest become Stationary, so the next event shows only new changes.
        // With fingers 1 and 2 down, up(1) sends 1 Released and 2 Stationary, and up(2) then sends
        // 2 alone.
        for (auto it = fingers.begin(); it != fingers.end();) {
            if (it->second.state == QEventPoint::State::Released) {
                it = fingers.erase(it);
                continue;
            }
            it->second.state = QEventPoint::State::Stationary;
            ++it;
        }
    }
    std::map<int, Finger> fingers;
};

}  // namespace

TEST_F(Touch, TwoFingersAtOnceDrawTwoStrokesAndUndoTakesBackOneOfThem) {
    for (const ToolId tool : {ToolId::Pencil, ToolId::Highlighter}) {
        board->controller().selectTool(tool);
        const std::size_t before = steps();
        down(1, {100, 100});
        down(2, {100, 400});
        for (int x = 140; x <= 500; x += 40) moveAll({{1, {x, 100}}, {2, {x, 400}}});
        up(1);
        up(2);
        EXPECT_NE(page(300, 100), kWhite) << toolName(tool).toStdString();
        EXPECT_NE(page(300, 400), kWhite) << toolName(tool).toStdString();
        EXPECT_EQ(steps() - before, 2u);
        // The highlighter's colour is not assumed; the pixel is only compared with itself after
        // the first undo.
        const QRgb ink = page(300, 100);
        board->controller().undo();
        EXPECT_EQ(page(300, 400), kWhite) << "the later lift's stroke goes first";
        EXPECT_EQ(page(300, 100), ink) << "the other stays as it was";
        board->controller().undo();
        EXPECT_EQ(page(300, 100), kWhite);
    }
}

TEST_F(Touch, APalmErasesAsOneStepThenTouchWaitsOutTheGuardByTheEventsTimes) {
    // The limit is asked of the board, so the contacts below stay just over it whatever its value.
    // Being under 300 keeps a contact of palm + 20 under 320 wide: centred at x = 400 it ends
    // before 560, well short of the pixel checked at 785.
    const qreal palm = board->Image_temp->palmWidth();
    ASSERT_GT(palm, 20.0) << "a fingertip is no palm";
    ASSERT_LT(palm, 300.0);
    mouseStroke({50, 200}, {790, 200});
    const std::size_t before = steps();
    down(5, {100, 200}, palm + 20);
    for (int x = 120; x <= 400; x += 20) move(5, {x, 200});
    up(5);
    EXPECT_EQ(page(300, 200), kWhite);
    EXPECT_EQ(page(785, 200), kRed) << "only where the palm went";
    EXPECT_EQ(steps() - before, 1u);

    struct Case {
        ulong after;  // from the hand's lift to the finger landing
        int y;
        bool draws;
    };
    // The last two rows stand on either side of the limit: one millisecond short of the guard
    // draws nothing, and exactly the guard draws.
    const Case cases[] = {
        {0, 400, false}, {100, 450, false}, {kPalmGuardMs - 1, 500, false}, {kPalmGuardMs, 550, true}};
    for (const Case& c : cases) {
        ms += 1000;
        down(5, {780, 20}, palm + 20);  // a hand on blank board
        up(5);
        // If the hand lifts at time T, this leaves the clock at T + after - 8, and the drag's
        // first event adds the 8 back. For `after` = 0 the unsigned subtraction wraps, and the
        // addition wraps back to T - 8.
        ms += c.after - 8;  // the next event comes 8 ms after the last
        // The drag outlasts the guard in the case one millisecond short of it, yet must still draw
        // nothing: a touch is judged by when it lands, not by its later moves.
        drag(1, {100, c.y}, {400, c.y});
        EXPECT_EQ(page(250, c.y) != kWhite, c.draws) << c.after;
    }
    while (steps() > before + 1) board->controller().undo();
    // The loop above stops with the palm's step on top, whether or not the hands on blank board
    // added steps, so this undo takes back just that erasing.
    board->controller().undo();
    EXPECT_EQ(page(300, 200), kRed) << "the palm's erasing went back in one undo";
}

TEST_F(Touch, TheStylusEraserEndErasesWhateverToolIsChosenAndTheToolStays) {
    for (const ToolId tool : {ToolId::Pencil, ToolId::Rectangle, ToolId::Laser}) {
        board->controller().selectTool(ToolId::Pencil);
        mouseStroke({50, 200}, {700, 200});
        board->controller().selectTool(tool);
        const std::size_t before = steps();
        // The eraser's square (ten pen widths) hangs below and right of the pen.
        penStroke({100, 190}, {400, 190}, 0.5, QPointingDevice::PointerType::Eraser);
        // With pen width 4 the square is 40 wide. Drawn along y = 190 it covers rows 190 to 230
        // and columns 100 to 440, so (300, 200) is cleared and (60, 200) is not.
        EXPECT_EQ(page(300, 200), kWhite) << toolName(tool).toStdString();
        EXPECT_EQ(page(60, 200), kRed);
        EXPECT_EQ(board->controller().currentTool(), tool);
        EXPECT_TRUE(board->model().overlayBlank()) << "nothing drawn with the chosen tool";
        EXPECT_EQ(steps() - before, 1u);
        board->controller().undo();
        EXPECT_EQ(page(300, 200), kRed);
        // Takes back the mouse's line as well, so the next tool starts from a blank page.
        board->controller().undo();
    }
}

TEST_F(Touch, PressureSetsThePencilsWidthOnlyWhenTheBoardIsToldTo) {
    struct Case {
        bool on;
        qreal pressure;
        int width;  // the box's width that draws as thick
    };
    const Case cases[] = {{true, 1.0, 9}, {true, 0.0, 2}, {true, 0.5, 5}, {false, 1.0, 6}, {false, 0.1, 6}};
    int y = 60;
    for (const Case& c : cases) {
        board->controller().setPressureWidth(c.on);
        board->controller().setPenWidthText(QStringLiteral("6"));
        penStroke({100, y}, {400, y}, c.pressure);
        // The expected thickness is not a number but a mouse line drawn at the box width that
        // should match, so edge smoothing affects both lines alike. Pressure width stays as set,
        // which must not change the mouse's line.
        board->controller().setPenWidthText(QString::number(c.width));
        mouseStroke({450, y}, {750, y});
        EXPECT_EQ(thickness(250, y), thickness(600, y)) << c.on << " " << c.pressure;
        // Without this, two missing lines would count as equal.
        EXPECT_GT(thickness(250, y), 0);
        y += 60;
    }
}

TEST_F(Touch, NoLineJoinsAStrokeToTheNextOne) {
    enum Kind { ByFinger, ByPen, ByMouse };
    const auto stroke = [&](Kind k, QPoint from, QPoint to) {
        if (k == ByFinger) drag(1, from, to);
        if (k == ByPen) penStroke(from, to);
        if (k == ByMouse) mouseStroke(from, to);
    };
    const std::pair<Kind, Kind> cases[] = {
        {ByFinger, ByFinger}, {ByPen, ByPen}, {ByMouse, ByFinger}, {ByMouse, ByPen}, {ByPen, ByFinger}};
    for (const auto& [first, second] : cases) {
        for (const ToolId tool : {ToolId::Pencil, ToolId::Highlighter}) {
            board->model().page().fill(kWhite);
            board->controller().selectTool(tool);
            stroke(first, {100, 100}, {300, 100});
            // Starts far from where the first stroke ended, so a joining line would cross blank
            // page. The probes below run from (275, 150) to (125, 450) and leave out the two ends,
            // which carry ink of their own.
            stroke(second, {100, 500}, {300, 500});
            EXPECT_NE(page(200, 100), kWhite);
            EXPECT_NE(page(200, 500), kWhite);
            // The line a joined stroke would draw, from (300, 100) to (100, 500).
            for (int i = 1; i < 8; ++i)
                EXPECT_EQ(page(300 - 200 * i / 8, 100 + 400 * i / 8), kWhite) << first << " then " << second;
        }
    }
}

TEST_F(Touch, MouseEventsMadeOfAFingerOrAPenDrawNothing) {
    struct Case {
        const QPointingDevice* device;
        bool draws;
    };
    // Qt can make mouse events out of touch and pen input, and they name the device they came
    // from. Drawing them too would repeat a stroke already taken from the touch or tablet events.
    const Case cases[] = {{touchScreen(), false},
                          {stylus(QPointingDevice::PointerType::Pen), false},
                          {QPointingDevice::primaryPointingDevice(), true}};
    int y = 100;
    for (const Case& c : cases) {
        mouseStroke({100, y}, {400, y}, c.device);
        EXPECT_EQ(page(250, y) != kWhite, c.draws) << c.device->name().toStdString();
        y += 100;
    }
}

TEST_F(Touch, AFingerOnTheBoardFoldsTheToolbar) {
    QSignalSpy folds(&board->controller(), &BoardController::toolbarExpansionWanted);
    down(1, {300, 300});
    // Stops the test when no signal came, since the next line reads the first one. Its argument is
    // false for folding.
    ASSERT_EQ(folds.count(), 1);
    EXPECT_FALSE(folds.first().first().toBool());
    move(1, {350, 300});
    up(1);
    EXPECT_EQ(folds.count(), 1) << "only as it lands";
}

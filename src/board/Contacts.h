#pragma once
// Fingers and styluses on the board. Each contact on the pencil, the highlighter or the laser
// draws a stroke of its own, as its own undo step; on the other tools the first contact works
// as the left mouse button. A palm erases, and a stylus's eraser end erases whatever tool is
// chosen. The board window turns Qt's touch and tablet events into Contact values.
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "board/UndoHistory.h"
#include "tools/Tools.h"

namespace kivo {

class BoardController;
class Tool;

// One finger or stylus at one event, in the board's device pixels.
struct Contact {
    enum class Phase { Down, Moved, Still, Up };
    int id = 0;  // the device's number for it while it is down
    Phase phase = Phase::Down;
    QPoint pos;
    std::optional<qreal> pressure;  // 0 to 1; none when the device cannot tell
    QSizeF diameters;               // of its ellipse; empty when the device does not tell
    bool palm = false;              // the device itself calls it a palm
    bool eraserEnd = false;         // a stylus's other end
};

// A contact at least this wide, either way, is a palm: a fingertip is 8 to 15 mm across, the
// heel of a hand 40 or more.
inline constexpr qreal kPalmMillimetres = 30;
// After a palm's hand lifts, touch is ignored this long: its last fingers leave a moment later.
inline constexpr ulong kPalmGuardMs = 150;
// The smallest square a contact whitens while a palm erases.
inline constexpr int kPalmEraseMinimum = 16;

// The pencil's width under a pressure from 0 to 1: 0.3 to 1.5 times the box's, at least 1.
int pressedWidth(int width, qreal pressure);

class Contacts {
public:
    explicit Contacts(BoardController& board);
    ~Contacts();
    Contacts(const Contacts&) = delete;
    Contacts& operator=(const Contacts&) = delete;

    // How wide a palm is, in device pixels (kPalmMillimetres at the screen's density).
    void setPalmWidth(qreal devicePixels) { palmWidth_ = devicePixels; }
    // One touch event: every finger down, each with what it did; `ms` is the event's time.
    void touch(const std::vector<Contact>& points, ulong ms);
    // The window system took the touch away: every finger lifts where it was.
    void touchCancelled(ulong ms);
    // The stylus touching the board (Down), moving on it, lifting.
    void stylus(const Contact& c, ulong ms);

    bool anyDown() const { return !held_.empty(); }
    bool palmErasing() const { return palm_ != nullptr; }

    // The board's calls back. Before `area` of the page changes: a stroke under way with ink
    // in the same tiles joins the step of the one drawing now.
    void aboutToChange(const QRect& area);
    // The board ends its step (undo, a page move): the strokes under way end theirs and go on
    // in new ones.
    void endSteps();

private:
    struct Step;
    struct Lane;
    class InLane;
    enum class Role { Ignored, Stroke, Board, Palm };
    struct Held {
        Role role = Role::Ignored;
        Lane* lane = nullptr;  // Stroke
        bool touch = true;
        QPoint last;
    };

    // One contact's event, `key` keeping fingers' and the stylus's numbers apart.
    void apply(qint64 key, const Contact& c, bool touch, ulong ms);
    void down(qint64 key, const Contact& c, bool touch, ulong ms);
    void moved(Held& h, const Contact& c);
    void up(qint64 key, const Contact& c, ulong ms);
    Role roleFor(const Contact& c, bool touch, ulong ms) const;
    bool isPalm(const Contact& c) const;
    bool guarded(ulong ms) const;
    void startPalm();
    void endPalmIfLifted(ulong ms);
    void erase(const Contact& c);

    // Swaps the lane's stroke with the board's gesture, either way.
    void swapIn(Lane& lane);
    Lane& freeLane();
    void pressStroke(Lane& lane, ToolId id, const Contact& c);
    void dragStroke(Lane& lane, const Contact& c);
    void releaseStroke(Lane& lane, QPoint at);
    // The lane's stroke (or the palm's erasing) is done: its step goes, the lane is free.
    void leave(Lane& lane);
    void widthFor(Lane& lane, const Contact& c);
    // Records the step and lets it go.
    void record(Step& step);

    BoardController& board_;
    std::map<qint64, Held> held_;
    std::vector<std::unique_ptr<Lane>> lanes_;  // kept: a laser's idle timer may name their tools
    Lane* current_ = nullptr;                   // swapped into the board now
    Lane* palm_ = nullptr;                      // the palm's erasing, while it lasts
    qreal palmWidth_ = 0;
    std::optional<ulong> palmLifted_;  // when the last palm's hand lifted
};

}  // namespace kivo

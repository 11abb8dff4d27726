#include "board/Contacts.h"

#include <QtMath>
#include <algorithm>
#include <utility>

#include "board/BoardController.h"
#include "tools/Tool.h"

namespace kivo {

int pressedWidth(int width, qreal pressure) {
    const qreal p = std::clamp<qreal>(pressure, 0, 1);
    return std::max(1, qRound(width * (0.3 + 1.2 * p)));
}

namespace {
// The stylus keeps numbers apart from the fingers'.
constexpr qint64 kStylusKey = qint64(1) << 40;

bool drawsPerContact(ToolId id) { return id == ToolId::Pencil || id == ToolId::Highlighter || id == ToolId::Laser; }

MouseState mouseOf(QPoint pos, bool held) { return {pos, held, false, false, false}; }
}  // namespace

// The undo step of one stroke, or of several whose ink shares tiles.
struct Contacts::Step {
    ChangeRecorder recorder;
    int strokes = 0;  // under way in it
};

// One contact's stroke: what the board holds of a gesture, kept here while another one draws.
struct Contacts::Lane {
    bool inUse = false;
    // Its own tools: a highlighter stroke keeps the page as it was under it, per stroke.
    std::array<std::unique_ptr<Tool>, kToolIdCount> tools;
    Tool* gesture = nullptr;
    ToolId drawState = ToolId::None;
    QPoint start, last;
    int width = 0;  // the pencil's width under pressure, 0: the box's
    std::shared_ptr<Step> step;

    Tool& tool(ToolId id, ToolContext& board) {
        auto& t = tools[std::size_t(id)];
        if (!t) t = toolInfo(id)->make(board);
        return *t;
    }
};

// A lane's stroke where the board keeps its gesture for the time of one call.
class Contacts::InLane {
public:
    InLane(Contacts& c, Lane& lane) : c_(c), lane_(lane) {
        c_.swapIn(lane_);
        c_.current_ = &lane;
    }
    ~InLane() {
        c_.current_ = nullptr;
        c_.swapIn(lane_);
    }
    InLane(const InLane&) = delete;
    InLane& operator=(const InLane&) = delete;

private:
    Contacts& c_;
    Lane& lane_;
};

void Contacts::swapIn(Lane& lane) {
    BoardState& s = board_.model_.state;
    std::swap(board_.gesture_, lane.gesture);
    std::swap(s.DrawState, lane.drawState);
    std::swap(s.StartPoint, lane.start);
    std::swap(s.LastPoint, lane.last);
    std::swap(board_.pressedWidth_, lane.width);
    std::swap(board_.recorder_, lane.step->recorder);
}

Contacts::Contacts(BoardController& board) : board_(board) {}

Contacts::~Contacts() = default;

void Contacts::touch(const std::vector<Contact>& points, ulong ms) {
    bool pressed = false;
    for (const Contact& c : points) {
        const auto it = held_.find(c.id);
        // A hand coming down, or a finger spreading into one.
        if (!palm_ && c.phase != Contact::Phase::Up && isPalm(c) &&
            (it == held_.end() ? c.phase == Contact::Phase::Down && !board_.busy() && !guarded(ms)
                               : it->second.role != Role::Ignored))
            startPalm();
        pressed |= c.phase == Contact::Phase::Down;
    }
    // A touch panel has no hover that would fold the toolbar.
    if (pressed) emit board_.toolbarExpansionWanted(false);
    for (const Contact& c : points) apply(c.id, c, true, ms);
}

void Contacts::apply(qint64 key, const Contact& c, bool touch, ulong ms) {
    switch (c.phase) {
        case Contact::Phase::Down:
            down(key, c, touch, ms);
            break;
        case Contact::Phase::Moved:
        case Contact::Phase::Still:
            if (const auto it = held_.find(key); it != held_.end()) moved(it->second, c);
            break;
        case Contact::Phase::Up:
            up(key, c, ms);
            break;
    }
}

void Contacts::touchCancelled(ulong ms) {
    std::vector<std::pair<qint64, QPoint>> fingers;
    for (const auto& [key, h] : held_)
        if (h.touch) fingers.emplace_back(key, h.last);
    for (const auto& [key, at] : fingers) {
        Contact c;
        c.phase = Contact::Phase::Up;
        c.pos = at;
        up(key, c, ms);
    }
}

void Contacts::stylus(const Contact& c, ulong ms) { apply(kStylusKey + c.id, c, false, ms); }

bool Contacts::isPalm(const Contact& c) const {
    return c.palm || (palmWidth_ > 0 && std::max(c.diameters.width(), c.diameters.height()) >= palmWidth_);
}

bool Contacts::guarded(ulong ms) const {
    // The hand just lifted from erasing: what touches now is still the hand.
    return !palm_ && palmLifted_ && ms - *palmLifted_ < kPalmGuardMs;
}

Contacts::Role Contacts::roleFor(const Contact& c, bool touch, ulong ms) const {
    if (board_.busy()) return Role::Ignored;
    if (touch && palm_) return Role::Palm;
    if (touch && guarded(ms)) return Role::Ignored;
    if (c.eraserEnd || drawsPerContact(board_.currentTool())) return Role::Stroke;
    // Other tools have one gesture: the first contact makes it, the others wait.
    for (const auto& [key, h] : held_)
        if (h.role != Role::Ignored) return Role::Ignored;
    return Role::Board;
}

void Contacts::down(qint64 key, const Contact& c, bool touch, ulong ms) {
    if (held_.count(key)) up(key, c, ms);  // its lift never came
    Held h;
    h.touch = touch;
    h.last = c.pos;
    h.role = roleFor(c, touch, ms);
    switch (h.role) {
        case Role::Ignored:
            break;
        case Role::Stroke:
            h.lane = &freeLane();
            pressStroke(*h.lane, c.eraserEnd ? ToolId::Eraser : board_.currentTool(), c);
            break;
        case Role::Board:
            board_.mousePressed(mouseOf(c.pos, true));
            break;
        case Role::Palm:
            erase(c);
            break;
    }
    held_[key] = h;
}

void Contacts::moved(Held& h, const Contact& c) {
    if (c.pos == h.last && c.phase == Contact::Phase::Still) return;
    // While a board file is read or written the pages hold still, as for the mouse.
    if (board_.busy()) return;
    h.last = c.pos;
    switch (h.role) {
        case Role::Ignored:
            break;
        case Role::Stroke:
            dragStroke(*h.lane, c);
            break;
        case Role::Board:
            board_.mouseMoved(mouseOf(c.pos, true));
            break;
        case Role::Palm:
            erase(c);
            break;
    }
}

void Contacts::up(qint64 key, const Contact& c, ulong ms) {
    const auto it = held_.find(key);
    if (it == held_.end()) return;
    Held h = it->second;
    held_.erase(it);
    switch (h.role) {
        case Role::Ignored:
            break;
        case Role::Stroke:
            // The finger's last stretch, when it lifts somewhere else than it last moved.
            if (c.pos != h.last && !board_.busy()) dragStroke(*h.lane, c);
            releaseStroke(*h.lane, c.pos);
            break;
        case Role::Board:
            board_.mouseReleased(mouseOf(c.pos, false));
            break;
        case Role::Palm:
            break;
    }
    if (h.touch) endPalmIfLifted(ms);
}

void Contacts::startPalm() {
    // Strokes under way stay as far as they went; a shape not yet laid is dropped.
    for (auto& [key, h] : held_) {
        if (!h.touch || h.role == Role::Ignored) continue;
        if (h.role == Role::Stroke) releaseStroke(*h.lane, h.last);
        if (h.role == Role::Board) board_.cancelGesture();
        h.role = Role::Palm;
        h.lane = nullptr;
    }
    palm_ = &freeLane();
    palm_->step = std::make_shared<Step>();
    palm_->step->strokes = 1;
    palm_->step->recorder.begin();
}

void Contacts::endPalmIfLifted(ulong ms) {
    if (!palm_) return;
    for (const auto& [key, h] : held_)
        if (h.touch) return;
    // The whole hand's erasing is one step.
    leave(*std::exchange(palm_, nullptr));
    palmLifted_ = ms;
}

void Contacts::erase(const Contact& c) {
    const QSizeF size = c.diameters.expandedTo(QSizeF(kPalmEraseMinimum, kPalmEraseMinimum));
    const QRect area = QRectF(QPointF(c.pos) - QPointF(size.width(), size.height()) / 2, size).toAlignedRect();
    InLane in(*this, *palm_);
    board_.fillWhite(area);
}

Contacts::Lane& Contacts::freeLane() {
    for (auto& l : lanes_)
        if (!l->inUse) {
            l->inUse = true;
            return *l;
        }
    lanes_.push_back(std::make_unique<Lane>());
    lanes_.back()->inUse = true;
    return *lanes_.back();
}

void Contacts::widthFor(Lane& lane, const Contact& c) {
    lane.width = 0;
    if (!c.pressure || !board_.pressureWidth() || lane.drawState != ToolId::Pencil) return;
    bool ok = false;
    const int width = board_.penWidthText().toInt(&ok, 10);
    if (ok) lane.width = pressedWidth(width, *c.pressure);  // a box not a number is told when drawing
}

void Contacts::pressStroke(Lane& lane, ToolId id, const Contact& c) {
    lane.step = std::make_shared<Step>();
    lane.step->strokes = 1;
    lane.step->recorder.begin();
    Tool& t = lane.tool(id, board_);
    lane.gesture = &t;
    lane.drawState = id;
    lane.start = lane.last = c.pos;  // where it lands: no line from any stroke before
    widthFor(lane, c);
    InLane in(*this, lane);
    t.press(mouseOf(c.pos, true));
}

void Contacts::dragStroke(Lane& lane, const Contact& c) {
    if (!lane.gesture) return;
    widthFor(lane, c);
    InLane in(*this, lane);
    board_.gesture_->drag(mouseOf(c.pos, true));
    board_.model_.state.LastPoint = c.pos;
}

void Contacts::releaseStroke(Lane& lane, QPoint at) {
    if (lane.gesture) {
        InLane in(*this, lane);
        board_.gesture_->release(mouseOf(at, false));
        board_.gesture_ = nullptr;
        board_.model_.state.DrawState = ToolId::None;
    }
    leave(lane);
}

void Contacts::leave(Lane& lane) {
    // The step is recorded once the last stroke sharing it is done.
    if (--lane.step->strokes == 0) record(*lane.step);
    lane.step.reset();
    lane.inUse = false;
}

void Contacts::record(Step& step) {
    std::swap(board_.recorder_, step.recorder);
    board_.endStep(board_.model_.page());
    std::swap(board_.recorder_, step.recorder);
}

void Contacts::aboutToChange(const QRect& area) {
    if (!current_) return;
    const std::shared_ptr<Step> into = current_->step;
    for (auto& l : lanes_) {
        if (!l->inUse || !l->step || l->step == into || !l->step->recorder.keepsAny(area)) continue;
        // The step being drawn into is the board's recorder for now.
        const std::shared_ptr<Step> joined = l->step;
        board_.recorder_.absorb(joined->recorder);
        into->strokes += joined->strokes;
        for (auto& other : lanes_)
            if (other->step == joined) other->step = into;
    }
}

void Contacts::endSteps() {
    if (current_) return;
    for (auto& l : lanes_) {
        if (!l->inUse || !l->step || !l->step->recorder.active()) continue;
        record(*l->step);
        l->step->recorder.begin();
    }
}

}  // namespace kivo

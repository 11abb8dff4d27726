/*
 * Turns mouse, key and toolbar requests into changes of the board's pages. A press hands the
 * current tool the mouse and opens an undo step, the tool's ink comes back through draw() and
 * paintPage(), and the release closes the step into the page's history. Painting, clearing, undo
 * and redo raise changes_, which is held against settled_ to tell whether ink is unsaved. File
 * work runs as a job with busy_ set, and input and page commands are turned away until it ends.
 * Changes also start a delay after which a recovery copy is written or removed.
 */
#include "board/BoardController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <limits>
#include <utility>

#include "board/BoardFile.h"
#include "board/Contacts.h"
#include "board/LessonExport.h"
#include "core/AppInfo.h"
#include "core/Countdown.h"
#include "core/WidthBox.h"
#include "graphics/Graphics.h"
#include "platform/Platform.h"
#include "core/Prompts.h"

namespace kivo {

BoardController::BoardController(const QSize& screenSize, Platform& platform, Prompts& prompts, std::size_t undoBudget)
    : platform_(platform), prompts_(prompts), model_(screenSize), pages_(model_), history_(undoBudget) {
    for (const ToolInfo& t : kTools) tools_[std::size_t(t.id)] = t.make(*this);
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &BoardController::countdownTick);
    connect(&fileWork_, &FileWork::began, this, &BoardController::progressBegan);
    connect(&fileWork_, &FileWork::progressed, this, &BoardController::progressed);
    // Without a state folder recovery_ stays null, and the methods that start recovery work return
    // at once.
    if (const std::string state = platform.stateFolder(); !state.empty())
        recovery_ = std::make_unique<RecoveryWriter>(QString::fromStdString(state) + QStringLiteral("/recovery"));
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &BoardController::idleTimerTimeout);
    recoveryDelay_.setSingleShot(true);
    recoveryDelay_.setInterval(kRecoveryDelayMs);
    connect(&recoveryDelay_, &QTimer::timeout, this, &BoardController::keepForRecovery);
}

BoardController::~BoardController() = default;

// A plain lookup by the id's number, with no check: callers rule out ToolId::None first.
Tool& BoardController::tool(ToolId id) { return *tools_[std::size_t(id)]; }

// Tools.

void BoardController::selectTool(ToolId id) {
    const ToolInfo* info = toolInfo(id);
    // An unknown id, or a file job under way, leaves the current tool as it is.
    if (!info || busy_) return;
    model_.state.CurrentTool = id;
    setCursor(info->cursor);
    // Choosing the text tool gives the text the pen's colour again; the font stays.
    if (id == ToolId::Text) setTextStyle(textFont_, penColor_);
    dropMarksExcept(id);
    emit toolChanged(id);
}

// Takes away what the tool being left had on the screen. Choosing a tool other than Polygon also
// loses the corners collected so far, so a polygon has to be committed before the tool changes.
void BoardController::dropMarksExcept(ToolId kept) {
    if (kept != ToolId::Eraser) model_.clearOverlay();
    if (kept != ToolId::Polygon) {
        model_.setGridVisible(false);
        model_.state.PolygonCount = 0;
        model_.state.PolygonPoints.clear();
        model_.clearOverlay();
    }
    if (kept != ToolId::Text && view_) view_->hideTextBox();
}

// The first call starts a polygon over the grid; the next one draws it on the page and goes back
// to the pencil.
void BoardController::polygonCommand() {
    if (finishPolygon()) return;
    selectTool(ToolId::Polygon);
    model_.DrawGrid();
    model_.setGridVisible(true);
}

// Returns false when the polygon tool is not chosen. The commit comes before selectTool, which
// empties the list of corners.
bool BoardController::finishPolygon() {
    if (currentTool() != ToolId::Polygon) return false;
    commitPolygon();
    selectTool(ToolId::Pencil);
    return true;
}

void BoardController::toggleMagnifier() {
    selectTool(currentTool() == ToolId::Magnifier ? ToolId::Pencil : ToolId::Magnifier);
}

void BoardController::toggleGrid() {
    model_.DrawGrid();
    model_.setGridVisible(!model_.gridVisible());
}

// The pen.

void BoardController::setPenWidthText(const QString& text) {
    // An unchanged text emits nothing, so a receiver that writes the same text back does not start
    // a loop.
    if (penWidthText_ == text) return;
    penWidthText_ = text;
    emit penWidthTextChanged(text);
}

void BoardController::setPenColor(TColor color) {
    penColor_ = color;
    setTextStyle(textFont_, color);
}

// An empty text or one like "12a" is reported to the user and gives false with a width of 0; the
// caller must then not draw.
bool BoardController::readPenWidth(int& width) {
    bool ok = false;
    width = penWidthText_.toInt(&ok, 10);
    if (!ok) prompts_.applicationError(QStringLiteral("'%1' is not a valid integer value").arg(penWidthText_));
    return ok;
}

void BoardController::setLaserDelayText(const QString& text) { laserDelayText_ = text; }

// A negative result from laserDelayMs means the text cannot be used. The user is told and the
// list's initial item serves instead; the typed text is left alone, so the next stroke with it is
// told again.
int BoardController::laserDelay() {
    const int ms = laserDelayMs(laserDelayText_);
    if (ms >= 0) return ms;
    tellUser(QStringLiteral("激光笔的停留时间应是 0.5 到 120 之间的秒数，例如 1.5。这一笔停留 %1 秒。")
                 .arg(QString::fromLatin1(kLaserDelayItems[kInitialLaserDelayIndex])));
    return laserDelayMs(QString::fromLatin1(kLaserDelayItems[kInitialLaserDelayIndex]));
}

void BoardController::setTextFont(const QFont& font) { setTextStyle(font, textColor_); }

void BoardController::setTextStyle(const QFont& font, TColor color) {
    textFont_ = font;
    textColor_ = color;
    emit textStyleChanged(font, color);
}

// The mouse and the keys.

void BoardController::mousePressed(const MouseState& m) {
    // While a board file is read or written the pages must hold still.
    if (busy_) return;
    BoardState& s = model_.state;
    const ToolId id = s.CurrentTool;
    endStep();  // a gesture whose release never came
    gesture_ = nullptr;
    if (id != ToolId::None) {
        Tool& t = tool(id);
        // startsGesture decides whether drags and a release will reach the tool. press() is called
        // either way, so a tool can do its whole work on the press.
        if (t.startsGesture(m)) {
            s.DrawState = id;
            gesture_ = &t;
        }
        // Opened before press(), so that ink from the press and from the drags after it makes one
        // undo step. If nothing is drawn, endStep drops the step.
        beginStep();
        t.press(m);
    } else {
        s.DrawState = ToolId::None;
    }
    // Set after press(): while it runs, the tool still finds the points from before this press.
    s.StartPoint = m.pos;
    s.LastPoint = m.pos;
    if (m.right) {
        // A right press sends the board away unless the tool claims it through rightPress().
        if (id == ToolId::None || !tool(id).rightPress()) {
            // The press only sends the board away: its release, whenever it comes, finishes
            // nothing (no shape, no box wiped, no area copied).
            if (gesture_) gesture_->cancel();
            s.DrawState = ToolId::None;
            gesture_ = nullptr;
            endStep();
            leaveBoard();
        }
    }
}

void BoardController::mouseMoved(const MouseState& m) {
    if (busy_) return;
    BoardState& s = model_.state;
    // A tool whose hover() returns false swallows the move: there is no drag, and LastPoint stays
    // where it was.
    if (s.CurrentTool != ToolId::None && !tool(s.CurrentTool).hover(m)) return;
    if (m.left && gesture_ && s.DrawState != ToolId::None) tool(s.DrawState).drag(m);
    // Moved on after the drag, so that during drag() it is still the preceding position and a
    // freehand piece can run from there to m.pos.
    s.LastPoint = m.pos;
}

// Ends a gesture without calling release(). What has changed on the page by then is still recorded
// as an undo step.
void BoardController::cancelGesture() {
    if (gesture_) gesture_->cancel();
    gesture_ = nullptr;
    model_.state.DrawState = ToolId::None;
    endStep();
}

void BoardController::mouseReleased(const MouseState& m) {
    if (busy_) return;
    BoardState& s = model_.state;
    if (gesture_ && s.DrawState != ToolId::None) {
        // Remembered before release(), since the tool works on the same state and the test below
        // needs the tool that was drawing.
        const ToolId was = s.DrawState;
        tool(was).release(m);
        // continueAsLine changed the tool without selectTool. With the line finished, the pencil
        // is chosen the normal way, which sets the cursor and tells the toolbar.
        if (s.CtrlLineMode && was == ToolId::Line) {
            s.CtrlLineMode = false;
            selectTool(ToolId::Pencil);
        }
    }
    // Done without a gesture too: a press that started none has still opened a step, and it is
    // closed here.
    s.DrawState = ToolId::None;
    gesture_ = nullptr;
    endStep();
}

// Only Shift, Ctrl and Alt are compared, so other flags, such as the keypad's, do not get in the
// way. Those three must match exactly: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, Ctrl+Alt+Z
// does nothing.
HistoryKey historyKey(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held == Qt::ControlModifier && key == Qt::Key_Z) return HistoryKey::Undo;
    if ((held == Qt::ControlModifier && key == Qt::Key_Y) ||
        (held == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z))
        return HistoryKey::Redo;
    return HistoryKey::None;
}

bool BoardController::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
    if (busy_) return false;
    switch (historyKey(key, modifiers)) {
        // The key counts as handled even when there is nothing to undo; the same goes for redo.
        case HistoryKey::Undo:
            undo();
            return true;
        case HistoryKey::Redo:
            redo();
            return true;
        case HistoryKey::None:
            break;
    }
    // The F-keys and Esc work with any modifier held.
    switch (key) {
        case Qt::Key_F3:
            clearPage();
            return true;
        case Qt::Key_F4:
            emit boardColorWanted();
            return true;
        case Qt::Key_F5:
            selectTool(ToolId::Pencil);
            return true;
        case Qt::Key_F6:
            selectTool(ToolId::Line);
            return true;
        case Qt::Key_F7:
            selectTool(ToolId::Arrow);
            return true;
        case Qt::Key_F8:
            selectTool(ToolId::Text);
            return true;
        case Qt::Key_F10:
            liveCommand();
            return true;
        case Qt::Key_Escape:
            leaveBoard();
            return true;
        default:
            return false;
    }
}

// Drawing.

void BoardController::drawShape(QPoint p1, QPoint p2, bool commit, int variant) {
    if (currentTool() == ToolId::None) return;
    draw(tool(currentTool()), p1, p2, commit, variant);
}

// The common path of previews and final ink. A commit goes to the page if the tool draws there;
// anything else replaces the whole overlay, so the preview before it disappears.
void BoardController::draw(Tool& t, QPoint p1, QPoint p2, bool commit, int variant) {
    int width = 0;
    if (!readPenWidth(width)) return;
    // A positive pressedWidth_ wins over the typed width, yet the text must still be a number,
    // because it is read first.
    if (pressedWidth_ > 0) width = pressedWidth_;
    Stroke s = penStroke(p1, p2, variant, width,
                         penColor_ == clWhite ? QColor::fromRgba(kVisibleWhite) : gfx::argb(penColor_));
    // A stroke the tool refuses ends here, before the page or the overlay is touched.
    if (!t.prepare(s)) return;
    const QRect area = t.bounds(s);
    if (commit && t.drawsOnPage()) {
        if (t.translucentInk()) model_.pageTakesTranslucentInk();
        paintPage(area, [&](QPainter& g) { t.paint(g, s); });
        t.committed();
    } else {
        model_.clearOverlay();
        model_.paintOverlay(area, [&](QPainter& g) { t.paint(g, s); });
    }
}

// Adds to the overlay without clearing it, unlike a preview from draw(), so pieces drawn one after
// another stay together. The width box is not read and the stroke carries width 0, so a bad width
// text cannot stop it.
void BoardController::drawOnOverlay(Tool& t, QPoint p1, QPoint p2) {
    Stroke s = penStroke(p1, p2, 0, 0, penColor_ == clWhite ? QColor::fromRgba(kVisibleWhite) : gfx::argb(penColor_));
    if (!t.prepare(s)) return;
    model_.paintOverlay(t.bounds(s), [&](QPainter& g) { t.paint(g, s); });
}

// One timer serves all tools: a later call replaces both the waiting tool and the time left.
void BoardController::startIdleTimer(Tool& t, int ms) {
    idleTool_ = &t;
    idle_.start(ms);
}

void BoardController::stopIdleTimer() { idle_.stop(); }

void BoardController::idleTimerTimeout() {
    idle_.stop();
    // A pen still down keeps the ink: the time runs from the last one lifting.
    if (penDown()) return;
    // idleTool_ is emptied before idle() runs, so a tool that starts the timer again from there is
    // not forgotten.
    if (Tool* t = std::exchange(idleTool_, nullptr)) t->idle();
}

// The corners are in the state's PolygonPoints, so the stroke's own two points are left at zero.
void BoardController::commitPolygon() { draw(tool(ToolId::Polygon), QPoint(0, 0), QPoint(0, 0), true, 0); }

// Goes through paintPage like ink, so wiping can be undone and counts as a change.
void BoardController::fillWhite(const QRect& area) {
    if (area.isEmpty()) return;
    paintPage(area, [&](QPainter& g) { g.fillRect(area, Qt::white); });
}

void BoardController::continueAsLine(const MouseState& m) {
    // The freehand part is a step of its own: undo takes back the line first.
    endStep();
    beginStep();
    BoardState& s = model_.state;
    s.CtrlLineMode = true;
    // Set directly, since selectTool would change the cursor, drop marks and announce a new tool
    // in the middle of a stroke. CtrlLineMode tells mouseReleased to go back to the pencil.
    s.CurrentTool = ToolId::Line;
    s.DrawState = ToolId::Line;
    gesture_ = &tool(ToolId::Line);
    s.StartPoint = m.pos;
    s.LastPoint = m.pos;
    // The line begins where the pen is now, so this first drag has its start and end at the same
    // point.
    gesture_->drag(m);
}

// The pen is 2 pixels wide and reaches outside the ring, so a larger area is given for painting.
// For a corner at (100, 50) the ring starts at (98, 48) and is 4 pixels square; the area starts at
// (96, 46) and is 8 pixels square.
void BoardController::markPolygonPoint(QPoint at) {
    const QRect ring(at.x() - 2, at.y() - 2, 4, 4);
    model_.paintOverlay(ring.adjusted(-2, -2, 2, 2), [&](QPainter& p) {
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(ring);
    });
}

void BoardController::addPolygonPoint(QPoint at) {
    BoardState& s = model_.state;
    s.PolygonPoints.append(at);
    // The count repeats the list's size; code that changes one must change the other.
    s.PolygonCount = int(s.PolygonPoints.size());
}

void BoardController::dropPolygonPoints() {
    BoardState& s = model_.state;
    s.PolygonPoints.clear();
    s.PolygonCount = 0;
}

// Ink reaches the page through here: the pixels about to change are announced for undo, the
// drawing runs under a clip, and the area is then published and counted as a change.
void BoardController::paintPage(const QRect& area, const std::function<void(QPainter&)>& draw) {
    // Outside a gesture the drawing is a step of its own; inside one, the step lasts to the
    // release (also when an undo in the middle of the gesture ended the step before).
    const bool ownStep = !recorder_.active() && !gesture_;
    beginStep();
    QImage& page = model_.page();
    // Contacts and recorder must both hear of the area before its first pixel changes, or undo
    // would have nothing to go back to. The area is cut to the board, as a tool's bounds may reach
    // past the edge.
    if (contacts_) contacts_->aboutToChange(area.intersected(model_.rect()));
    recorder_.aboutToChange(page, area.intersected(model_.rect()));
    QPainter g(&page);
    model_.limitToBoard(g);
    // Ink outside `area` would escape the undo step and the repaint: a guard, the tools'
    // bounds are meant to hold all of it.
    g.setClipRect(area, Qt::IntersectClip);
    draw(g);
    // The painter has to let go of the page before it is published and the step compares it.
    g.end();
    model_.publish(area);
    ++changes_;
    if (ownStep) endStep();
}

// Undo and redo.

void BoardController::beginStep() {
    // A step already open simply goes on, which lets mousePressed and paintPage both call this
    // within one gesture.
    if (!recorder_.active()) recorder_.begin();
}

void BoardController::endStep() {
    endStep(model_.page());
    if (contacts_) contacts_->endSteps();
}

// The recorder compares its saved pixels with `page`, which clearPage gives as a copy at the old
// size. A step in which no tile changed is dropped, so a click that draws nothing leaves nothing
// to undo.
void BoardController::endStep(const QImage& page) {
    if (!recorder_.active()) return;
    UndoStep step = recorder_.finish(page);
    if (step.tiles.empty()) return;
    // Covers each size this page had when a step was recorded: steps taken at 1920 x 1080 and at
    // 1280 x 1440 give 1920 x 1440. pageForStep relies on it.
    QSize& extent = pageExtent_[pages_.PageIndex()];
    extent = extent.expandedTo(page.size());
    history_.record(pages_.PageIndex(), std::move(step));
    historyChanged();
}

QImage& BoardController::pageForStep() {
    // A page cleared since may have become smaller than the one the step was taken on.
    QImage& page = model_.page();
    // Empty when no step was recorded for this page. Otherwise the bitmap is grown where it falls
    // short, so that the step's tiles fit: a 1280 x 720 page with an extent of 1920 x 1080 becomes
    // 1920 x 1080.
    const QSize extent = pageExtent_[pages_.PageIndex()];
    if (!extent.isEmpty() && !QRect(QPoint(0, 0), page.size()).contains(QRect(QPoint(0, 0), extent)))
        model_.PageBitmap = fittedBitmap(page, page.size().expandedTo(extent));
    return model_.PageBitmap;
}

bool BoardController::canUndo() const { return history_.canUndo(pages_.PageIndex()); }
bool BoardController::canRedo() const { return history_.canRedo(pages_.PageIndex()); }

void BoardController::undo() {
    if (busy_) return;
    // A stroke still under way is closed into the history first, so it is the one taken back.
    endStep();
    if (!canUndo()) return;
    model_.clearOverlay();
    const QRect changed = history_.undo(pages_.PageIndex(), pageForStep());
    model_.publish(changed);
    // Undo counts as a change of its own. Saved at count 7, one stroke makes 8 and its undo 9, so
    // the board is unsaved although it looks as it did in the file.
    ++changes_;
    historyChanged();
}

void BoardController::redo() {
    if (busy_) return;
    endStep();
    if (!canRedo()) return;
    model_.clearOverlay();
    const QRect changed = history_.redo(pages_.PageIndex(), pageForStep());
    model_.publish(changed);
    ++changes_;
    historyChanged();
}

void BoardController::historyChanged() {
    emit undoAvailable(canUndo());
    keepForRecoverySoon();
}

void BoardController::clearPage() {
    if (busy_) return;
    endStep();
    // Only the inked part goes into the undo step, which keeps the step small.
    const QRect inked = model_.pageInked();
    if (!inked.isEmpty() && !model_.PageBitmap.isNull()) {
        beginStep();
        recorder_.aboutToChange(model_.PageBitmap, inked);
        const QSize was = model_.PageBitmap.size();
        model_.ClearPage();
        ++changes_;
        // Compared with the page at its old size: a larger page cleared comes back whole.
        endStep(fittedBitmap(model_.page(), was));
    } else {
        // A page without ink is still cleared by the model, but no step is recorded and changes_
        // stays as it is.
        model_.ClearPage();
    }
}

// Pages.

void BoardController::pageMoved() {
    // History is kept for each page, so a move changes what can be undone as well as the label.
    emit pageLabelChanged(pages_.label());
    historyChanged();
}

void BoardController::previousPage() {
    if (busy_) return;
    // Before the index moves: endStep files the step under the current page, and a later call
    // would put the stroke into another page's history.
    endStep();
    if (pages_.PreviousPage()) pageMoved();
}

void BoardController::nextPage() {
    if (busy_) return;
    endStep();
    if (pages_.NextPage()) pageMoved();
}

void BoardController::newPage() {
    if (busy_) return;
    endStep();
    pages_.NewPage();
    pageMoved();
}

// Board files.

void BoardController::holdFileCommands(bool hold) {
    busy_ = hold;
    emit busyChanged(hold);
}

// The order at the end matters: busy_ goes down before `ended` runs, so `ended` may itself start
// the next job, as a save before an open does.
void BoardController::runFileJob(FileWork::Job job, std::function<void()> ended) {
    holdFileCommands(true);
    emit progressBegan(0);  // the bar at once, busy until the job knows its length
    fileWork_.start(std::move(job), [this, ended = std::move(ended)] {
        emit progressEnded();
        holdFileCommands(false);
        ended();
    });
}

void BoardController::finishFileWork() {
    // A job's end may start the next one: a save the user chose before an open.
    while (fileWork_.running()) fileWork_.finish();
}

// True means the save has started, and `done` hears later whether it worked. False means another
// job is running; `done` is then not called.
bool BoardController::saveBoardFile(const QString& path, std::function<void(bool)> done) {
    if (busy_) return false;
    endStep();
    pages_.StorePage();
    // Shares the packed pages, which never change: the worker reads them while the board holds still.
    auto result = std::make_shared<BoardFileResult>();
    // Taken when the save starts, not when it ends: a change counted after this point is not in
    // the file.
    const std::uint64_t saving = changes_;
    const auto save = [result, path, pages = pages_.pageList()](FileProgress& progress) {
        *result = kivo::SaveBoardFile(path, pages, &progress);
    };
    runFileJob(save, [this, result, path, saving, done = std::move(done)] {
        if (!result->ok()) {
            prompts_.message(messageOwner_, QStringLiteral("提示"), boardFileMessage(*result, path, true));
        } else {
            // Only a written file settles the ink and becomes the board's own; after a failure the
            // board still counts as unsaved.
            settled_ = saving;
            boardFile_ = path;
        }
        keepForRecoverySoon();
        if (done) done(result->ok());
    });
    return true;
}

// False when a job is running, the dialog is given up or the user refuses to replace a file.
// Nothing is written then and `done` is not called.
bool BoardController::saveBoardFileAs(std::function<void(bool)> done) {
    if (busy_) return false;
    const auto name = prompts_.saveFile(messageOwner_, saveDialogFilter(), boardFileExtension());
    if (!name || name->isEmpty()) return false;
    // Another file of that name goes only when the user says so; the board's own file is saved
    // over as before.
    const QFileInfo target(*name);
    if (target.exists() && target != QFileInfo(boardFile_) &&
        !prompts_.askYesOrNo(messageOwner_, QStringLiteral("确认另存为"), replaceFileQuestion(target.fileName()),
                             QStringLiteral("替换"), QStringLiteral("取消")))
        return false;
    // An export leaves boardFile_ and settled_ alone, so the ink goes on counting as unsaved in a
    // board file.
    if (saveKindOf(*name) != SaveKind::BoardFile) return exportLesson(*name, std::move(done));
    return saveBoardFile(*name, std::move(done));
}

bool BoardController::exportLesson(const QString& path, std::function<void(bool)> done) {
    if (busy_) return false;
    endStep();
    pages_.StorePage();
    auto result = std::make_shared<ExportResult>();
    // The job takes the page list and the board's size with it, so it does not read the model
    // while it runs. Pages are unpacked one at a time, as the export asks for them.
    runFileJob(
        [result, path, pages = pages_.pageList(), blank = model_.size()](FileProgress& progress) {
            progress.begin(int(pages.size()));
            *result = kivo::exportLesson(
                saveKindOf(path), path, int(pages.size()),
                [&](int i) {
                    // A page never drawn on is stored empty: a white page of the board's size.
                    QImage page = pages[std::size_t(i)].toImage();
                    if (page.isNull()) {
                        page = QImage(blank, QImage::Format_RGB32);
                        page.fill(Qt::white);
                    }
                    return page;
                },
                [&](int i) { progress.step(i + 1); });
        },
        [this, result, done = std::move(done)] {
            if (!result->ok())
                prompts_.message(messageOwner_, QStringLiteral("提示"),
                                 QStringLiteral("无法导出到 %1：%2").arg(result->failedPath, result->reason));
            if (done) done(result->ok());
        });
    return true;
}

// Both must hold: a board that was changed but has no ink left gives no reason to ask.
bool BoardController::hasUnsavedInk() const { return changes_ != settled_ && pages_.holdsInk(); }

// MayGo lets the caller go on at once, and afterSave is then not called. AfterSave means a save
// has started, and afterSave follows only if the file gets written. Stays covers a cancelled
// question and a file dialog given up.
BoardController::InkAnswer BoardController::askAboutUnsavedInk(std::function<void()> afterSave) {
    if (!hasUnsavedInk()) return InkAnswer::MayGo;
    switch (prompts_.askToSave(messageOwner_, QStringLiteral("提示"), unsavedInkQuestion())) {
        case Prompts::SaveChoice::Save:
            return saveBoardFileAs([afterSave = std::move(afterSave)](bool written) {
                       if (written) afterSave();
                   })
                       ? InkAnswer::AfterSave
                       : InkAnswer::Stays;
        case Prompts::SaveChoice::DontSave:
            return InkAnswer::MayGo;
        case Prompts::SaveChoice::Cancel:
            break;
    }
    return InkAnswer::Stays;
}

// True means quit now. False means either that the user stays or that a save is running; in the
// second case quitAfterSave is called once the file is written.
bool BoardController::readyToQuit(std::function<void()> quitAfterSave) {
    // settled_ is set before keepForRecoveryNow: with nothing unsaved, the recovery writer removes
    // its copy instead of writing a new one.
    const auto quitting = [this] {
        settled_ = changes_;  // asked once: a second close on the way out does not ask again
        // A normal end: nothing is left to recover.
        keepForRecoveryNow();
    };
    switch (askAboutUnsavedInk([quitting, quitAfterSave = std::move(quitAfterSave)] {
        quitting();
        if (quitAfterSave) quitAfterSave();
    })) {
        case InkAnswer::MayGo:
            quitting();
            return true;
        case InkAnswer::AfterSave:
        case InkAnswer::Stays:
            break;
    }
    return false;
}

void BoardController::openBoardFile() {
    if (busy_) return;
    // Run at once, or handed to the save and run when that has ended; busy_ is down again by then,
    // so the load is not turned away.
    const auto open = [this] {
        const auto name = prompts_.openFile(messageOwner_, boardFileFilter(), boardFileExtension());
        if (name && !name->isEmpty()) loadBoardFile(*name);
    };
    // A load replaces every page: ink that no board file has is asked about first.
    if (askAboutUnsavedInk(open) == InkAnswer::MayGo) open();
}

void BoardController::loadBoardFile(const QString& path) {
    if (busy_) return;
    endStep();
    cancelGesture();
    // The file is read into a list of its own and replaces the pages only on success, so a failed
    // read leaves the board as it was.
    auto read = std::make_shared<PageList>();
    auto result = std::make_shared<BoardFileResult>();
    const auto load = [read, result, path](FileProgress& progress) {
        *result = kivo::LoadBoardFile(path, *read, &progress);
    };
    runFileJob(load, [this, read, result, path] {
        if (!result->ok()) {
            prompts_.message(messageOwner_, QStringLiteral("提示"), boardFileMessage(*result, path, false));
            return;
        }
        pages_.replaceAll(std::move(*read));
        boardFile_ = path;
        settled_ = changes_;
        // The steps hold pieces of the replaced pages and would paint them into the new ones; the
        // sizes recorded for those steps go with them.
        history_.clear();
        pageExtent_.clear();
        pageMoved();
    });
}

// Recovery.

void BoardController::keepForRecoverySoon() {
    // A running delay is not started over, or steady drawing would put the copy off without end.
    // The length is given each time because the retry in keepForRecovery leaves a shorter one in
    // the timer.
    if (recovery_ && !recoveryDelay_.isActive()) recoveryDelay_.start(kRecoveryDelayMs);
}

void BoardController::keepForRecovery() {
    if (!recovery_) return;
    // Never in the middle of a stroke or a file, nor while the last copy is still being
    // written (the request would hold the page's pixels shared, and the next stroke would copy
    // them): a moment later.
    if (penDown() || busy_ || !recovery_->idle()) {
        recoveryDelay_.start(kRecoveryDelayMs / 5);
        return;
    }
    askRecoveryWriter();
}

// Needs recovery_, which both callers check. It only makes the request; who needs the result must
// wait for it.
void BoardController::askRecoveryWriter() {
    // Kept while some ink is unsaved; otherwise there is nothing to recover.
    if (hasUnsavedInk())
        recovery_->keep(pages_.keptPages());
    else
        recovery_->remove();
}

// Does not look at a pen down or a running file job, unlike keepForRecovery. It lets a write under
// way finish, asks for the present state, and returns when that is done too.
void BoardController::keepForRecoveryNow() {
    if (!recovery_) return;
    recoveryDelay_.stop();
    recovery_->wait();
    askRecoveryWriter();
    recovery_->wait();
}

void BoardController::offerRecovery() {
    if (!recovery_ || !recovery_->folder().exists()) return;
    // Asked before the strip shows: owned by no window, the box stands at the screen's middle.
    if (!prompts_.askYesOrNo(nullptr, QStringLiteral("提示"), recoveryQuestion(), QStringLiteral("恢复"),
                             QStringLiteral("不恢复"))) {
        // Once refused, the copy is removed, so the next start does not ask about it again.
        recovery_->remove();
        return;
    }
    auto recovered = recovery_->folder().read();
    if (!recovered) {
        prompts_.message(nullptr, QStringLiteral("提示"), QStringLiteral("上次的板书已损坏，无法恢复。"));
        recovery_->remove();
        return;
    }
    // The recovered pages must count as changed before the delayed recovery work that pageMoved
    // starts; otherwise they would pass for saved and their copy would be removed.
    pages_.replaceAll(std::move(recovered->pages), recovered->shown);
    history_.clear();
    pageExtent_.clear();
    ++changes_;  // the pages are still in no board file
    pageMoved();
}

// The board window and the desktop.

bool BoardController::showBoard() { return view_ && view_->showBoard(); }

// Brings the board up if need be. The mode goes from Frozen to Drawing, then back and forth
// between PassThrough and Drawing; hideBoard returns it to Frozen.
void BoardController::liveCommand() {
    if (!view_) return;
    if (!boardShown() && !showBoard()) return;
    const LiveMode next = liveMode_ == LiveMode::Drawing ? LiveMode::PassThrough : LiveMode::Drawing;
    // The window is asked first and may refuse: liveMode_ then keeps its value and the user is
    // told.
    if (!view_->setLiveMode(next)) {
        tellUser(liveUnavailableText());
        return;
    }
    setLiveMode(next);
}

// Records and announces the mode but does not touch the window; callers set the view's mode before
// this.
void BoardController::setLiveMode(LiveMode mode) {
    if (liveMode_ == mode) return;
    liveMode_ = mode;
    model_.setLiveDesktop(mode != LiveMode::Frozen);
    emit liveModeChanged(mode);
}

void BoardController::hideBoard() {
    // The next board freezes the desktop again.
    if (liveMode_ != LiveMode::Frozen && view_) view_->setLiveMode(LiveMode::Frozen);
    setLiveMode(LiveMode::Frozen);
    model_.clearBackground();
    if (view_) view_->hideBoard();
}

// hideBoard alone is silent; this also announces that the board was left.
void BoardController::leaveBoard() {
    hideBoard();
    emit leftBoard();
}

void BoardController::tellUser(const QString& text) { prompts_.message(nullptr, promptCaption(), text); }

// This and the calls down to placeTextBox pass the work to the window. Without one they do
// nothing, and the text box reads as absent.
void BoardController::putOnClipboard(const QImage& picture) {
    if (view_) view_->putOnClipboard(picture);
}

void BoardController::showEraserBox(const QRect& box) {
    if (view_) view_->showEraserBox(box);
}

void BoardController::hideEraserBox() {
    if (view_) view_->hideEraserBox();
}

std::optional<BoardView::TextBox> BoardController::textBox() const {
    if (!view_) return std::nullopt;
    return view_->textBox();
}

bool BoardController::textBoxShown() const { return view_ && view_->textBoxShown(); }

void BoardController::hideTextBox() {
    if (view_) view_->hideTextBox();
}

void BoardController::placeTextBox(QPoint at) {
    if (view_) view_->placeTextBox(at);
}

// Without a window `then` still runs, at once, so work that hangs on it is not lost.
void BoardController::afterDesktopRepaint(std::function<void()> then) {
    if (view_)
        view_->afterDesktopRepaint(std::move(then));
    else
        then();
}

void BoardController::takeScreenSnapshot(SnapshotAlpha alpha) {
    // With the board up the screen is the board: its own picture, not a grab that depends on
    // which window the window system has stacked over it since (another program's, as the
    // toolbar hides and hands the keyboard on).
    if (boardShown()) {
        // In a live mode the desktop may have moved on since the last grab, so it is taken anew
        // before the board's picture is made.
        if (liveMode_ != LiveMode::Frozen) model_.takeSnapshot(platform_);
        model_.takeBoardPicture();
        return;
    }
    // The exchange is reached only after a failed grab and gives false only the first time, so the
    // user is told once for the controller's life.
    if (model_.takeSnapshot(platform_, alpha) || std::exchange(toldDesktopUnreadable_, true)) return;
    prompts_.message(messageOwner_, QStringLiteral("提示"), desktopUnreadableText());
}

// The picture belongs to the model, and a later snapshot may replace it: copy it to keep it.
const QImage& BoardController::takeScreenPicture() {
    takeScreenSnapshot();
    return model_.snapshot();
}

// Parts of `area` outside the background, or all of it when there is none, stay black.
QImage BoardController::desktopPicture(const QRect& area) const {
    QImage shot(area.size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter p(&shot);
    p.drawImage(QPoint(0, 0), model_.background(), area);
    p.end();
    return shot;
}

// The countdown.

void BoardController::countdownKey() {
    int& seconds = model_.state.CountdownSeconds;
    if (countdown_.isActive()) {
        // While the countdown runs, a press adds time, and the caption shows it at the next tick.
        // A press that would pass the largest int adds nothing.
        if (seconds <= std::numeric_limits<int>::max() - kCountdownStep) seconds += kCountdownStep;
    } else {
        seconds = kCountdownStep;
        emit captionChanged(countdownCaption(seconds));
        countdown_.start();
    }
    emit toolbarHeldOpen();
}

void BoardController::countdownTick() {
    int& seconds = model_.state.CountdownSeconds;
    --seconds;
    emit captionChanged(countdownCaption(seconds));
    // Asked for at 3, 2, 1 and 0 seconds. At 0 the block below stops the timer, puts the idle
    // caption back and withdraws the wish.
    if (seconds < 4) emit toolbarExpansionWanted(true);
    if (seconds < 1) {
        countdown_.stop();
        seconds = 0;
        emit captionChanged(idleCaption());
        platform_.playCountdownEndSound();
        emit toolbarExpansionWanted(false);
    }
}

// Touch and styluses.

Contacts& BoardController::contacts() {
    // Made on first use, so contacts_ may be null elsewhere and is tested in paintPage, endStep
    // and penDown.
    if (!contacts_) contacts_ = std::make_unique<Contacts>(*this);
    return *contacts_;
}

// Covers the mouse's gesture and the contacts alike; the idle timer and the recovery copy both
// hold back while it is true.
bool BoardController::penDown() const { return gesture_ || (contacts_ && contacts_->anyDown()); }

}  // namespace kivo

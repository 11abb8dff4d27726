#pragma once
// The board without its windows: the tools, the pen, the pages, undo and redo, the board files
// and the countdown. The toolbar calls it and listens to its signals; the board window shows
// its model and hands it the mouse and the keys; the tools see it as their ToolContext.
#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "board/BoardFile.h"
#include "board/FileWork.h"
#include "board/BoardModel.h"
#include "board/BoardView.h"
#include "board/Pages.h"
#include "board/Recovery.h"
#include "board/UndoHistory.h"
#include "core/Colors.h"
#include "core/WidthBox.h"
#include "tools/Tool.h"
#include "tools/ToolContext.h"
#include "tools/Tools.h"

namespace kivo {

class Contacts;
class Platform;
class Prompts;

// The board file dialog's filter and the extension a name typed without one gets.
inline QString boardFileFilter() { return QStringLiteral("白板文件(*.wbf)|*.wbf"); }
// 保存白板 also exports the lesson: one PDF, or a PNG picture per page.
inline QString saveDialogFilter() {
    return boardFileFilter() + QStringLiteral("|PDF 文档(*.pdf)|*.pdf|PNG 图片(*.png)|*.png");
}
inline QString boardFileExtension() { return QStringLiteral("wbf"); }
inline QString unsavedInkQuestion() { return QStringLiteral("白板上有未保存的内容，是否保存？"); }
inline QString replaceFileQuestion(const QString& name) {
    return QStringLiteral("%1 已经存在。\n要替换它吗？").arg(name);
}
inline QString recoveryQuestion() { return QStringLiteral("上次退出时白板上有未保存的内容。恢复上次未保存的板书？"); }
// How long after a change the pages are kept for recovery: a run of strokes is written once.
inline constexpr int kRecoveryDelayMs = 1000;
// Told the first time the desktop cannot be read (a Wayland desktop that lets no program read
// the screen): the board opens over a white page instead.
inline QString desktopUnreadableText() {
    return QStringLiteral(
        "无法读取当前桌面的画面，白板将在白色页面上打开。\n"
        "这个桌面不允许程序读取屏幕：在 Wayland 桌面上，请使用支持截屏协议的桌面 (如 sway)，"
        "或在登录时选择 X11 会话 (例如 “GNOME on Xorg”)。");
}

// Told when live mode is asked for where the desktop cannot show through the board.
inline QString liveUnavailableText() {
    return QStringLiteral(
        "实时模式需要桌面的窗口合成效果，但这个桌面没有运行合成管理器，白板仍冻结桌面。\n"
        "请打开桌面的窗口合成 (例如启动 picom 或 xcompmgr)，然后重新启动本程序。");
}

// Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z: undo and redo on the board, the text box's own while one types.
enum class HistoryKey { None, Undo, Redo };
HistoryKey historyKey(int qtKey, Qt::KeyboardModifiers modifiers);

class BoardController final : public QObject, public ToolContext {
    Q_OBJECT
public:
    BoardController(const QSize& screenSize, Platform& platform, Prompts& prompts,
                    std::size_t undoBudget = UndoHistory::kDefaultBudget);
    ~BoardController() override;

    // The window that shows the board; without one, commands that need it do nothing.
    void setView(BoardView* view) { view_ = view; }
    BoardView* view() const { return view_; }
    // The window that owns the program's messages.
    void setMessageOwner(QWidget* owner) { messageOwner_ = owner; }

    BoardModel& model() { return model_; }
    BoardState& state() { return model_.state; }
    BoardPages& pages() { return pages_; }
    const UndoHistory& history() const { return history_; }
    Prompts& prompts() { return prompts_; }

    // Tools.
    ToolId currentTool() const { return model_.state.CurrentTool; }
    void selectTool(ToolId id) override;
    // The board's mouse cursor.
    void setCursor(TCursor cursor) { emit cursorChanged(cursor); }
    // Empties the marks of every tool but `kept`: the overlay, an unfinished polygon with its
    // grid, the text box.
    void dropMarksExcept(ToolId kept);
    // The polygon button: starts a polygon, or finishes the one being drawn.
    void polygonCommand();
    // Finishes the polygon being drawn and goes back to the pencil; false when none is.
    bool finishPolygon();
    void toggleMagnifier();
    void toggleGrid();

    // The pen, as the toolbar's boxes hold it.
    void setPenWidthText(const QString& text) override;
    QString penWidthText() const { return penWidthText_; }
    void setPenColor(TColor color);
    TColor penColor() const { return penColor_; }
    // The pen width, or false (and the user told) when the box holds no whole number.
    bool readPenWidth(int& width) override;
    // Whether a stylus's pressure changes the pencil's width (off at first: uneven panels
    // make pressed ink look patchy).
    void setPressureWidth(bool on) {
        if (pressureWidth_ == on) return;
        pressureWidth_ = on;
        emit pressureWidthChanged(on);
    }
    bool pressureWidth() const { return pressureWidth_; }
    // The laser pointer's delay, as the box holds it while that tool is chosen (seconds).
    void setLaserDelayText(const QString& text);
    QString laserDelayText() const { return laserDelayText_; }
    int laserDelay() override;
    // The text tool's font and colour.
    void setTextFont(const QFont& font);
    void setTextStyle(const QFont& font, TColor color);
    QFont textFont() const { return textFont_; }
    TColor textColor() const { return textColor_; }

    // The mouse and keys on the board.
    void mousePressed(const MouseState& m);
    void mouseMoved(const MouseState& m);
    void mouseReleased(const MouseState& m);
    // True when the key was one of the board's.
    bool keyPressed(int qtKey, Qt::KeyboardModifiers modifiers);

    // Draws with the current tool between two points: for good onto the page, or as a preview.
    void drawShape(QPoint p1, QPoint p2, bool commit, int variant);
    void draw(Tool& tool, QPoint p1, QPoint p2, bool commit, int variant) override;
    void commitPolygon() override;
    void drawOnOverlay(Tool& tool, QPoint p1, QPoint p2) override;
    void startIdleTimer(Tool& tool, int ms) override;
    void stopIdleTimer() override;
    void fillWhite(const QRect& area) override;
    void continueAsLine(const MouseState& m) override;
    void markPolygonPoint(QPoint at) override;

    // Undo and redo on the page shown.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void clearPage();

    // Pages.
    void previousPage();
    void nextPage();
    void newPage();
    QString pageLabel() const { return pages_.label(); }

    // Board files. Each is read or written on a worker thread; meanwhile the windows paint and
    // answer, but strokes, undo, page, tool and file commands are refused, and busyChanged
    // tells the toolbar. Whatever the result, the user has been told of a failure.
    bool busy() const { return busy_; }
    // Each starts the job and returns whether it started; `done` runs with whether the file
    // was written.
    bool saveBoardFile(const QString& path, std::function<void(bool)> done = {});
    // The pages as a PDF document or a PNG series (by the name's extension); the board file's
    // state stays as it was.
    bool exportLesson(const QString& path, std::function<void(bool)> done = {});
    void loadBoardFile(const QString& path);
    // The save button: the file dialog, then the save. False when cancelled.
    bool saveBoardFileAs(std::function<void(bool)> done = {});
    // Blocks until the file under way is read or written and its result applied.
    void finishFileWork();

    // Ink that closing would lose: some page holds ink, and the pages have been drawn on,
    // cleared or taken back (undo, redo) since the last save or load, or since the start.
    // Leafing, new pages and the board's colour change nothing a board file keeps.
    bool hasUnsavedInk() const;
    // Before the program ends. With unsaved ink the user is asked: 不保存 is true (and lets
    // that ink go), 取消 is false, and 保存 is false too but starts the save button's command;
    // `quitAfterSave` runs once that file is written. Without unsaved ink, true at once.
    // Whenever the program may end, what was kept for recovery goes.
    bool readyToQuit(std::function<void()> quitAfterSave = {});
    // Recovery: while some ink is unsaved, the pages are kept in the state folder a moment
    // after each change, on a thread of their own; once nothing is unsaved (saved, loaded, let
    // go on the way out) the copy goes. At start a copy left by a run that did not end
    // normally is offered back.
    void offerRecovery();
    // Keeps the pages (or removes the copy) now and waits until it is on disk: for the way out.
    void keepForRecoveryNow();
    // The open button: with unsaved ink the same question first (保存 saves, then opens; 取消
    // opens nothing), then the file dialog, then the load.
    void openBoardFile();

    // Live mode: the 实时 button and F10. Over a frozen desktop the board turns see-through
    // over the live one; after that each press lets input pass to the desktop, or takes it back.
    // Leaving the board ends it.
    void liveCommand();
    LiveMode liveMode() const { return liveMode_; }
    // Fingers and styluses on the board.
    Contacts& contacts();
    // The board's idle timer ran out (its timer's handler).
    void idleTimerTimeout();
    QTimer* idleTimer() { return &idle_; }

    // The board window and the desktop.
    bool showBoard();
    // Hides the board without its frozen desktop.
    void hideBoard();
    // Back to the desktop: the board goes, the toolbar folds (leftBoard).
    void leaveBoard() override;
    void afterDesktopRepaint(std::function<void()> then);
    bool boardShown() const { return view_ && view_->boardShown(); }
    // Gives the keyboard back to the board when it is up, so that its keys work again.
    void takeKeyboard() {
        if (view_) view_->takeKeyboard();
    }
    void takeScreenSnapshot(SnapshotAlpha alpha = SnapshotAlpha::Opaque);
    // The one place the screen's picture is taken for a screenshot, the capture window or the
    // magnifier: the snapshot above, opaque. It stays the model's snapshot.
    const QImage& takeScreenPicture() override;
    const QImage& screenPicture() const override { return model_.snapshot(); }
    // Black beyond the frozen desktop, as an empty bitmap would be.
    QImage desktopPicture(const QRect& area) const override;
    // The board's page is made once it shows, before a hand can start a stroke.
    void preparePage() { model_.page(); }

    // The countdown the F9 hotkey starts or lengthens.
    void countdownKey();
    void countdownTick();
    QTimer* countdownTimer() { return &countdown_; }

signals:
    void toolChanged(ToolId tool);
    void cursorChanged(TCursor cursor);
    void undoAvailable(bool available);
    void pageLabelChanged(const QString& label);
    void busyChanged(bool busy);
    void progressBegan(int maximumKiB);
    void progressed(int positionKiB);
    void progressEnded();
    void penWidthTextChanged(const QString& text);
    void textStyleChanged(const QFont& font, TColor color);
    void captionChanged(const QString& caption);
    void toolbarExpansionWanted(bool expanded);
    void toolbarHeldOpen();
    void leftBoard();
    // The board's colour key: the toolbar's board command runs.
    void boardColorWanted();
    void liveModeChanged(LiveMode mode);
    void pressureWidthChanged(bool on);

private:
    // The rest of what the tools see.
    QPoint gestureStart() const override { return model_.state.StartPoint; }
    QPoint gestureLast() const override { return model_.state.LastPoint; }
    void clearOverlay() override { model_.clearOverlay(); }
    const QList<QPoint>& polygonPoints() const override { return model_.state.PolygonPoints; }
    void addPolygonPoint(QPoint at) override;
    void dropPolygonPoints() override;
    bool lineFromPencil() const override { return model_.state.CtrlLineMode; }
    void tellUser(const QString& text) override;
    void putOnClipboard(const QImage& picture) override;
    void showEraserBox(const QRect& box) override;
    void hideEraserBox() override;
    std::optional<BoardView::TextBox> textBox() const override;
    bool textBoxShown() const override;
    void hideTextBox() override;
    void placeTextBox(QPoint at) override;

    Tool& tool(ToolId id);
    // Runs `draw` on the page (clipped to the board) and publishes `area`, as one undo step
    // unless a gesture is under way.
    void paintPage(const QRect& area, const std::function<void(QPainter&)>& draw);
    void beginStep();
    void endStep();
    // A gesture under way ends where it is: its release, when it comes, finishes nothing.
    void cancelGesture();
    // With unsaved ink, asks whether to save it: it may go (no ink, or 不保存), it stays (取消,
    // the dialog cancelled), or it may go once the save started now is written: `afterSave`
    // runs then.
    enum class InkAnswer { MayGo, Stays, AfterSave };
    InkAnswer askAboutUnsavedInk(std::function<void()> afterSave);
    void endStep(const QImage& page);
    // The page shown, large enough for every step of its history.
    QImage& pageForStep();
    void pageMoved();
    void historyChanged();
    void holdFileCommands(bool hold);
    void keepForRecoverySoon();
    void setLiveMode(LiveMode mode);
    void keepForRecovery();
    void askRecoveryWriter();
    // Holds the commands, runs `job` on the file worker, and lets them go again before `ended`.
    void runFileJob(FileWork::Job job, std::function<void()> ended);

    Platform& platform_;
    Prompts& prompts_;
    BoardView* view_ = nullptr;
    QWidget* messageOwner_ = nullptr;
    BoardModel model_;
    BoardPages pages_;
    UndoHistory history_;
    ChangeRecorder recorder_;
    std::map<int, QSize> pageExtent_;  // per page: the largest page a step was recorded on
    std::array<std::unique_ptr<Tool>, kToolIdCount> tools_;  // indexed by ToolId
    Tool* gesture_ = nullptr;
    QString boardFile_;  // the board file last saved or opened: saving over it asks nothing
    QString penWidthText_;
    QString laserDelayText_ = QString::fromLatin1(kLaserDelayItems[kInitialLaserDelayIndex]);
    LiveMode liveMode_ = LiveMode::Frozen;
    bool pressureWidth_ = false;
    QTimer idle_;
    Tool* idleTool_ = nullptr;
    TColor penColor_ = clRed;
    QFont textFont_;
    TColor textColor_ = clRed;
    bool busy_ = false;
    bool toldDesktopUnreadable_ = false;  // once per run: the next boards open white unasked
    // Each change to the pages' ink counts; `settled_` is the count the board file (saved or
    // loaded) or the user's 不保存 stands for.
    std::uint64_t changes_ = 0;
    std::uint64_t settled_ = 0;
    QTimer countdown_;
    FileWork fileWork_;
    std::unique_ptr<RecoveryWriter> recovery_;  // none without a state folder
    QTimer recoveryDelay_;

    // Touch and styluses: Contacts swaps each contact's stroke in where the mouse's gesture is
    // kept (gesture_, the state's points, recorder_), so the tools draw it as they draw the mouse's.
    friend class Contacts;
    std::unique_ptr<Contacts> contacts_;  // made on the first touch
    int pressedWidth_ = 0;                // the pencil's width under a stylus's pressure; 0: the box's
    // Some pen, the mouse's or a contact, is down.
    bool penDown() const;
};

}  // namespace kivo

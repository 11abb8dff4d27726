#include "boardwindow/TForm_flash.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/Cursors.h"
#include "app/DevicePixels.h"
#include "app/KeyPreview.h"
#include "app/Monitors.h"
#include "app/PixelStyle.h"
#include "boardwindow/BoardCanvas.h"
#include "boardwindow/OutlineShape.h"
#include "core/AppInfo.h"
#include "core/Countdown.h"
#include "core/Prompts.h"

namespace kivo {

namespace {
constexpr const char* kBoardHotkey = "abchotKey";
constexpr const char* kCountdownHotkey = "abc2hotKey";
constexpr const char* kLiveHotkey = "livehotKey";
constexpr int kPreparePageDelayMs = 150;

QRect screenRect(const QScreen* screen) { return screen ? screen->geometry() : QRect(0, 0, 800, 600); }

// The text box's height follows its font, as a borderless edit control's does: the font's
// character height (宋体 has no leading beyond it) and a pixel above and below, 21 for the
// 19-pixel font it starts with. Its width stays.
class FontSizedEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) resize(width(), QFontInfo(font()).pixelSize() + 2);
        QLineEdit::changeEvent(event);
    }
};
}  // namespace

// Hands the board the presses of its global hotkeys, whichever program has the keyboard, and
// the platform the stacking news that keep the strips on top.
class HotkeyListener final : public QAbstractNativeEventFilter {
public:
    HotkeyListener(Platform& platform, TForm_flash& board) : platform_(platform), board_(board) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HotkeyListener() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        const std::string_view type(eventType.constData(), size_t(eventType.size()));
        if (platform_.stackingChanged(type, message)) return true;
        const auto key = platform_.hotkeyPressed(type, message);
        if (!key) return false;
        board_.WMHotKey(*key);
        return true;
    }

private:
    Platform& platform_;
    TForm_flash& board_;
};

TForm_flash::TForm_flash(Platform& platform, Prompts& prompts, BoardController& controller, QWidget* companion)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      platform_(platform),
      prompts_(prompts),
      controller_(controller),
      companion_(companion) {
    FormCreate();
}

TForm_flash::~TForm_flash() {
    FormDestroy();
    controller_.setView(nullptr);
}

void TForm_flash::FormCreate() {
    // Live mode needs a window with an alpha channel, which only a new native window can get, and
    // before its window state is set:
    // where the desktop composes windows the board has one from the start, and shows opaque
    // pixels while it freezes the desktop.
    seeThrough_ = platform_.desktopComposesWindows();
    setAttribute(Qt::WA_TranslucentBackground, seeThrough_);
    setObjectName(QStringLiteral("Form_flash"));
    setWindowTitle(QStringLiteral("黑板"));
    setFont(windowFont(12));  // the progress bar's; the text box has its own
    setGeometry(screenRect(monitor()));
    // Full screen: a window manager keeps a maximized window out of the panels' areas, but
    // lets a full-screen one cover them. It stacks a full-screen window above the stay-on-top
    // ones, so the toolbar is kept above the board as its transient (see ShowBoard).
    setWindowState(Qt::WindowFullScreen);

    BoardModel& model = controller_.model();
    Image_temp = new BoardCanvas(model, this);
    Image_temp->setGeometry(rect());
    model.changed = [this](const QRect& r) { Image_temp->showChanged(r); };
    Image_temp->onPress = [this](const MouseState& m) { Image_tempMouseDown(m); };
    Image_temp->onMove = [this](const MouseState& m) { Image_tempMouseMove(m); };
    Image_temp->onRelease = [this](const MouseState& m) { Image_tempMouseUp(m); };
    Image_temp->onTouch = [this](const std::vector<Contact>& points, ulong ms) {
        controller_.contacts().setPalmWidth(Image_temp->palmWidth());
        controller_.contacts().touch(points, ms);
    };
    Image_temp->onTouchCancelled = [this](ulong ms) { controller_.contacts().touchCancelled(ms); };
    Image_temp->onStylus = [this](const Contact& c, ulong ms) { controller_.contacts().stylus(c, ms); };
    Image_temp->onPainted = [this] { preparePageSoon(); };

    Shape2 = new OutlineShape(this);
    Shape2->setGeometry(520, 312, 65, 65);
    Shape2->hide();

    Edit1 = new FontSizedEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(240, 152, 233, 21);
    Edit1->setFrame(false);
    QPalette pal = Edit1->palette();
    pal.setColor(QPalette::Base, toQColor(clInfoBk));
    Edit1->setPalette(pal);
    Edit1->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(240, 224, 150, 17);
    ProgressBar1->hide();

    LiveBadge = new QLabel(QStringLiteral("实时 · 点击穿透到桌面 · 按 F10 或“实时”按钮返回白板"), this);
    LiveBadge->setObjectName(QStringLiteral("LiveBadge"));
    LiveBadge->setAutoFillBackground(true);
    QPalette badge = LiveBadge->palette();
    badge.setColor(QPalette::Window, QColor(200, 0, 0));
    badge.setColor(QPalette::WindowText, Qt::white);
    LiveBadge->setPalette(badge);
    LiveBadge->setContentsMargins(6, 3, 6, 3);
    LiveBadge->hide();
    usePixelSizes(this);

    Timer1 = controller_.countdownTimer();
    RepaintTimer = new QTimer(this);
    RepaintTimer->setSingleShot(true);
    connect(RepaintTimer, &QTimer::timeout, this, &TForm_flash::DesktopRepainted);
    ForegroundTimer = new QTimer(this);
    ForegroundTimer->setInterval(250);
    connect(ForegroundTimer, &QTimer::timeout, this, &TForm_flash::stayAboveForeground);

    followController();
    QFont font = windowFont(19);  // 14 points on the 96-dpi page the text is drawn into
    font.setBold(true);
    controller_.setTextFont(font);
    model.state.DrawState = ToolId::None;

    const WindowId id = winId();
    platform_.setWindowClass(id, kBoardClassName);
    platform_.keepOffTaskbar(id);

    controller_.selectTool(ToolId::Pencil);

    new KeyPreview(
        this, [this](const QKeyEvent& k) { FormKeyDown(k.key(), k.modifiers()); }, nullptr);
    // A key another program holds is simply left out.
    platform_.registerHotkey(id, kBoardHotkey, GlobalKey::F2);
    platform_.registerHotkey(id, kCountdownHotkey, GlobalKey::F9);
    hotkeys_ = std::make_unique<HotkeyListener>(platform_, *this);

    // The companion rides above the board, also above a full-screen board.
    if (companion_) companion_->windowHandle()->setTransientParent(windowHandle());
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TForm_flash::screenRemoved);
}

void TForm_flash::followController() {
    controller_.setView(this);
    connect(&controller_, &BoardController::cursorChanged, this, [this](TCursor cursor) {
        if (cursor == crPencil) installPencilCursor();
        Image_temp->setCursor(cursorFor(cursor));
    });
    connect(&controller_, &BoardController::textStyleChanged, this, [this](const QFont& font, TColor color) {
        Edit1->setFont(font);
        QPalette p = Edit1->palette();
        p.setColor(QPalette::Text, toQColor(color));
        Edit1->setPalette(p);
    });
    connect(&controller_, &BoardController::progressBegan, this, [this](int maximumKiB) {
        ProgressBar1->setRange(0, maximumKiB);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    });
    connect(&controller_, &BoardController::progressed, ProgressBar1, &QProgressBar::setValue);
    connect(&controller_, &BoardController::progressEnded, ProgressBar1, &QWidget::hide);
}

void TForm_flash::FormDestroy() {
    hotkeys_.reset();
    // Never winId(): at the end the board may have no native window (its monitor went away),
    // and making one then reads a screen that is gone. The keys are released by name anyway.
    const WindowId id = internalWinId();
    platform_.releaseHotkey(id, kBoardHotkey);
    platform_.releaseHotkey(id, kCountdownHotkey);
    if (std::exchange(liveHotkeyHeld_, false)) platform_.releaseHotkey(id, kLiveHotkey);
}

void TForm_flash::WMHotKey(GlobalKey key) {
    if (inputHold_.held()) {
        heldHotkeys_.push_back(key);
        return;
    }
    if (key == GlobalKey::F2) {
        // Up on the monitor under the pointer.
        const ScreenPoint p = platform_.cursorPosition();
        ShowBoardOn(screenAtNative(QPoint(p.x, p.y)));
        return;
    }
    if (key == GlobalKey::F9) controller_.countdownKey();
    if (key == GlobalKey::F10) controller_.liveCommand();
}

void TForm_flash::FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
    // While one types, undo and redo are the text box's own; the F-keys and Esc stay the board's.
    if (textBoxShown() && Edit1->hasFocus() && historyKey(qtKey, modifiers) != HistoryKey::None) return;
    controller_.keyPressed(qtKey, modifiers);
}

bool TForm_flash::ForceForeground(WindowId window) { return platform_.forceForeground(window); }

QScreen* TForm_flash::monitor() const { return monitor_ ? monitor_.data() : QGuiApplication::primaryScreen(); }

void TForm_flash::followScreen() {
    QScreen* screen = monitor();
    placedOn_ = screen;
    // The model is in the monitor's device pixels; the window's geometry is Qt's logical one.
    const QRect area = deviceRect(screen);
    const QRect logical = screenRect(screen);
    BoardModel& model = controller_.model();
    if (!area.isEmpty() && area != model.screenArea()) model.setScreenArea(area);
    if (geometry() == logical && this->screen() == screen) return;
    Image_temp->setGeometry(QRect(QPoint(0, 0), logical.size()));
    if (screen) setScreen(screen);
    setGeometry(logical);
}

bool TForm_flash::ShowBoardOn(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Up already: on top again with the keyboard, wherever another window has put it since.
    if (isVisible() && placedOn_ == screen) return bringToFront();
    // A full-screen window is put on its monitor as it is shown: leave the old one first.
    if (isVisible()) hide();
    monitor_ = screen;
    return ShowBoard();
}

void TForm_flash::screenRemoved(QScreen* screen) {
    if (monitor_ == screen) monitor_ = nullptr;
    if (placedOn_ == screen && isVisible()) controller_.hideBoard();
}

bool TForm_flash::ShowBoard() {
    if (!isVisible()) rememberKeyboardOwner();
    followScreen();
    // Only the board's layers read it until something else asks: no pass to set its alpha.
    controller_.takeScreenSnapshot(SnapshotAlpha::AsGrabbed);
    BoardModel& model = controller_.model();
    model.setBackground(model.ScreenBitmap);
    // The page's pixels are made once the board shows, before a hand can start a stroke
    // (the stroke would make them itself, were it quicker), but after the board's first
    // picture: the screen-sized fill would hold it back.
    pageAfterPaint_ = true;
    showFullScreen();
    emit shownOn(monitor());
    return bringToFront();
}

bool TForm_flash::bringToFront() {
    raise();
    // There is no hidden application window here: the board itself takes the keyboard.
    const bool foreground = ForceForeground(winId());
    keepCompanionAbove();
    return foreground;
}

void TForm_flash::preparePageSoon() {
    if (!std::exchange(pageAfterPaint_, false)) return;
    QTimer::singleShot(kPreparePageDelayMs, this, [this] {
        if (isVisible()) controller_.preparePage();
    });
}

void TForm_flash::rememberKeyboardOwner() {
    // The program that had the keyboard (the slides, a terminal) gets it back when the board
    // goes, whichever way it goes; one of our own windows is no such program.
    const WindowId owner = platform_.foregroundWindow();
    if (!ours(owner)) keyboardOwner_ = owner;
}

bool TForm_flash::ours(WindowId window) {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (window != 0 && w->internalWinId() == window) return true;
    return false;
}

void TForm_flash::stayAboveForeground() {
    // A window manager lifts a focused full-screen window (the slides) above every band: only
    // a tie to it keeps the ink on top.
    const WindowId active = platform_.foregroundWindow();
    if (active == 0 || active == tiedTo_ || ours(active)) return;
    tiedTo_ = active;
    platform_.keepAbove(winId(), active);
    keepCompanionAbove();
}

void TForm_flash::hideBoard() {
    const bool wasVisible = isVisible();
    hide();
    // Without this the keyboard stays with the toolbar when the board is left from there.
    if (wasVisible && keyboardOwner_ != 0) platform_.forceForeground(std::exchange(keyboardOwner_, 0));
    // A right click sends the board away on its press. The window system ends the press's
    // grab as the board unmaps and gives the release to whatever lies below, so Qt, still
    // holding the board as the widget under a pressed button, hands it every later move,
    // the strip's touches included. Once the press is through, a release that has not come
    // is given to the board, as if it had.
    QTimer::singleShot(0, this, [board = QPointer<TForm_flash>(this)] {
        const Qt::MouseButtons held = QGuiApplication::mouseButtons();
        QWindow* window = board ? board->windowHandle() : nullptr;
        if (held == Qt::NoButton || !window || board->isVisible()) return;
        const QPointF global = QCursor::pos();
        const QPointF local = window->mapFromGlobal(global);
        Qt::MouseButtons left = held;
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (!held.testFlag(button)) continue;
            left &= ~button;
            QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, button, left,
                                QGuiApplication::keyboardModifiers());
            QCoreApplication::sendEvent(window, &release);
        }
    });
}

void TForm_flash::keepCompanionAbove() {
    // A window manager forgets the tie while the board is hidden: tie them again. (Raising the
    // companion here instead would make some managers, xfwm4, give it the board's keyboard.)
    if (companion_) platform_.keepAbove(companion_->winId(), winId());
}

void TForm_flash::takeKeyboard() {
    if (!isVisible()) return;
    ForceForeground(winId());
    keepCompanionAbove();
}

void TForm_flash::showEvent(QShowEvent* event) {
    // A window manager drops these states when the window is hidden: ask every time.
    platform_.keepOffTaskbar(winId());
    QWidget::showEvent(event);
}

void TForm_flash::afterDesktopRepaint(std::function<void()> then) {
    const int settle = platform_.repaintSettleMilliseconds();
    if (settle <= 0 || afterRepaint_) {
        then();
        return;
    }
    // No nested event loop: the command goes on from a timer, with input held back until then.
    afterRepaint_ = std::move(then);
    inputHold_.hold();
    RepaintTimer->start(settle);
}

void TForm_flash::DesktopRepainted() {
    RepaintTimer->stop();
    auto then = std::exchange(afterRepaint_, nullptr);
    inputHold_.release();
    if (then) then();
    const std::vector<GlobalKey> keys = std::exchange(heldHotkeys_, {});
    for (GlobalKey key : keys) WMHotKey(key);
}

BoardView::TextBox TForm_flash::textBox() const {
    // What the page gets looks like what the box shows: its place and its letters' size in
    // device pixels.
    const qreal ratio = Edit1->devicePixelRatioF();
    QFont font = Edit1->font();
    if (ratio != 1) {
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, qRound(font.pixelSize() * ratio)));
        else
            font.setPointSizeF(font.pointSizeF() * ratio);
    }
    return {Edit1->text(), toDevice(QPointF(Edit1->pos()), ratio), font};
}

bool TForm_flash::textBoxShown() const { return !Edit1->isHidden(); }

void TForm_flash::hideTextBox() {
    // A hidden box would keep the keyboard (nothing else on the board takes focus): the board's
    // keys, Ctrl+Z among them, must reach the board again.
    const bool hadFocus = Edit1->hasFocus();
    Edit1->hide();
    if (hadFocus || Edit1->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void TForm_flash::placeTextBox(QPoint at) {
    Edit1->clear();
    Edit1->move(toLogical(at, Edit1->devicePixelRatioF()));
    Edit1->show();
    Edit1->setFocus();
}

void TForm_flash::showEraserBox(const QRect& box) {
    Shape2->setDeviceBox(box);
    Shape2->show();
}

void TForm_flash::hideEraserBox() { Shape2->hide(); }

bool TForm_flash::setLiveMode(LiveMode mode) {
    if (mode != LiveMode::Frozen && !(seeThrough_ && platform_.desktopComposesWindows())) return false;
    const bool passThrough = mode == LiveMode::PassThrough;
    if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowTransparentForInput, passThrough);
    const WindowId id = winId();
    // A program clicked through the board comes forward: the ink must stay above it.
    platform_.setAboveOthers(id, passThrough);
    if (passThrough) {
        // The keyboard is the desktop's now: F10 comes back as a hotkey.
        liveHotkeyHeld_ = platform_.registerHotkey(id, kLiveHotkey, GlobalKey::F10);
        LiveBadge->adjustSize();
        LiveBadge->move(width() - LiveBadge->width() - 8, 8);
        LiveBadge->show();
        LiveBadge->raise();
        if (keyboardOwner_ != 0) platform_.forceForeground(keyboardOwner_);
        stayAboveForeground();
        ForegroundTimer->start();
    } else {
        ForegroundTimer->stop();
        if (std::exchange(tiedTo_, 0) != 0) platform_.keepAbove(id, 0);
        if (std::exchange(liveHotkeyHeld_, false)) platform_.releaseHotkey(id, kLiveHotkey);
        LiveBadge->hide();
        if (mode == LiveMode::Drawing && isVisible()) bringToFront();
    }
    return true;
}

void TForm_flash::putOnClipboard(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

}  // namespace kivo

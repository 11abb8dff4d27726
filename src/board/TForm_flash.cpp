#include "board/TForm_flash.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <limits>
#include <utility>

#include "app/KeyPreview.h"
#include "app/PixelStyle.h"
#include "board/BoardCanvas.h"
#include "board/BoardFile.h"
#include "board/OutlineShape.h"
#include "core/AppInfo.h"
#include "core/Countdown.h"
#include "core/Tools.h"
#include "prompts/Prompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo {

namespace {
constexpr const char* kBoardHotkey = "abchotKey";
constexpr const char* kCountdownHotkey = "abc2hotKey";
constexpr int kPreparePageDelayMs = 150;

// ProgressBar1 counts KiB; each step lets pending events run once.
class BarProgress final : public FileProgress {
public:
    explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
    void begin(int maximumKiB) override {
        bar_->setRange(0, maximumKiB);
        bar_->setValue(0);
        bar_->show();
    }
    void step(int positionKiB) override {
        bar_->setValue(positionKiB);
        QCoreApplication::processEvents();
    }
    void end() override { bar_->hide(); }

private:
    QProgressBar* bar_;
};

// The commands that must wait while a board file is written or read.
constexpr int kFileCommandButtons[] = {21, 24, 25, 26, 27};

QRect primaryScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

// The text box's height follows its font, as a borderless edit control's does: the font's
// line and a pixel above and below. Its width stays.
class FontSizedEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) resize(width(), QFontMetrics(font()).height() + 2);
        QLineEdit::changeEvent(event);
    }
};
}  // namespace

// Hands the board the presses of its global hotkeys, whichever program has the keyboard.
class HotkeyListener final : public QAbstractNativeEventFilter {
public:
    HotkeyListener(Platform& platform, TForm_flash& board) : platform_(platform), board_(board) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HotkeyListener() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        const auto key =
            platform_.hotkeyPressed(std::string_view(eventType.constData(), size_t(eventType.size())), message);
        if (!key) return false;
        board_.WMHotKey(*key);
        return true;
    }

private:
    Platform& platform_;
    TForm_flash& board_;
};

TForm_flash::TForm_flash(Platform& platform, Prompts& prompts, TForm_mupa& toolbar)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      platform_(platform),
      prompts_(prompts),
      toolbar_(toolbar),
      model_(primaryScreenRect().size()),
      renderer_(model_, *this, prompts),
      gestures_(model_, renderer_, *this, prompts),
      pages_(model_) {
    toolbar_.setBoard(this);
    FormCreate();
    // The toolbar rides above the board, also above a full-screen board.
    toolbar_.windowHandle()->setTransientParent(windowHandle());
}

TForm_flash::~TForm_flash() {
    FormDestroy();
    toolbar_.setBoard(nullptr);
}

void TForm_flash::FormCreate() {
    setObjectName(QStringLiteral("Form_flash"));
    setWindowTitle(QStringLiteral("黑板"));
    setFont(windowFont(12));  // the progress bar's; the text box has its own
    setGeometry(primaryScreenRect());
    // Full screen: a window manager keeps a maximized window out of the panels' areas, but
    // lets a full-screen one cover them. It stacks a full-screen window above the stay-on-top
    // ones, so the toolbar is kept above the board as its transient (see ShowBoard).
    setWindowState(Qt::WindowFullScreen);

    Image_temp = new BoardCanvas(model_, this);
    Image_temp->setGeometry(QRect(QPoint(0, 0), model_.size()));
    model_.changed = [this](const QRect& r) { Image_temp->update(r); };
    Image_temp->onPress = [this](const MouseState& m) { Image_tempMouseDown(m); };
    Image_temp->onMove = [this](const MouseState& m) { Image_tempMouseMove(m); };
    Image_temp->onRelease = [this](const MouseState& m) { Image_tempMouseUp(m); };

    Shape2 = new OutlineShape(this);
    Shape2->setGeometry(520, 312, 65, 65);
    Shape2->hide();

    Edit1 = new FontSizedEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(240, 152, 233, 21);
    Edit1->setFrame(false);
    QFont font = windowFont(19);  // 14 points on the 96-dpi page the text is drawn into
    font.setBold(true);
    Edit1->setFont(font);
    QPalette pal = Edit1->palette();
    pal.setColor(QPalette::Base, toQColor(clInfoBk));
    pal.setColor(QPalette::Text, Qt::red);
    Edit1->setPalette(pal);
    Edit1->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(240, 224, 150, 17);
    ProgressBar1->hide();
    usePixelSizes(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    RepaintTimer = new QTimer(this);
    RepaintTimer->setSingleShot(true);
    connect(RepaintTimer, &QTimer::timeout, this, &TForm_flash::DesktopRepainted);

    model_.state.DrawState = -1;
    model_.state.CurrentTool.clear();

    const WindowId id = winId();
    platform_.setWindowClass(id, kBoardClassName);
    platform_.keepOffTaskbar(id);

    model_.state.CurrentTool = toolName(kPencil);
    toolbar_.PressToolButton(1);
    toolbar_.SetBoardCursor(crPencil);

    connect(Timer1, &QTimer::timeout, this, &TForm_flash::Timer1Timer);
    new KeyPreview(this, [this](const QKeyEvent& k) { FormKeyDown(k.key()); }, nullptr);
    // A key another program holds is simply left out.
    platform_.registerHotkey(id, kBoardHotkey, GlobalKey::F2);
    platform_.registerHotkey(id, kCountdownHotkey, GlobalKey::F9);
    hotkeys_ = std::make_unique<HotkeyListener>(platform_, *this);

    // A projector plugged in, a resolution switched: the strip goes to the new middle at once;
    // the board takes the new size when it next comes up.
    const auto watchScreen = [this](QScreen* screen) {
        if (screen)
            connect(screen, &QScreen::geometryChanged, this,
                    [this] { toolbar_.SetToolbarExpanded(toolbar_.isExpanded()); });
    };
    watchScreen(QGuiApplication::primaryScreen());
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        toolbar_.SetToolbarExpanded(toolbar_.isExpanded());
    });
}

void TForm_flash::FormDestroy() {
    hotkeys_.reset();
    const WindowId id = winId();
    platform_.releaseHotkey(id, kBoardHotkey);
    platform_.releaseHotkey(id, kCountdownHotkey);
}

void TForm_flash::WMHotKey(GlobalKey key) {
    if (inputHold_.held()) {
        heldHotkeys_.push_back(key);
        return;
    }
    if (key == GlobalKey::F2) {
        if (!isVisible()) ShowBoard();
        return;
    }
    if (key != GlobalKey::F9) return;
    int& seconds = model_.state.CountdownSeconds;
    if (Timer1->isActive()) {
        if (seconds <= std::numeric_limits<int>::max() - kCountdownStep) seconds += kCountdownStep;
    } else {
        seconds = kCountdownStep;
        toolbar_.setWindowTitle(countdownCaption(seconds));
        Timer1->start();
    }
    toolbar_.Timer1->stop();
    toolbar_.Timer1->setInterval(3000);
    toolbar_.SetToolbarExpanded(true);
}

void TForm_flash::Timer1Timer() {
    int& seconds = model_.state.CountdownSeconds;
    --seconds;
    toolbar_.setWindowTitle(countdownCaption(seconds));
    if (seconds < 4) toolbar_.SetToolbarExpanded(true);
    if (seconds < 1) {
        Timer1->stop();
        seconds = 0;
        toolbar_.setWindowTitle(idleCaption());
        platform_.playCountdownEndSound();
        toolbar_.SetToolbarExpanded(false);
    }
}

void TForm_flash::FormKeyDown(int qtKey) {
    if (const int button = boardShortcutButton(qtKey)) clickToolButton(button);
}

void TForm_flash::ClearPage() { model_.ClearPage(); }

void TForm_flash::pageMoved() {
    if (ToolButton* undo = toolbar_.button(22)) undo->setEnabled(false);
    toolbar_.Label_page->setText(pages_.label());
}

void TForm_flash::PreviousPage() {
    if (!fileBusy_ && pages_.PreviousPage()) pageMoved();
}

void TForm_flash::NextPage() {
    if (!fileBusy_ && pages_.NextPage()) pageMoved();
}

void TForm_flash::NewPage() {
    if (fileBusy_) return;
    pages_.NewPage();
    pageMoved();
}

void TForm_flash::holdFileCommands(bool hold) {
    fileBusy_ = hold;
    for (int number : kFileCommandButtons)
        if (ToolButton* b = toolbar_.button(number)) b->setEnabled(!hold);
}

void TForm_flash::SaveBoardFile(const QString& path) {
    if (fileBusy_) return;
    holdFileCommands(true);
    BarProgress bar(ProgressBar1);
    const PageList pages = pages_.pageList();  // shares the packed pages; nothing can change them under us
    const BoardFileResult result = kivo::SaveBoardFile(path, pages, &bar);
    holdFileCommands(false);
    if (!result.ok()) prompts_.message(&toolbar_, QStringLiteral("提示"), boardFileMessage(result, path, true));
}

void TForm_flash::LoadBoardFile(const QString& path) {
    if (fileBusy_) return;
    holdFileCommands(true);
    BarProgress bar(ProgressBar1);
    PageList read;
    const BoardFileResult result = kivo::LoadBoardFile(path, read, &bar);
    holdFileCommands(false);
    if (!result.ok()) {
        prompts_.message(&toolbar_, QStringLiteral("提示"), boardFileMessage(result, path, false));
        return;
    }
    pages_.replaceAll(std::move(read));
    pageMoved();
}

void TForm_flash::DrawGrid() { model_.DrawGrid(); }

void TForm_flash::TakeScreenSnapshot() {
    QImage shot = grabDesktop(platform_, model_.size(), std::move(model_.ScreenBitmap));
    if (shot.isNull()) {
        // An unreadable desktop still leaves a screen-sized snapshot, as a new bitmap would be.
        shot = QImage(model_.size(), QImage::Format_RGB32);
        shot.fill(Qt::black);
    }
    model_.ScreenBitmap = std::move(shot);
}

bool TForm_flash::ForceForeground(WindowId window) { return platform_.forceForeground(window); }

void TForm_flash::followScreen() {
    const QRect screen = primaryScreenRect();
    if (screen.size() == model_.size()) return;
    model_.resize(screen.size());
    Image_temp->setGeometry(QRect(QPoint(0, 0), screen.size()));
    setGeometry(screen);
}

bool TForm_flash::ShowBoard() {
    followScreen();
    TakeScreenSnapshot();
    model_.setBackground(model_.ScreenBitmap);
    showFullScreen();
    raise();
    // There is no hidden application window here: the board itself takes the keyboard.
    const bool foreground = ForceForeground(winId());
    keepToolbarAbove();
    // The page's pixels are made once the board shows, before a hand can start a stroke
    // (the stroke would make them itself, were it quicker).
    QTimer::singleShot(kPreparePageDelayMs, this, [this] {
        if (isVisible()) model_.page();
    });
    return foreground;
}

void TForm_flash::keepToolbarAbove() {
    // A window manager forgets the tie while the board is hidden: tie them again.
    platform_.keepAbove(toolbar_.winId(), winId());
    // Without a window manager nothing but the order of raising keeps the toolbar above.
    toolbar_.raise();
}

void TForm_flash::takeKeyboard() {
    if (!isVisible()) return;
    ForceForeground(winId());
    keepToolbarAbove();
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

void TForm_flash::dropPolygon() {
    model_.setGridVisible(false);
    model_.state.PolygonCount = 0;
    model_.state.PolygonPoints.clear();
    model_.clearOverlay();
}

QString TForm_flash::penWidthText() const { return toolbar_.ComboBox1->currentText(); }

void TForm_flash::setPenWidthText(const QString& text) { toolbar_.ComboBox1->setEditText(text); }

TColor TForm_flash::penColor() const { return toolbar_.selectedColor(); }

void TForm_flash::enableUndo() { toolbar_.button(22)->setEnabled(true); }

DrawingInputs::TextBox TForm_flash::textBox() const { return {Edit1->text(), Edit1->pos(), Edit1->font()}; }

void TForm_flash::clickToolButton(int number) {
    if (ToolButton* b = toolbar_.button(number)) b->click();
}

bool TForm_flash::textBoxShown() const { return !Edit1->isHidden(); }

void TForm_flash::hideTextBox() { Edit1->hide(); }

void TForm_flash::placeTextBox(QPoint at) {
    Edit1->clear();
    Edit1->move(at);
    Edit1->show();
    Edit1->setFocus();
}

void TForm_flash::showEraserBox(const QRect& box) {
    Shape2->setGeometry(box);
    Shape2->show();
}

void TForm_flash::hideEraserBox() { Shape2->hide(); }

void TForm_flash::putOnClipboard(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

void TForm_flash::setOverlayCursor(const QCursor& cursor) { Image_temp->setCursor(cursor); }

}  // namespace kivo

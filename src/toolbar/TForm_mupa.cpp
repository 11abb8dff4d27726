#include "toolbar/TForm_mupa.h"

#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <span>

#include "app/DevicePixels.h"
#include "app/KeyPreview.h"
#include "app/Monitors.h"
#include "app/PixelStyle.h"
#include "board/BoardController.h"
#include "core/AppInfo.h"
#include "core/ToolbarGeometry.h"
#include "core/WidthBox.h"
#include "platform/Platform.h"
#include "core/Prompts.h"
#include "toolbar/CaptionBar.h"
#include "toolbar/MonitorStrip.h"
#include "toolbar/Resources.h"
#include "toolbar/ToolbarButtons.h"

namespace kivo {

namespace {

constexpr int kButtonWidth = 31;
constexpr int kButtonHeight = 30;
constexpr int kLabelHeight = 16;
constexpr int kBoxRowHeight = 26;  // the width and colour boxes, between two rows of buttons

QIcon swatch(TColor color) {
    QPixmap p(14, 14);
    p.fill(toQColor(color));
    QPainter painter(&p);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(p);
}

void fillBox(QComboBox* box, std::span<const char* const> items) {
    box->clear();
    for (const char* item : items) box->addItem(QString::fromLatin1(item));
}

}  // namespace

TForm_mupa::TForm_mupa(Platform& platform, Prompts& prompts, BoardController& controller, const QString& executablePath)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Screenshots(executablePath),
      platform_(platform),
      prompts_(prompts),
      controller_(controller) {
    initResources();
    if (platform_.windowManagerOverridesPlacement()) setWindowFlag(Qt::BypassWindowManagerHint);
    setObjectName(QStringLiteral("Form_mupa"));
    setWindowTitle(QStringLiteral("电子白板"));
    setFont(windowFont(16));
    // The board holds the keyboard while the toolbar is up: hints must show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clWindow));
    setPalette(pal);
    buildControls();
    followController();
    new KeyPreview(
        this, [this](const QKeyEvent& k) { FormKeyDown(k.key(), k.modifiers()); },
        [this](const QKeyEvent&) { FormKeyUp(); });

    // Creation steps.
    const WindowId id = winId();
    platform_.setWindowClass(id, kToolbarClassName);
    platform_.keepOffTaskbar(id);
    SetToolbarExpanded(false);
    WriteDpiCompatEntry(executablePath);
    BoardColor = clWhite;
    CtrlDown = false;

    homeStrip_ = std::make_unique<MonitorStrip>(platform_, homeScreen(), "TToolbarStrip");
    connect(homeStrip_.get(), &MonitorStrip::touched, this, &TForm_mupa::touchStrip);

    followScreens();
}

void TForm_mupa::followScreens() {
    // A projector plugged in, a resolution switched: the strips go to the new middles at once.
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] {
            placeStrips();
            SetToolbarExpanded(expanded_);
        });
    };
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        placeStrips();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TForm_mupa::screenRemoved);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        placeStrips();
        SetToolbarExpanded(expanded_);
    });
}

void TForm_mupa::screenRemoved(QScreen* screen) {
    // The screen is still listed while it goes: leave it out now, and look again once it is gone.
    const bool wasHome = screen == homeScreen();
    if (home_ == screen) home_ = nullptr;
    placeStrips(screen);
    QTimer::singleShot(0, this, [this, wasHome] {
        placeStrips();
        SetToolbarExpanded(wasHome ? false : expanded_);
    });
}

QScreen* TForm_mupa::homeScreen() const { return home_ ? home_.data() : QGuiApplication::primaryScreen(); }

void TForm_mupa::setHome(QScreen* screen) {
    if (!screen || (home_ == screen)) return;
    home_ = screen;
    placeStrips();
    SetToolbarExpanded(expanded_);
}

void TForm_mupa::placeStrips(QScreen* gone) {
    QList<QScreen*> bare;  // monitors still without a strip
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != gone && screen != homeScreen()) bare.append(screen);
    for (const auto& strip : strips_) bare.removeOne(strip->monitor());
    // A strip whose monitor no longer wants one moves to one that does, else goes. It may be the
    // strip just touched, still in its own event handler: it is never deleted on the spot.
    for (auto& strip : strips_) {
        if (strip->monitor() && strip->monitor() != gone && strip->monitor() != homeScreen()) continue;
        if (!bare.isEmpty()) {
            strip->setMonitor(bare.takeFirst());
        } else {
            strip->hide();
            strip.release()->deleteLater();
        }
    }
    std::erase(strips_, nullptr);
    for (QScreen* screen : bare) {
        auto strip = std::make_unique<MonitorStrip>(platform_, screen);
        connect(strip.get(), &MonitorStrip::touched, this, &TForm_mupa::touchStrip);
        strips_.push_back(std::move(strip));
    }
    for (const auto& strip : strips_) {
        strip->place();
        // The strips stand whenever the toolbar has been shown; they stay while it hides for a
        // screenshot, which is of the toolbar's monitor only.
        if (isVisible() || strip->isVisible()) strip->show();
    }
    placeHomeStrip();
}

void TForm_mupa::placeHomeStrip() {
    if (!homeStrip_) return;
    homeStrip_->setMonitor(homeScreen());
    const bool shown = isVisible() && !expanded_;
    homeStrip_->setVisible(shown);
    // The window the keyboard went back to has come forward since, over the strip under Wine.
    if (shown) platform_.keepOnTop(homeStrip_->winId());
}

void TForm_mupa::followController() {
    BoardController* c = &controller_;
    connect(c, &BoardController::toolChanged, this, [this](ToolId tool) {
        showToolPressed(buttonOfTool(tool));
        fitWidthBoxTo(tool);
    });
    connect(c, &BoardController::liveModeChanged, this,
            [this](LiveMode mode) { button(kLiveButton)->setChecked(mode != LiveMode::Frozen); });
    connect(c, &BoardController::undoAvailable, this,
            [this](bool available) { button(kUndoButton)->setEnabled(available); });
    connect(c, &BoardController::pageLabelChanged, Label_page, &QLabel::setText);
    connect(c, &BoardController::busyChanged, this, [this](bool busy) {
        for (int number : kFileCommandButtons) button(number)->setEnabled(!busy);
    });
    connect(c, &BoardController::penWidthTextChanged, this, [this](const QString& text) {
        if (boxHoldsDelay_)
            widthText_ = text;
        else if (ComboBox1->currentText() != text)
            ComboBox1->setEditText(text);
    });
    connect(c, &BoardController::captionChanged, this, &QWidget::setWindowTitle);
    connect(c, &BoardController::toolbarExpansionWanted, this, [this](bool expanded) {
        if (expanded) comeOutOverTheDesktop();
        SetToolbarExpanded(expanded);
    });
    connect(c, &BoardController::toolbarHeldOpen, this, [this] {
        Timer1->stop();
        Timer1->setInterval(3000);
        comeOutOverTheDesktop();
        SetToolbarExpanded(true);
    });
    connect(c, &BoardController::leftBoard, this, &TForm_mupa::onLeftBoard);
    connect(c, &BoardController::boardColorWanted, this, &TForm_mupa::ToolButton16Click);
    // The pen as the boxes hold it goes to the board at every change.
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm_mupa::widthBoxEdited);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm_mupa::widthBoxEdited);
    controller_.setPenWidthText(ComboBox1->currentText());
    controller_.setPenColor(selectedColor());
    fitWidthBoxTo(controller_.currentTool());
}

TForm_mupa::~TForm_mupa() {
    // As the board's: no native window is made on the way out.
    if (platform_.windowManagerOverridesPlacement()) platform_.releaseOnTop(internalWinId());
}

void TForm_mupa::buildControls() {
    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAutoFillBackground(true);
    QPalette red = Shape1->palette();
    red.setColor(QPalette::Window, Qt::red);
    Shape1->setPalette(red);
    Shape1->setMouseTracking(true);                  // any movement, whatever buttons are held
    Shape1->setAttribute(Qt::WA_AcceptTouchEvents);  // a touch panel has no hover
    Shape1->installEventFilter(this);

    Label_page = new QLabel(QStringLiteral("1/1"), this);
    Label_page->setObjectName(QStringLiteral("Label_page"));
    Label_page->setAlignment(Qt::AlignCenter);

    caption_ = new CaptionBar(this);
    connect(caption_, &CaptionBar::closeRequested, this, &QWidget::close);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->resize(121, 343);
    ToolBar1->installEventFilter(this);  // its double click opens the capture window
    int index = 0;
    for (const auto& b : kToolbarButtons) {
        auto* button = new ToolButton(ToolBar1);
        const QString name = QStringLiteral("ToolButton%1").arg(b.number);
        button->setObjectName(name);
        button->setText(name);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(glyphIcon(b.glyph));
        button->setIconSize(QSize(24, 24));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(b.enabledAtStart);
        if (b.onClick)
            connect(button, &QToolButton::clicked, this, [this, run = b.onClick] {
                (this->*run)();
                keyboardBackToBoard();
            });
        const int row = index / 3;
        const int top = 2 + row * kButtonHeight + (row >= kRowsAboveBoxes ? kBoxRowHeight : 0);
        button->setGeometry((index % 3) * kButtonWidth, top, kButtonWidth, kButtonHeight);
        buttons_[b.number] = button;
        ++index;
    }
    const int lastRowTop = 2 + kRowsAboveBoxes * kButtonHeight;

    ComboBox1 = new QComboBox(ToolBar1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(10);
    ComboBox1->setAttribute(Qt::WA_InputMethodEnabled, false);
    ComboBox1->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    fillBox(ComboBox1, kWidthItems);
    ComboBox1->setCurrentIndex(kInitialWidthIndex);
    ComboBox1->setToolTip(QStringLiteral("笔宽"));
    ComboBox1->setGeometry(0, lastRowTop, 41, 24);
    // Typed keys reach the box itself, which hands them to its line edit past any filter
    // there; keys sent to the line edit directly must be filtered as well.
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);

    ColorBox1 = new QComboBox(ToolBar1);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setMaxVisibleItems(10);
    for (const auto& c : kStandardColors) {
        ColorBox1->addItem(swatch(c.value), QString(), QVariant::fromValue(c.value));
        ColorBox1->setItemData(ColorBox1->count() - 1, QString::fromUtf8(c.name), Qt::ToolTipRole);
    }
    ColorBox1->setCurrentIndex(9);  // red
    connect(ColorBox1, &QComboBox::currentIndexChanged, this, &TForm_mupa::ColorBox1Change);
    connect(ColorBox1, &QComboBox::activated, this, &TForm_mupa::keyboardBackToBoard);
    ColorBox1->setIconSize(QSize(14, 14));
    ColorBox1->setGeometry(43, lastRowTop + 1, 40, 22);

    usePixelSizes(this);
    fitListToItems(ComboBox1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm_mupa::Timer1Timer);
}

void TForm_mupa::layoutControls() {
    // The page label belongs to the tool window; the strip is red all over.
    Label_page->setVisible(expanded_);
    if (expanded_) {
        Label_page->setGeometry(0, height() - kLabelHeight, width(), kLabelHeight);
        caption_->setGeometry(0, 0, width(), CaptionBar::kHeight);
        ToolBar1->move(2, CaptionBar::kHeight);
    }
    Shape1->setGeometry(0, 0, width(), expanded_ ? height() - kLabelHeight : height());
}

void TForm_mupa::resizeEvent(QResizeEvent*) { layoutControls(); }

void TForm_mupa::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange && caption_) caption_->update();
    QWidget::changeEvent(event);
}

void TForm_mupa::closeEvent(QCloseEvent* event) {
    // The toolbar is the main window: closing it ends the program, once the user has had the
    // choice to save unsaved ink.
    // After a save the user chose, the toolbar closes again once the file is written.
    if (!controller_.readyToQuit([this] { close(); })) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

ToolButton* TForm_mupa::button(int number) const {
    auto it = buttons_.find(number);
    return it == buttons_.end() ? nullptr : it->second;
}

TColor TForm_mupa::selectedColor() const { return ColorBox1->currentData().value<TColor>(); }

void TForm_mupa::setTimerInterval(int ms) {
    // Only a different interval restarts the period.
    if (Timer1->interval() != ms) Timer1->setInterval(ms);
}

void TForm_mupa::SetToolbarExpanded(bool expanded) {
    QScreen* home = homeScreen();
    const QRect screen = home ? home->geometry() : QRect();
    if (home && this->screen() != home) setScreen(home);
    expanded_ = expanded;
    if (expanded) {
        caption_->show();
        setGeometry(expandedToolbarRect(screen));
        Shape1->hide();
        ToolBar1->show();
        if (!Timer1->isActive()) Timer1->start();
    } else {
        Timer1->stop();
        // A list dropped down from the boxes folds away with them.
        ComboBox1->hidePopup();
        ColorBox1->hidePopup();
        caption_->hide();
        pointerAtFold_ = QCursor::pos();
        setGeometry(collapsedToolbarRect(screen));
        ToolBar1->hide();
        Shape1->show();
        keyboardBackToBoard();
    }
    layoutControls();
    placeHomeStrip();
}

void TForm_mupa::comeOutOverTheDesktop() {
    // With the board up the toolbar rides above it already. Otherwise it comes out over the
    // program that has the keyboard, a full-screen slide show included, which a window
    // manager stacks above every window of the ordinary layers.
    if (controller_.boardShown()) return;
    const WindowId active = platform_.foregroundWindow();
    if (active == 0 || active == winId()) return;
    // The tie alone restacks it: raising it too would make some managers (xfwm4) hand it the
    // keyboard that the slides need.
    platform_.keepAbove(winId(), active);
}

void TForm_mupa::keyboardBackToBoard() {
    // The toolbar took the keyboard with the click; the board's keys work only on the board.
    // While input passes through to the desktop the keyboard is the desktop's.
    if (controller_.liveMode() == LiveMode::PassThrough) return;
    if (controller_.boardShown() && isActiveWindow()) controller_.takeKeyboard();
}

void TForm_mupa::showEvent(QShowEvent* event) {
    // A window manager drops these states when the window is hidden: ask every time.
    platform_.keepOffTaskbar(winId());
    QWidget::showEvent(event);
    // Standing by itself, the toolbar keeps above the board as the strips do: the pointer goes
    // to the topmost window, and the compositor raises the board as it hands it the keyboard.
    if (platform_.windowManagerOverridesPlacement()) platform_.keepOnTop(winId());
    placeStrips();
}

void TForm_mupa::hideEvent(QHideEvent* event) {
    if (platform_.windowManagerOverridesPlacement()) platform_.releaseOnTop(winId());
    QWidget::hideEvent(event);
    placeHomeStrip();
}

void TForm_mupa::Shape1MouseMove() { touchStrip(homeScreen()); }

void TForm_mupa::touchStrip(QScreen* screen) {
    // The board comes up there, or moves there from another monitor, and takes the toolbar along.
    emit boardWanted(screen);
    SetToolbarExpanded(true);
}

void TForm_mupa::Timer1Timer() {
    setTimerInterval(500);
    const QRect bounds = frameGeometry();
    const ScreenPoint p = platform_.cursorPosition();
    if (!insideHoverArea(bounds, desktopToLogical(QPoint(p.x, p.y)))) {
        Timer1->stop();
        SetToolbarExpanded(false);
    }
}

void TForm_mupa::PressToolButton(int number) {
    showToolPressed(number);
    controller_.dropMarksExcept(toolOfButton(number));
}

void TForm_mupa::showToolPressed(int number) {
    const QString name = QStringLiteral("ToolButton%1").arg(number);
    for (const auto& b : kToolbarButtons) {
        if (b.number == kLiveButton) continue;  // pressed for the board's mode, not a tool
        ToolButton* tb = buttons_.at(b.number);
        tb->setChecked(tb->objectName() == name);
    }
}

void TForm_mupa::fitWidthBoxTo(ToolId tool) {
    const bool delay = tool == ToolId::Laser;
    if (delay == boxHoldsDelay_) return;
    // Refilling the box changes its text: none of that is an edit, and a delay must never
    // reach the pen width.
    const QSignalBlocker quiet(ComboBox1);
    if (delay) {
        widthIndex_ = ComboBox1->currentIndex();
        widthText_ = ComboBox1->currentText();
    }
    boxHoldsDelay_ = delay;
    const QString text = delay ? controller_.laserDelayText() : widthText_;
    if (delay)
        fillBox(ComboBox1, kLaserDelayItems);
    else
        fillBox(ComboBox1, kWidthItems);
    ComboBox1->setCurrentIndex(delay ? ComboBox1->findText(text) : widthIndex_);
    ComboBox1->setEditText(text);
    ComboBox1->setToolTip(delay ? QStringLiteral("激光笔停留秒数") : QStringLiteral("笔宽"));
    fitListToItems(ComboBox1);
}

void TForm_mupa::widthBoxEdited(const QString& text) {
    if (boxHoldsDelay_)
        controller_.setLaserDelayText(text);
    else
        controller_.setPenWidthText(text);
}

bool TForm_mupa::widthBoxAccepts(const QKeyEvent& key) const {
    if (!boxHoldsDelay_) return widthBoxAcceptsKey(key.key(), key.text());
    // One decimal point in what stays once the typed character replaces the selection.
    const QLineEdit* edit = ComboBox1->lineEdit();
    QString kept = edit->text();
    if (edit->hasSelectedText()) kept.remove(edit->selectionStart(), edit->selectedText().size());
    return laserBoxAcceptsKey(key.key(), key.text(), kept);
}

void TForm_mupa::SetBoardCursor(TCursor cursor) { controller_.setCursor(cursor); }

void TForm_mupa::WriteDpiCompatEntry(const QString& path) {
    // Windows names the program by its path with backslashes.
    if (!platform_.writeDpiCompatEntry(QDir::toNativeSeparators(path).toStdString()))
        prompts_.applicationError(QStringLiteral("Failed to set data for '%1'").arg(path));
}

void TForm_mupa::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    Qt::KeyboardModifiers shift = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A modifier key's own press counts as held, whatever the event reports.
    if (key == Qt::Key_Control) shift |= Qt::ControlModifier;
    if (key == Qt::Key_Shift) shift |= Qt::ShiftModifier;
    if (key == Qt::Key_Alt) shift |= Qt::AltModifier;
    if (key == Qt::Key_R && shift == Qt::ControlModifier) setWindowTitle(makerWebAddress());
    if (shift == Qt::ControlModifier) CtrlDown = true;
}

void TForm_mupa::FormKeyUp() { CtrlDown = false; }

bool TForm_mupa::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            // The pointer arriving on the strip is a touch as much as a move within it, unless
            // the strip came under a pointer that has not moved since (see MonitorStrip::enterEvent).
            if (watched == Shape1 && static_cast<QEnterEvent*>(event)->globalPosition().toPoint() != pointerAtFold_)
                Shape1MouseMove();
            break;
        case QEvent::MouseMove:
            if (watched == Shape1) Shape1MouseMove();
            break;
        case QEvent::TouchBegin:
            // Taken here rather than left to the mouse Qt may or may not make of it.
            if (watched == Shape1) {
                event->accept();
                Shape1MouseMove();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) &&
                !widthBoxAccepts(*static_cast<QKeyEvent*>(event)))
                return true;  // discarded
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == ToolBar1) {
                ToolBar1DblClick();
                return true;
            }
            // The line edit gets the clicks on the box's text, the box those on its arrow; taken
            // here, neither hands the click on to the other for a second toggle.
            if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) &&
                static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
                ComboBox1CtrlDblClick();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kivo

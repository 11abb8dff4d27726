#include "capturewindow/TCatchScreenShowForm.h"

#include <QDir>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

#include "app/DevicePixels.h"
#include "app/KeyPreview.h"
#include "app/PixelStyle.h"
#include "capture/ImageSaving.h"
#include "core/AppInfo.h"
#include "imaging/PictureFile.h"
#include "platform/Platform.h"
#include "core/Prompts.h"

namespace kivo {

TCatchScreenShowForm* CatchScreenShowForm = nullptr;

namespace {

// Where opened and pasted pictures are drawn, below the panel: 50 at scale 1, in logical pixels
// like the panel, so the picture keeps clear of it at every scale.
constexpr int kSourceOrigin = 50;

QString openFilter() {
    return QStringLiteral(
        "图片格式|*.png;*.jpg;*.gif;*.bmp;*.tif;*.emf;*.wmf;*.ico|*.png|*.png|*.jpg|*.jpg|*.gif|*.gif|*.bmp|*.bmp|"
        "*.tif|*.tif|*.emf|*.emf|*.wmf|*.wmf|*.ico|*.ico");
}

QRect screenRect(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1, 1);
}

// The picture layer's size: the screen's in device pixels.
QSize pictureSize(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? deviceRect(screen).size() : QSize(1, 1);
}

}  // namespace

// Both layers: the picture, and above it the red frame around CaptureRect. The frame layer is
// white but for the frame, and white is see-through, so only the frame is painted over the
// picture. Mouse presses on it move the frame. The picture layer and the frame are in device
// pixels, one picture pixel on one screen pixel whatever the desktop's scale, so a frame's
// typed size is the capture's size in pixels; the frame's line is as thick as the scale makes
// two pixels.
class CaptureCanvas final : public QWidget {
public:
    CaptureCanvas(TCatchScreenShowForm& form) : QWidget(&form), form_(form) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const qreal ratio = devicePixelRatioF();
        p.scale(1 / ratio, 1 / ratio);
        const QRect area = toDevice(event->rect(), ratio);
        p.fillRect(area, toQColor(clBtnFace));
        p.drawImage(area.topLeft(), form_.Image_bg, area);
        const int t = qRound(2 * ratio);
        const CaptureRectangle& c = form_.state_.CaptureRect;
        const CaptureRectangle o = ratio == 1 ? frameOutline(c)
                                              : CaptureRectangle{c.left - t, c.top - t, c.right + t, c.bottom + t};
        const QColor red(255, 0, 0);
        // Two pixels wide, all of it outside CaptureRect.
        p.fillRect(QRect(o.left, o.top, o.right - o.left, t), red);
        p.fillRect(QRect(o.left, o.bottom - t, o.right - o.left, t), red);
        p.fillRect(QRect(o.left, o.top, t, o.bottom - o.top), red);
        p.fillRect(QRect(o.right - t, o.top, t, o.bottom - o.top), red);
    }
    void mousePressEvent(QMouseEvent* e) override {
        form_.Image1MouseDown(toDevice(e->position(), devicePixelRatioF()));
    }
    void mouseMoveEvent(QMouseEvent* e) override { form_.Image1MouseMove(toDevice(e->position(), devicePixelRatioF())); }
    void mouseReleaseEvent(QMouseEvent*) override { form_.Image1MouseUp(); }

private:
    TCatchScreenShowForm& form_;
};

// Steps the number in its edit by one within its range, as the arrows beside a number box do.
class UpDown final : public QWidget {
public:
    UpDown(QWidget* parent, QLineEdit& buddy, int low, int high)
        : QWidget(parent), buddy_(buddy), low_(low), high_(high) {
        setFocusPolicy(Qt::TabFocus);
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoRepeat(true);
        }
        up->setGeometry(0, 0, 16, 11);
        down->setGeometry(0, 11, 16, 11);
        connect(up, &QToolButton::clicked, this, [this] { step(1); });
        connect(down, &QToolButton::clicked, this, [this] { step(-1); });
    }
    void step(int by) {
        bool ok = false;
        int position = buddy_.text().trimmed().toInt(&ok);
        if (!ok) position = low_;
        position = std::clamp(position + by, low_, high_);
        buddy_.setText(QString::number(position));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Up)
            step(1);
        else if (e->key() == Qt::Key_Down)
            step(-1);
        else
            QWidget::keyPressEvent(e);
    }

private:
    QLineEdit& buddy_;
    int low_, high_;
};

TCatchScreenShowForm::TCatchScreenShowForm(Prompts& prompts, const ScreenshotNamer& names, const QImage& screenBitmap,
                                           Platform* platform, QScreen* screen)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint),
      prompts_(prompts),
      names_(names),
      platform_(platform),
      screen_(screen ? screen : QGuiApplication::primaryScreen()),
      ScreenBitmap(screenBitmap),
      state_(captureState()) {
    setObjectName(QStringLiteral("CatchScreenShowForm"));
    setWindowTitle(QStringLiteral("区域抓图窗口"));
    setFont(windowFont(14));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clBtnFace));
    setPalette(pal);
    setAutoFillBackground(true);
    buildControls();
    // Laid out in pixels: the desktop's font scaling must not change what fits in the panel.
    usePixelSizes(this);
    fitListToItems(ComboBox1);
    new KeyPreview(
        this, [this](const QKeyEvent& k) { FormKeyDown(k.key(), k.modifiers()); }, nullptr);
    FormCreate();
    CatchScreenShowForm = this;
}

TCatchScreenShowForm::~TCatchScreenShowForm() {
    cancelDecoding();
    if (CatchScreenShowForm == this) CatchScreenShowForm = nullptr;
}

void TCatchScreenShowForm::buildControls() {
    const QSize screen = screenRect(screen_).size();
    Image1 = new CaptureCanvas(*this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, screen.width(), screen.height());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 2, 897, 34);
    Panel1->setAutoFillBackground(true);

    int x = 6;
    auto place = [&x](QWidget* w, int width, int height) {
        w->setGeometry(x, (34 - height) / 2, width, height);
        x += width + 5;
    };
    auto label = [&](const char* name, const QString& text, const QString& hint = {}) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setToolTip(hint);
        place(l, l->fontMetrics().horizontalAdvance(text) + 2, 22);
        return l;
    };
    auto edit = [&](const char* name, const QString& text, int width, const QString& hint = {}) {
        auto* e = new QLineEdit(text, Panel1);
        e->setObjectName(QString::fromLatin1(name));
        e->setToolTip(hint);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
        place(e, width, 22);
        return e;
    };
    auto button = [&](const char* name, const QString& text, int width, const QString& hint,
                      void (TCatchScreenShowForm::*click)()) {
        auto* b = new QPushButton(text, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);  // Enter in an edit is no click
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        place(b, width, 25);
        return b;
    };

    Label2 = label("Label2", QStringLiteral("截取大小："), QStringLiteral("双击此文字将载入之前的全屏截图"));
    Label2->installEventFilter(this);
    Label7 = label("Label7", QStringLiteral("宽"));
    Edit_w = edit("Edit_w", QStringLiteral("400"), 49);
    Label3 = label("Label3", QStringLiteral("高"));
    Edit_h = edit("Edit_h", QStringLiteral("300"), 49);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const ImageFormat& format : ImageFormatTable) ComboBox1->addItem(QString::fromLatin1(format.extension));
    ComboBox1->setCurrentIndex(0);
    place(ComboBox1, 66, 22);
    Button1 = button("Button1", QStringLiteral("截取"), 51, QStringLiteral("鼠标按住下方红色截取框可移动截取框"),
                     &TCatchScreenShowForm::Button1Click);
    Button3 = button("Button3", QStringLiteral("打开..."), 65, QStringLiteral("打开一张图后可换背景色..."),
                     &TCatchScreenShowForm::Button3Click);
    Button6 = button("Button6", QStringLiteral("粘贴"), 51, QString(), &TCatchScreenShowForm::Button6Click);
    Label1 = new QLabel(QStringLiteral(" "), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("按“=”或“-”键可放大或缩小打开的图片"));
    place(Label1, 44, 22);
    Button4 = button("Button4", QStringLiteral("换背景色"), 75, QStringLiteral("原图是纯色背景才有效果"),
                     &TCatchScreenShowForm::Button4Click);
    Button5 = button("Button5", QStringLiteral("换背景图"), 75,
                     QStringLiteral("按m、n、w、s、a、d键可放大、缩小、向上、向下、向左、向右移动背景图片"),
                     &TCatchScreenShowForm::Button5Click);
    Label4 = label("Label4", QStringLiteral("容差："));
    Edit_rs =
        edit("Edit_rs", QStringLiteral("200"), 39, QStringLiteral("背景色与人物的颜色对比越反差越小，容差设置要越高"));
    x -= 5;                                          // the up-down sits right against its edit
    UpDown1 = new UpDown(Panel1, *Edit_rs, 0, 300);  // position 200, range 0 to 300
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    place(UpDown1, 16, 22);
    Button2 = button("Button2", QStringLiteral("关闭"), 51, QString(), &TCatchScreenShowForm::Button2Click);

    // Below the panel, over the canvas, while a chosen picture is decoded.
    Label5 = new QLabel(QStringLiteral("正在打开图片，按 Esc 键取消"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAutoFillBackground(true);
    Label5->setGeometry(6, 40, Label5->fontMetrics().horizontalAdvance(Label5->text()) + 8, 22);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 0);  // no reader tells how far it is: a busy bar
    ProgressBar1->setGeometry(Label5->geometry().right() + 6, 42, 150, 17);
    Label5->hide();
    ProgressBar1->hide();

    connect(Edit_w, &QLineEdit::textChanged, this, &TCatchScreenShowForm::Edit_wChange);
    connect(Edit_h, &QLineEdit::textChanged, this, &TCatchScreenShowForm::Edit_wChange);
    connect(Edit_rs, &QLineEdit::textChanged, this, &TCatchScreenShowForm::Edit_rsChange);

    // The keyboard's way through the panel.
    const QList<QWidget*> order{Edit_w,  Edit_h,  Button1, Button2, ComboBox1, Button3,
                                Button4, Button5, Edit_rs, UpDown1, Button6};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label7}) l->setFocusPolicy(Qt::NoFocus);
    Image1->setFocusPolicy(Qt::NoFocus);
    Panel1->raise();
}

void TCatchScreenShowForm::FormCreate() {
    const QSize picture = pictureSize(screen_);
    state_.CaptureRect = centredCaptureRect(picture, Edit_w->text().toInt(), Edit_h->text().toInt());
    if (screen_) setScreen(screen_);
    setGeometry(screenRect(screen_));
    // Full screen, not maximized: a window manager keeps a maximized window out of the panels'
    // areas, and the layers and the frame are in screen coordinates.
    setWindowState(Qt::WindowFullScreen);
    Image_bg = QImage(picture, QImage::Format_RGB32);
    Image_bg.fill(toQColor(clBtnFace));
    DrawCaptureFrame();
    state_.ReplaceColor.reset();
    state_.BackgroundFile.clear();
    PastedBitmap = QImage();
    Edit_w->setFocus();
}

std::optional<int> TCatchScreenShowForm::numberIn(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok) return value;
    prompts_.applicationError(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()));
    return std::nullopt;
}

void TCatchScreenShowForm::DrawCaptureFrame() { Image1->update(); }

void TCatchScreenShowForm::Image1MouseDown(QPoint at) {
    if (!state_.CaptureRect.contains(at.x(), at.y())) return;
    state_.FrameDragging = true;
    state_.DragPoint = at;
}

void TCatchScreenShowForm::Image1MouseMove(QPoint at) {
    if (!state_.FrameDragging) return;
    const auto w = numberIn(Edit_w);
    const auto h = w ? numberIn(Edit_h) : std::nullopt;
    if (!w || !h) {
        state_.FrameDragging = false;  // the error box took the mouse: the button's release is lost
        return;
    }
    dragFrame(state_, at, *w, *h, toDevice(Image1->rect(), Image1->devicePixelRatioF()).size());
    DrawCaptureFrame();
}

void TCatchScreenShowForm::Image1MouseUp() { state_.FrameDragging = false; }

void TCatchScreenShowForm::FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (qtKey == Qt::Key_Escape) cancelDecoding();
    moveFrameByArrow(state_.CaptureRect, qtKey);
    DrawCaptureFrame();
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // The "=" and "-" keys of the main keyboard, shifted or not.
    if (!keypad && (qtKey == Qt::Key_Equal || qtKey == Qt::Key_Plus)) {
        state_.ImageScale = zoomIn(state_.ImageScale);
        Label1->setText(zoomLabel(state_.ImageScale));
        RenderSource();
    } else if (!keypad && (qtKey == Qt::Key_Minus || qtKey == Qt::Key_Underscore)) {
        state_.ImageScale = zoomOut(state_.ImageScale);
        Label1->setText(zoomLabel(state_.ImageScale));
        RenderSource();
    }
    // M, N, A, D, W and S move and zoom a chosen background picture.
    if (state_.BackgroundFile.isEmpty()) return;
    capture::BackgroundPlacement placement{state_.BackgroundScale, state_.BackgroundOffsetX, state_.BackgroundOffsetY};
    if (!capture::applyPlacementKey(qtKey, placement)) return;  // Qt's letter keys are the virtual keys
    state_.BackgroundScale = placement.scale;
    state_.BackgroundOffsetX = placement.offsetX;
    state_.BackgroundOffsetY = placement.offsetY;
    if (const auto tolerance = numberIn(Edit_rs)) composeBackground(*tolerance);
}

void TCatchScreenShowForm::showEvent(QShowEvent* event) {
    // A window manager drops these states when the window is hidden: ask every time.
    if (platform_) platform_->keepOffTaskbar(winId());
    QDialog::showEvent(event);
}

void TCatchScreenShowForm::keyPressEvent(QKeyEvent* event) {
    // No key closes the window or clicks a button for the dialog: only "关闭" closes it.
    event->accept();
}

bool TCatchScreenShowForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick) {
        Label2DblClick();
        return true;
    }
    const bool numberBox = watched == Edit_w || watched == Edit_h || watched == Edit_rs;
    if (numberBox && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const bool typed = !k->text().isEmpty() && k->key() != Qt::Key_Delete && k->key() != Qt::Key_Tab &&
                           k->key() != Qt::Key_Backtab;
        if (typed && !numberBoxAccepts(k->text().front())) return true;  // dropped
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit_w) Edit_wExit();
        if (watched == Edit_h) Edit_hExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TCatchScreenShowForm::Edit_wExit() {
    if (Edit_w->text().trimmed().isEmpty()) Edit_w->setText(QStringLiteral("400"));
}

void TCatchScreenShowForm::Edit_hExit() {
    if (Edit_h->text().trimmed().isEmpty()) Edit_h->setText(QStringLiteral("300"));
}

void TCatchScreenShowForm::Edit_wChange() {
    if (Edit_w->text().trimmed().isEmpty() || Edit_h->text().trimmed().isEmpty()) return;
    const auto w = numberIn(Edit_w);
    if (!w) return;
    const auto h = numberIn(Edit_h);
    if (!h) return;
    resizeFrame(state_.CaptureRect, *w, *h);
    DrawCaptureFrame();
    if (OpenDialog1FileName.trimmed().isEmpty()) return;
    // A picture that has no size gives no zoom to fit; the keys' zoom stays.
    const auto fit = fitZoom(*w, *h, state_.SourceWidth, state_.SourceHeight);
    if (!fit) return;
    state_.ImageScale = *fit;
    Label1->setText(zoomLabel(state_.ImageScale));
    RenderSource();
}

QPoint TCatchScreenShowForm::sourceOrigin() const {
    const int at = qRound(kSourceOrigin * devicePixelRatioF());
    return {at, at};
}

void TCatchScreenShowForm::drawScaled(const QImage& picture) {
    QPainter p(&Image_bg);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = state_.ImageScale;
    const QPoint at = sourceOrigin();
    p.drawImage(QRectF(at.x(), at.y(), picture.width() * scale, picture.height() * scale), picture,
                QRectF(0, 0, picture.width(), picture.height()));
}

void TCatchScreenShowForm::RenderSource() {
    if (state_.SourceFromFile) {
        if (OpenDialog1FileName.isEmpty()) return;
        Image_bg.fill(toQColor(clBtnFace));
        state_.SourceWidth = openedPicture_.width();
        state_.SourceHeight = openedPicture_.height();
        drawScaled(openedPicture_);
        Image1->update();
        const auto tolerance = numberIn(Edit_rs);
        if (!tolerance) return;
        composer_.ComposeBackground(Image_bg, state_, OpenDialog1FileName, state_.BackgroundFile, state_.ReplaceColor,
                                    *tolerance, sourceOrigin());
    } else {
        state_.SourceWidth = PastedBitmap.width();
        state_.SourceHeight = PastedBitmap.height();
        drawScaled(PastedBitmap);  // over what the layer shows: nothing is cleared
    }
    Image1->update();
}

std::optional<QImage> TCatchScreenShowForm::decodeChosen(const QString& file) {
    std::optional<DecodedPicture> decoded;
    QEventLoop wait;
    if (decodeWait_ || !decoder_.start(file, [&decoded, &wait](DecodedPicture picture) {
            decoded = std::move(picture);
            wait.quit();
        }))
        return std::nullopt;
    Label5->show();
    ProgressBar1->show();
    Label5->raise();
    ProgressBar1->raise();
    decodeWait_ = &wait;
    const QPointer<TCatchScreenShowForm> self(this);
    // Until the picture comes, or Esc, closing the window or the program's end ends the wait;
    // the window answers meanwhile, but "打开..." and "换背景图" do nothing until it ends.
    wait.exec();
    if (!self) return std::nullopt;
    decodeWait_ = nullptr;
    decoder_.cancel();  // when the wait ended otherwise, whatever the decode gives is dropped
    Label5->hide();
    ProgressBar1->hide();
    if (!decoded) return std::nullopt;
    if (decoded->ok()) return std::move(decoded->image);
    prompts_.message(this, promptCaption(), pictureFaultText(*decoded, file));
    return std::nullopt;
}

void TCatchScreenShowForm::cancelDecoding() {
    if (!decodeWait_) return;
    decoder_.cancel();
    decodeWait_->quit();
}

void TCatchScreenShowForm::done(int result) {
    cancelDecoding();
    QDialog::done(result);
}

void TCatchScreenShowForm::Button3Click() {
    if (decodeWait_) return;
    const auto file = prompts_.openFile(this, openFilter());
    if (!file) return;
    const auto picture = decodeChosen(*file);
    if (!picture) return;
    OpenDialog1FileName = *file;
    // See-through parts show the window's face, as when it is drawn over the cleared layer.
    openedPicture_ = flattenOver(*picture, toQColor(clBtnFace));
    composer_.setSourcePicture(openedPicture_.size());
    state_.SourceFromFile = true;
    state_.ImageScale = 1.0f;
    RenderSource();
    Label1->setText(QStringLiteral(" "));
}

void TCatchScreenShowForm::Button6Click() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QImage pasted;
    if (mime && mime->hasImage()) pasted = qvariant_cast<QImage>(mime->imageData());
    if (pasted.isNull()) {
        prompts_.message(this, applicationTitle(), QStringLiteral("剪贴板中没有图片!"));
        return;
    }
    // The same face under see-through parts as an opened file has.
    PastedBitmap = flattenOver(pasted, toQColor(clBtnFace));
    state_.SourceFromFile = false;
    RenderSource();
}

void TCatchScreenShowForm::Label2DblClick() {
    if (ScreenBitmap.isNull()) return;
    if (ScreenBitmap.size() == Image_bg.size()) {
        Image_bg = ScreenBitmap.convertToFormat(QImage::Format_RGB32);
    } else {
        Image_bg.fill(toQColor(clBtnFace));
        QPainter(&Image_bg).drawImage(0, 0, ScreenBitmap);
    }
    Image1->update();
}

void TCatchScreenShowForm::Button1Click() {
    const CaptureRectangle r = state_.CaptureRect;
    // A picture that cannot be made is said so; the clipboard keeps what it held.
    switch (captureSizeProblem(r)) {
        case CaptureSizeProblem::Empty:
            prompts_.message(this, promptCaption(), QStringLiteral("无法截图：截取框的宽或高为0，没有可截取的内容。"));
            return;
        case CaptureSizeProblem::TooLarge:
            prompts_.message(this, promptCaption(),
                             QStringLiteral("无法截图：截取框太大，宽和高最大为%1像素。").arg(kMaxCaptureSide));
            return;
        case CaptureSizeProblem::None:
            break;
    }
    const QRect area(r.left, r.top, r.width(), r.height());
    QImage shot(area.size(), QImage::Format_RGB888);
    if (shot.isNull()) {
        prompts_.message(this, promptCaption(), QStringLiteral("无法截图：内存不足。"));
        return;
    }
    // What the window shows there, its panel included, in device pixels; outside the window
    // stays black.
    shot.fill(Qt::black);
    const qreal ratio = devicePixelRatioF();
    const QRect inside = area.intersected(toDevice(rect(), ratio));
    if (!inside.isEmpty()) {
        const QRect logical = coveringLogical(inside, ratio);
        QPixmap shown = grab(logical);
        shown.setDevicePixelRatio(1);
        QPainter p(&shot);
        p.drawPixmap(inside.topLeft() - area.topLeft(), shown,
                     inside.translated(-toDevice(QPointF(logical.topLeft()), ratio)));
    }
    QGuiApplication::clipboard()->setImage(shot);

    // The box is a drop-down list: a line is always selected.
    const int line = ComboBox1->currentIndex();
    const bool icon = line == 4;
    const QString saved = names_.save(ComboBox1->currentText(),
                                      [&](const QString& path) { return writeCapture(shot, path, std::size_t(line)); });
    if (icon) {
        const auto w = numberIn(Edit_w);
        const auto h = w ? numberIn(Edit_h) : std::nullopt;
        if (!w || !h) return;
        if (iconSizeQuestionable(Edit_w->text(), Edit_h->text(), *w, *h))
            prompts_.message(
                this, promptCaption(),
                QStringLiteral("图标文件长和宽要相等，分辨率一般小于等于128*128。如128*128 72*72 64*64 32*32 16*16！"));
    }
    prompts_.message(this, promptCaption(),
                     saved.isEmpty()
                         ? QStringLiteral("截图已复制到剪切板中")
                         : QStringLiteral("截图已复制到剪切板中，并保存到") + QDir::toNativeSeparators(saved));
}

void TCatchScreenShowForm::Button2Click() { done(QDialog::Accepted); }

bool TCatchScreenShowForm::askForSourceFirst(const QString& text) {
    if (!OpenDialog1FileName.trimmed().isEmpty()) return false;
    prompts_.message(this, promptCaption(), text);
    Button3->setFocus();
    return true;
}

void TCatchScreenShowForm::composeBackground(int tolerance) {
    composer_.ComposeBackground(Image_bg, state_, OpenDialog1FileName, state_.BackgroundFile, state_.ReplaceColor,
                                tolerance, sourceOrigin());
    Image1->update();
}

// The buttons compose with 200, whatever the tolerance edit shows.
void TCatchScreenShowForm::Button4Click() {
    if (askForSourceFirst(QStringLiteral("请先打开一张要更换背景色的源图片。"))) return;
    const auto chosen = prompts_.chooseColor(state_.ReplaceColor.value_or(clBlack));
    if (!chosen) return;
    state_.BackgroundFile.clear();
    state_.ReplaceColor = *chosen;
    composeBackground(200);
}

void TCatchScreenShowForm::Button5Click() {
    if (decodeWait_) return;
    if (askForSourceFirst(QStringLiteral("请先打开一张要更换背景图的源图片。"))) return;
    const auto file = prompts_.openFile(this, openFilter());
    if (!file || file->trimmed().isEmpty()) return;
    const auto picture = decodeChosen(*file);
    if (!picture) return;
    if (capture::backgroundTooSmall(picture->size(), openedPicture_.size())) {
        prompts_.message(this, promptCaption(), QStringLiteral("背景图片像素不能小于要更换的原图"));
        return;
    }
    composer_.setBackgroundPicture(*picture);
    state_.BackgroundScale = 1.0f;
    state_.BackgroundOffsetX = 0;
    state_.BackgroundOffsetY = 0;
    state_.BackgroundFile = *file;
    composeBackground(200);
}

void TCatchScreenShowForm::Edit_rsChange() {
    if (Edit_rs->text().trimmed().isEmpty()) return;
    if (const auto tolerance = numberIn(Edit_rs)) composeBackground(*tolerance);
}

}  // namespace kivo

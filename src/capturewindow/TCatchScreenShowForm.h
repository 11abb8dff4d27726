#pragma once
// The capture window: a modal full-screen window that cuts a frame of typed-in size out of the
// desktop snapshot or an opened or pasted picture and saves it. The state and the arithmetic
// live in CaptureState; this class wires the controls to them.
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "capture/BackgroundComposer.h"
#include "capture/CaptureState.h"
#include "imaging/PictureDecoder.h"

class QEventLoop;

namespace kivo {

class Platform;
class Prompts;
class ScreenshotNamer;

class TCatchScreenShowForm final : public QDialog {
    Q_OBJECT
public:
    // `screenBitmap` is the desktop snapshot taken when the window was asked for. `platform`
    // keeps the window off the taskbar; without one the window manager is not asked. The
    // window covers `screen`, the primary when none is given.
    TCatchScreenShowForm(Prompts& prompts, const ScreenshotNamer& names, const QImage& screenBitmap,
                         Platform* platform = nullptr, QScreen* screen = nullptr);
    ~TCatchScreenShowForm() override;

    // Handlers, by the controls' names.
    void Button1Click();  // "截取"
    void Button2Click();  // "关闭"
    void Button3Click();  // "打开..."
    void Button4Click();  // "换背景色"
    void Button5Click();  // "换背景图"
    void Button6Click();  // "粘贴"
    void Label2DblClick();
    void Image1MouseDown(QPoint at);
    void Image1MouseMove(QPoint at);
    void Image1MouseUp();
    void FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers);
    void Edit_wChange();
    void Edit_wExit();
    void Edit_hExit();
    void Edit_rsChange();  // the tolerance: every change recomposes

    void DrawCaptureFrame();
    void RenderSource();

    // The picture layer Image_bg, the screen's size.
    const QImage& pictureLayer() const { return Image_bg; }
    // The opened source file's name ("" while none is open), as the open dialog keeps it.
    const QString& openedFile() const { return OpenDialog1FileName; }

    // Controls, by their designer names.
    QWidget* Panel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit_w = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit_h = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button6 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit_rs = nullptr;
    QWidget* UpDown1 = nullptr;  // steps Edit_rs
    QPushButton* Button2 = nullptr;
    QWidget* Image1 = nullptr;             // shows both layers and takes the mouse
    QLabel* Label5 = nullptr;              // says a picture is being opened, and how to stop it
    QProgressBar* ProgressBar1 = nullptr;  // busy while it is

    // Closing the window drops a picture being opened.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CaptureCanvas;
    void FormCreate();
    void buildControls();
    // The whole number in an edit; an invalid one is reported and gives nothing.
    std::optional<int> numberIn(const QLineEdit* edit);
    // Draws `picture` at (50, 50) scaled by ImageScale over the picture layer.
    void drawScaled(const QImage& picture);
    // Where the picture layer holds the opened or pasted picture, in device pixels.
    QPoint sourceOrigin() const;
    // True, after telling the user and moving the focus to "打开...", when no source file is open.
    bool askForSourceFirst(const QString& text);
    // ComposeBackground with the current choices, then shows the layer.
    void composeBackground(int tolerance);
    // A chosen picture file, decoded on its own thread while the window keeps answering: one
    // that cannot be used is refused with the reason before anything changes. None also when
    // the user cancels (Esc), closes the window, or another decode is under way.
    std::optional<QImage> decodeChosen(const QString& file);
    void cancelDecoding();

    Prompts& prompts_;
    const ScreenshotNamer& names_;
    Platform* platform_;
    QScreen* screen_;  // the monitor it covers
    const QImage ScreenBitmap;  // a copy: a later snapshot does not change it
    CaptureState& state_;
    BackgroundComposer composer_;
    QImage Image_bg;
    QImage PastedBitmap;
    QString OpenDialog1FileName;
    QImage openedPicture_;  // the opened file, decoded once when it was chosen
    PictureDecoder decoder_;
    QEventLoop* decodeWait_ = nullptr;  // while a chosen file is decoded
};

// The window while it runs; null otherwise.
extern TCatchScreenShowForm* CatchScreenShowForm;

}  // namespace kivo

#pragma once
// The toolbar window: the red strip at the left screen edge that expands into the tools.
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "capture/ImageSaving.h"
#include "core/Colors.h"
#include "core/WidthBox.h"
#include "tools/Tools.h"

namespace kivo {

class BoardController;
class Platform;
class Prompts;
class CaptionBar;
class MonitorStrip;

// A push button whose pressed look is set only by the program, never by a click.
class ToolButton final : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    // The modifier keys held when the click that is being handled happened.
    Qt::KeyboardModifiers clickModifiers() const;
    // True while handling a mouse click made with Ctrl held.
    bool clickedWithCtrl() const { return mouseClick_ && mouseModifiers_.testFlag(Qt::ControlModifier); }

protected:
    void nextCheckState() override {}
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool mouseClick_ = false;
    Qt::KeyboardModifiers mouseModifiers_;
};

class TForm_mupa final : public QWidget {
    Q_OBJECT
public:
    TForm_mupa(Platform& platform, Prompts& prompts, BoardController& controller, const QString& executablePath);
    ~TForm_mupa() override;

    // Operations the commands use.
    void SetToolbarExpanded(bool expanded);
    void PressToolButton(int number);
    void SetBoardCursor(TCursor cursor);
    void WriteDpiCompatEntry(const QString& path);

    // Commands of the buttons.
    void ToolButton1Click() { selectTool(1); }
    void ToolButton2Click() { selectTool(2); }
    void ToolButton3Click() { selectTool(3); }
    void ToolButton4Click() { selectTool(4); }
    void ToolButton5Click() { selectTool(5); }
    void ToolButton6Click() { selectTool(6); }
    void ToolButton7Click() { selectTool(7); }
    void ToolButton8Click() { selectTool(8); }
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton11Click();
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton14Click() { selectTool(14); }
    void ToolButton15Click() { selectTool(15); }
    void ToolButton16Click();
    void ToolButton17Click();
    void ToolButton18Click();
    void ToolButton19Click();
    void ToolButton20Click();
    void ToolButton21Click();
    void ToolButton22Click();
    void ToolButton24Click();
    void ToolButton25Click();
    void ToolButton26Click();
    void ToolButton27Click();
    void ToolButton23Click() { OpenCaptureWindow(); }
    void ToolButton28Click() { selectTool(28); }
    void ToolButton29Click() { selectTool(29); }
    void ToolButton30Click();
    void ToolBar1DblClick() { OpenCaptureWindow(); }
    // Snapshot without the toolbar, then the capture window, modally.
    void OpenCaptureWindow();
    void ColorBox1Change();
    // Ctrl+double click on the width box: the stylus's pressure changes the pencil's width, or not.
    void ComboBox1CtrlDblClick();

    // Event handlers.
    void Shape1MouseMove();
    void Timer1Timer();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp();

    bool isExpanded() const { return expanded_; }
    // The monitor the toolbar stands on: the board's, the primary until the board has been up.
    QScreen* homeScreen() const;
    // Moves the toolbar (and its strip) to the monitor the board came up on.
    void setHome(QScreen* screen);
    // A strip touched, the toolbar's own or another monitor's: the board comes up there.
    void touchStrip(QScreen* screen);
    // The strips of the monitors the toolbar is not on.
    const std::vector<std::unique_ptr<MonitorStrip>>& strips() const { return strips_; }
    // The strip over the folded toolbar, which a full-screen window cannot cover.
    MonitorStrip* homeStrip() const { return homeStrip_.get(); }

signals:
    // The board is wanted up on this monitor, or moved there when it is up elsewhere.
    void boardWanted(QScreen* screen);

public:
    ToolButton* button(int number) const;

    // Shared with the commands.
    TColor BoardColor = clWhite;
    bool CtrlDown = false;
    // Names and folders of saved screenshots.
    ScreenshotNamer Screenshots;

    // Controls, by their designer names.
    QWidget* Shape1 = nullptr;
    QLabel* Label_page = nullptr;
    QWidget* ToolBar1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ColorBox1 = nullptr;
    QTimer* Timer1 = nullptr;

    // The drawing colour chosen in the colour box.
    TColor selectedColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A strip on every monitor but the toolbar's; `gone` is a monitor on its way out.
    void placeStrips(QScreen* gone = nullptr);
    // Over the toolbar while it is the strip, out of the way while it is expanded or hidden.
    void placeHomeStrip();
    void followScreens();
    void screenRemoved(QScreen* screen);
    void keyboardBackToBoard();
    // Out by itself (the countdown) with the board down: above whatever has the keyboard.
    void comeOutOverTheDesktop();
    void selectTool(int button);
    void backToPencil();
    void showToolPressed(int number);
    // The width box holds the laser's delay while the laser is chosen, the pen width otherwise.
    void fitWidthBoxTo(ToolId tool);
    void widthBoxEdited(const QString& text);
    bool widthBoxAccepts(const QKeyEvent& key) const;
    void followController();
    void onLeftBoard();
    void buildControls();
    void layoutControls();
    void setTimerInterval(int ms);

    Platform& platform_;
    Prompts& prompts_;
    TColor lastDialogColor_ = clBlack;  // the colour dialog starts at black and remembers
    BoardController& controller_;
    CaptionBar* caption_ = nullptr;
    std::map<int, ToolButton*> buttons_;
    bool expanded_ = false;
    QPointer<QScreen> home_;
    std::vector<std::unique_ptr<MonitorStrip>> strips_;
    std::unique_ptr<MonitorStrip> homeStrip_;
    QPoint pointerAtFold_;  // an arrival on the strip there without a move since is no touch
    bool boxHoldsDelay_ = false;
    int widthIndex_ = kInitialWidthIndex;  // the width box as it was when the laser took it
    QString widthText_;
};

}  // namespace kivo

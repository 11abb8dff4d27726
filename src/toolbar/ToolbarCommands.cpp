// What the toolbar's buttons do. Other parts of the program reach these commands by clicking
// the buttons, so a programmatic click runs exactly what a mouse click runs.
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QMouseEvent>
#include <QScreen>

#include "board/TForm_flash.h"
#include "core/About.h"
#include "core/Tools.h"
#include "core/WindowTitles.h"
#include "graphics/Graphics.h"
#include "platform/Platform.h"
#include "prompts/Prompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo {

namespace {

void setTextBoxColor(QLineEdit* edit, TColor color) {
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, toQColor(color));
    edit->setPalette(p);
}
}  // namespace

Qt::KeyboardModifiers ToolButton::clickModifiers() const {
    // A click made by the program carries the keyboard as it is now.
    return mouseClick_ ? mouseModifiers_ : QGuiApplication::queryKeyboardModifiers();
}

void ToolButton::mouseReleaseEvent(QMouseEvent* event) {
    mouseClick_ = true;
    mouseModifiers_ = event->modifiers();
    QToolButton::mouseReleaseEvent(event);  // emits clicked() when the release completes a click
    mouseClick_ = false;
}

void TForm_mupa::selectTool(int number) {
    const ToolInfo* tool = toolForButton(number);
    if (!tool || !Form_flash) return;
    Form_flash->state().CurrentTool = toolName(tool->id);
    SetBoardCursor(tool->cursor);
    PressToolButton(tool->button);
}

void TForm_mupa::backToPencil() { button(1)->click(); }

void TForm_mupa::ToolButton8Click() {
    if (!Form_flash) return;
    Form_flash->state().CurrentTool = toolName(kText);
    setTextBoxColor(Form_flash->Edit1, selectedColor());
    SetBoardCursor(crIBeam);
    PressToolButton(8);
}

void TForm_mupa::ToolButton9Click() {
    if (!Form_flash) return;
    const QFont current = Form_flash->Edit1->font();
    const QColor shown = Form_flash->Edit1->palette().color(QPalette::Text);
    const auto choice = prompts_.chooseFont(current, rgbToTColor(shown.red(), shown.green(), shown.blue()));
    if (!choice) return;
    Form_flash->Edit1->setFont(gfx::inPagePixels(choice->font));
    setTextBoxColor(Form_flash->Edit1, choice->color);
    for (int i = 0; i < ColorBox1->count(); ++i)
        if (ColorBox1->itemData(i).value<TColor>() == choice->color) ColorBox1->setCurrentIndex(i);
}

void TForm_mupa::ColorBox1Change() {
    if (Form_flash) setTextBoxColor(Form_flash->Edit1, selectedColor());
}

void TForm_mupa::ToolButton10Click() {
    if (!Form_flash) return;
    if (Form_flash->state().CurrentTool == toolName(kPolygon)) {
        Form_flash->CommitPolygon();
        backToPencil();
        return;
    }
    Form_flash->state().CurrentTool = toolName(kPolygon);
    SetBoardCursor(crDefault);
    PressToolButton(10);
    Form_flash->DrawGrid();
    Form_flash->model().setGridVisible(true);
}

void TForm_mupa::ToolButton11Click() {
    if (!Form_flash) return;
    Form_flash->DrawGrid();
    Form_flash->model().setGridVisible(!Form_flash->model().gridVisible());
}

void TForm_mupa::ToolButton12Click() {
    if (Form_flash && Form_flash->state().CurrentTool == toolName(kPolygon)) {
        Form_flash->CommitPolygon();
        backToPencil();
        return;
    }
    prompts_.message(this, QStringLiteral("关于"), aboutText());
}

void TForm_mupa::ToolButton13Click() {
    if (Form_flash) Form_flash->ClearPage();
}

void TForm_mupa::ToolButton16Click() {
    if (!Form_flash) return;
    // Ctrl held on the toolbar: pressed while it had the keyboard, or held for the click.
    if (CtrlDown || button(16)->clickedWithCtrl()) {
        CtrlDown = false;
        if (const auto chosen = prompts_.chooseColor(lastDialogColor_)) {
            lastDialogColor_ = *chosen;
            BoardColor = *chosen;
        }
    }
    BoardModel& board = Form_flash->model();
    if (board.color() == BoardColor) {
        board.setBackground(board.ScreenBitmap);
        board.setColor(clBtnFace);
    } else {
        board.clearBackground();
        board.setColor(BoardColor);
    }
    backToPencil();
}

void TForm_mupa::ToolButton17Click() {
    if (!Form_flash) return;
    Form_flash->model().clearBackground();
    Form_flash->hide();
    finishPressOnHiddenBoard();
    SetToolbarExpanded(false);
    if (findPowerPointWindow(platform_.topLevelWindowTitles()) < 0) return;
    // Hand the slide show its keyboard back: a click on its right-hand side.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->geometry().width() : 0;
    platform_.clickAt({width - 100, 200}, 100);
}

void TForm_mupa::finishPressOnHiddenBoard() {
    // A right click sends the board away on its press. The window system ends the press's
    // grab as the board unmaps and gives the release to whatever lies below, so Qt, still
    // holding the board as the widget under a pressed button, hands it every later move,
    // the strip's touches included. Once the press is through, a release that has not come
    // is given to the board, as if it had.
    QTimer::singleShot(0, this, [board = QPointer<TForm_flash>(Form_flash)] {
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

void TForm_mupa::ToolButton18Click() {
    if (!Form_flash) return;
    if (Form_flash->state().CurrentTool == toolName(kMagnifier)) {
        backToPencil();
        return;
    }
    selectTool(18);
}

void TForm_mupa::ToolButton20Click() {
    if (!Form_flash) return;
    const bool ctrl = button(20)->clickModifiers().testFlag(Qt::ControlModifier);
    if (ctrl) {
        Form_flash->model().clearBackground();
        Form_flash->hide();
    }
    hide();
    Form_flash->afterDesktopRepaint([this] {
        Form_flash->ShowBoard();
        show();
        SetToolbarExpanded(false);
        selectTool(20);
    });
}

void TForm_mupa::ToolButton22Click() {
    if (!Form_flash) return;
    BoardModel& board = Form_flash->model();
    if (board.UndoBitmap.isNull()) return;  // a page move left nothing to undo
    board.clearOverlay();
    board.restoreUndo();  // the whole page, also where it reaches beyond the board
    button(22)->setEnabled(false);
}

namespace {
const QString kBoardFileFilter = QStringLiteral("白板文件(*.wbf)|*.wbf");
const QString kBoardFileExtension = QStringLiteral("wbf");
}  // namespace

void TForm_mupa::ToolButton21Click() {
    if (!Form_flash || Form_flash->fileBusy()) return;
    const auto name = prompts_.saveFile(this, kBoardFileFilter, kBoardFileExtension);
    if (!name || name->isEmpty()) return;
    Form_flash->StorePage();
    Form_flash->SaveBoardFile(*name);
}

void TForm_mupa::ToolButton27Click() {
    if (!Form_flash || Form_flash->fileBusy()) return;
    const auto name = prompts_.openFile(this, kBoardFileFilter, kBoardFileExtension);
    if (!name || name->isEmpty()) return;
    Form_flash->LoadBoardFile(*name);
}

void TForm_mupa::ToolButton24Click() {
    if (Form_flash) Form_flash->NextPage();
}

void TForm_mupa::ToolButton25Click() {
    if (Form_flash) Form_flash->NewPage();
}

void TForm_mupa::ToolButton26Click() {
    if (Form_flash) Form_flash->PreviousPage();
}

}  // namespace kivo

// What the toolbar's buttons do: most hand the command to the board controller; the dialogs
// and the toolbar's own moves stay here.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "app/DevicePixels.h"
#include "board/BoardController.h"
#include "core/About.h"
#include "core/AppInfo.h"
#include "core/WindowTitles.h"
#include "graphics/Graphics.h"
#include "platform/Platform.h"
#include "core/Prompts.h"
#include "toolbar/TForm_mupa.h"
#include "toolbar/ToolbarButtons.h"
#include "tools/Tools.h"

namespace kivo {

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

void TForm_mupa::selectTool(int number) { controller_.selectTool(toolOfButton(number)); }

void TForm_mupa::backToPencil() { controller_.selectTool(ToolId::Pencil); }

void TForm_mupa::ToolButton9Click() {
    const auto choice = prompts_.chooseFont(controller_.textFont(), controller_.textColor());
    if (!choice) return;
    controller_.setTextStyle(gfx::inPagePixels(choice->font), choice->color);
    for (int i = 0; i < ColorBox1->count(); ++i)
        if (ColorBox1->itemData(i).value<TColor>() == choice->color) ColorBox1->setCurrentIndex(i);
}

void TForm_mupa::ColorBox1Change() { controller_.setPenColor(selectedColor()); }

void TForm_mupa::ComboBox1CtrlDblClick() {
    const bool on = !controller_.pressureWidth();
    controller_.setPressureWidth(on);
    prompts_.message(
        this, promptCaption(),
        on ? QStringLiteral("笔压已开启：铅笔的粗细随触控笔的压力变化。") : QStringLiteral("笔压已关闭。"));
}

void TForm_mupa::ToolButton10Click() { controller_.polygonCommand(); }

void TForm_mupa::ToolButton11Click() { controller_.toggleGrid(); }

void TForm_mupa::ToolButton12Click() {
    if (controller_.finishPolygon()) return;
    prompts_.message(this, QStringLiteral("关于"), aboutText());
}

void TForm_mupa::ToolButton13Click() { controller_.clearPage(); }

void TForm_mupa::ToolButton16Click() {
    // Ctrl held on the toolbar: pressed while it had the keyboard, or held for the click.
    if (CtrlDown || button(16)->clickedWithCtrl()) {
        CtrlDown = false;
        if (const auto chosen = prompts_.chooseColor(lastDialogColor_)) {
            lastDialogColor_ = *chosen;
            BoardColor = *chosen;
        }
    }
    BoardModel& board = controller_.model();
    if (board.color() == BoardColor) {
        board.setBackground(board.ScreenBitmap);
        board.setColor(clBtnFace);
    } else {
        board.clearBackground();
        board.setColor(BoardColor);
    }
    backToPencil();
}

void TForm_mupa::ToolButton17Click() { controller_.leaveBoard(); }

void TForm_mupa::onLeftBoard() {
    SetToolbarExpanded(false);
    if (findPowerPointWindow(platform_.topLevelWindowTitles()) < 0) return;
    // Hand the slide show its keyboard back: a click on the right-hand side of the board's monitor.
    const QRect screen = deviceRect(homeScreen());
    platform_.clickAt({screen.x() + screen.width() - 100, screen.y() + 200}, 100);
}

void TForm_mupa::ToolButton18Click() { controller_.toggleMagnifier(); }

void TForm_mupa::ToolButton30Click() { controller_.liveCommand(); }

void TForm_mupa::ToolButton20Click() {
    const bool ctrl = button(20)->clickModifiers().testFlag(Qt::ControlModifier);
    if (ctrl) controller_.hideBoard();
    hide();
    controller_.afterDesktopRepaint([this] {
        controller_.showBoard();
        show();
        SetToolbarExpanded(false);
        selectTool(20);
    });
}

void TForm_mupa::ToolButton22Click() { controller_.undo(); }

void TForm_mupa::ToolButton21Click() { controller_.saveBoardFileAs(); }

void TForm_mupa::ToolButton27Click() { controller_.openBoardFile(); }

void TForm_mupa::ToolButton24Click() { controller_.nextPage(); }

void TForm_mupa::ToolButton25Click() { controller_.newPage(); }

void TForm_mupa::ToolButton26Click() { controller_.previousPage(); }

}  // namespace kivo

#pragma once
// The board window: a borderless window over the whole screen that freezes the desktop
// under the ink.
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "board/BoardModel.h"
#include "platform/Platform.h"

namespace kivo {

class BoardCanvas;
class OutlineShape;
class TForm_mupa;

class TForm_flash final : public QWidget {
    Q_OBJECT
public:
    TForm_flash(Platform& platform, TForm_mupa& toolbar);
    ~TForm_flash() override;

    BoardModel& model() { return model_; }
    BoardState& state() { return model_.state; }

    void ClearPage();
    void DrawGrid();
    void TakeScreenSnapshot();
    bool ForceForeground(WindowId window);
    bool ShowBoard();

    // Drops an unfinished polygon and the grid it showed.
    void dropPolygon();
    void setOverlayCursor(const QCursor& cursor);

    // Children, by their designer names.
    BoardCanvas* Image_temp = nullptr;
    OutlineShape* Shape2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void FormCreate();
    void FormDestroy();

    Platform& platform_;
    TForm_mupa& toolbar_;
    BoardModel model_;
};

}  // namespace kivo

// The toolbar's screenshot commands: the whole screen to the clipboard and a JPEG file, and the
// capture window.
#include <QDir>
#include <QClipboard>
#include <QGuiApplication>

#include "board/BoardController.h"
#include "capture/ImageSaving.h"
#include "capturewindow/TCatchScreenShowForm.h"
#include "core/AppInfo.h"
#include "platform/Platform.h"
#include "core/Prompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo {

void TForm_mupa::ToolButton19Click() {
    hide();
    // The toolbar's place shows what lies under it first.
    controller_.afterDesktopRepaint([this] {
        const QImage& shot = controller_.takeScreenPicture();
        // The clipboard first: it keeps the picture whatever becomes of the file.
        QGuiApplication::clipboard()->setImage(shot);
        const QString saved = Screenshots.save(QString::fromLatin1(ImageFormatTable[0].extension),
                                               [&](const QString& path) { return writeCapture(shot, path, 0); });
        show();
        SetToolbarExpanded(false);
        prompts_.message(this, promptCaption(),
                         saved.isEmpty()
                             ? QStringLiteral("全屏截图已复制到剪切板中")
                             : QStringLiteral("全屏截图已复制到剪切板中，并保存到") + QDir::toNativeSeparators(saved));
        controller_.leaveBoard();
    });
}

void TForm_mupa::OpenCaptureWindow() {
    hide();
    controller_.afterDesktopRepaint([this] {
        const QImage& shot = controller_.takeScreenPicture();
        show();
        {
            TCatchScreenShowForm form(prompts_, Screenshots, shot, &platform_, homeScreen());
            platform_.setWindowClass(form.winId(), "TCatchScreenShowForm");
            form.exec();
        }
        // The keyboard goes back to the board, where its keys work, when the board is up.
        controller_.takeKeyboard();
    });
}

}  // namespace kivo

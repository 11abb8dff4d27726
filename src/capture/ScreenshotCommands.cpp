// The toolbar's screenshot commands: the whole screen to the clipboard and a JPEG file, and the
// capture window.
#include <QClipboard>
#include <QGuiApplication>

#include "board/TForm_flash.h"
#include "capture/ImageSaving.h"
#include "capture/TCatchScreenShowForm.h"
#include "core/AppInfo.h"
#include "prompts/Prompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo {

void TForm_mupa::ToolButton19Click() {
    if (!Form_flash) return;
    hide();
    // The toolbar's place shows what lies under it first.
    Form_flash->afterDesktopRepaint([this] {
        Form_flash->TakeScreenSnapshot();
        const QImage& shot = Form_flash->model().ScreenBitmap;
        // The clipboard first: it keeps the picture whatever becomes of the file.
        QGuiApplication::clipboard()->setImage(shot);
        const QString saved = Screenshots.save(QString::fromLatin1(ImageFormatTable[0].extension),
                                               [&](const QString& path) { return writeCapture(shot, path, 0); });
        show();
        SetToolbarExpanded(false);
        prompts_.message(this, promptCaption(),
                         saved.isEmpty() ? QStringLiteral("全屏截图已复制到剪切板中")
                                         : QStringLiteral("全屏截图已复制到剪切板中，并保存到") + saved);
        button(17)->click();
    });
}

void TForm_mupa::OpenCaptureWindow() {
    if (!Form_flash) return;
    hide();
    Form_flash->afterDesktopRepaint([this] {
        Form_flash->TakeScreenSnapshot();
        show();
        {
            TCatchScreenShowForm form(prompts_, Screenshots, Form_flash->model().ScreenBitmap, &platform_);
            platform_.setWindowClass(form.winId(), "TCatchScreenShowForm");
            form.exec();
        }
        // The keyboard goes back to the board, where its keys work, when the board is up.
        if (Form_flash->isVisible()) Form_flash->ForceForeground(Form_flash->winId());
    });
}

}  // namespace kivo

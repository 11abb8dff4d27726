/*
 * Turns a failed save or open of a board file into the Chinese text the user reads. Error codes
 * choose the words: some branches return a finished sentence, the others only pick a reason that a
 * shared closing sentence wraps. Failed writes take their reason from the errno, and the same
 * wording serves callers that hold only an AtomicWriteResult. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "board/BoardFileMessages.h"

#include <QDir>

#include <cerrno>

namespace kivo {

namespace {

// Counts in units of 亿 (1e8), with a fraction where needed: 250000000 gives "2.5亿".
QString hundredMillions(std::int64_t n) { return QStringLiteral("%1亿").arg(double(n) / 1e8); }

QString readOnlyReason() { return QStringLiteral("这个文件是只读的，不能替换"); }

}  // namespace

QString systemReason(int e) {
    switch (e) {
        case EROFS:
            return QStringLiteral("磁盘是只读的");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有在这个位置写入文件的权限");
        case EISDIR:
            return QStringLiteral("这个名字是一个文件夹");
        case ENOSPC:
            return QStringLiteral("磁盘已满");
#ifdef EDQUOT
        // Not every platform's errno.h defines EDQUOT, and a case label needs the macro to exist.
        case EDQUOT:
            return QStringLiteral("磁盘已满（配额已用完）");
#endif
        case EFBIG:
            return QStringLiteral("文件超出了允许的大小");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("文件夹不存在");
        case ENAMETOOLONG:
            return QStringLiteral("文件名太长");
        case EIO:
            return QStringLiteral("读写磁盘时出错");
        case EBUSY:
            return QStringLiteral("原有的文件无法替换");
        case ENOMEM:
        case EMFILE:
        case ENFILE:
            return QStringLiteral("系统资源不足");
        default:
            // Only a positive code is worth showing; 0 means no errno was recorded, so the number
            // is left out.
            return e > 0 ? QStringLiteral("写入失败（错误代码%1）").arg(e) : QStringLiteral("写入失败");
    }
}

QString writeFailureReason(const AtomicWriteResult& result) {
    // The read-only flag wins: systemError is not looked at when it is set.
    return result.readOnly ? readOnlyReason() : systemReason(result.systemError);
}

QString boardFileMessage(const BoardFileResult& r, const QString& path, bool saving) {
    const QString file = QDir::toNativeSeparators(path);
    const QString record = QString::number(r.record);
    if (saving) {
        QString why;
        switch (r.error) {
            case BoardFileError::None:
                return {};
            case BoardFileError::TooBig:
                // buildRecordArea counts record headers plus BMP sizes against 0x7FFFFFFF bytes,
                // so this is about the pages before packing, not the size of the file on disk.
                why = QStringLiteral("页面内容超过2GB");
                break;
            case BoardFileError::TooManyPages:
                why = QStringLiteral("页面超过%1页").arg(kMaxBoardPages);
                break;
            case BoardFileError::TooManyPixels:
                why = QStringLiteral("页面的像素总数超过%1").arg(hundredMillions(kMaxBoardPixels));
                break;
            case BoardFileError::OutOfMemory:
                why = QStringLiteral("内存不足");
                break;
            case BoardFileError::ReadOnlyFile:
                why = readOnlyReason();
                break;
            case BoardFileError::NoPages:
                // Returns its own sentence, because the shared one below ends by saying the pages
                // are still there, and here there are none.
                return QStringLiteral("没有可保存的页面。\n白板文件“%1”没有保存。").arg(file);
            default:
                why = systemReason(r.systemError);
                break;
        }
        // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        return QStringLiteral("无法保存白板文件“%1”：%2。\n原有的文件没有改动，页面仍在。").arg(file, why);
    }
    const QString unchanged = QStringLiteral("当前的页面没有改动。");
    QString why;
    switch (r.error) {
        case BoardFileError::None:
            return {};
        case BoardFileError::CannotRead:
            return QStringLiteral("无法读取白板文件“%1”，请确认文件存在并且可以读取。").arg(file);
        case BoardFileError::OutOfMemory:
            return QStringLiteral("内存不足，无法打开白板文件“%1”。").arg(file) + unchanged;
        case BoardFileError::TooShort:
        case BoardFileError::Incomplete:
            // Incomplete also covers a length field the file could never hold: at 1000 bytes
            // checkBoardHead accepts at most (1000 - 4 + 16) * 1032 = 1044384.
            return QStringLiteral("白板文件“%1”不完整，可能没有保存完或者只复制了一部分。").arg(file) + unchanged;
        case BoardFileError::TooManyPages:
            // Records without a picture count towards this limit too.
            return QStringLiteral("白板文件“%1”的页面超过%2页，不能打开。").arg(file).arg(kMaxBoardPages) + unchanged;
        case BoardFileError::TooManyPixels:
            return QStringLiteral("白板文件“%1”的页面共超过%2像素，不能打开。")
                       .arg(file, hundredMillions(kMaxBoardPixels)) +
                   unchanged;
        case BoardFileError::BadLength:
            why = QStringLiteral("记录区长度无效");
            break;
        case BoardFileError::BadStream:
            why = QStringLiteral("压缩数据已损坏");
            break;
        case BoardFileError::StreamShort:
            why = QStringLiteral("压缩数据比记录区长度短");
            break;
        case BoardFileError::HeaderCut:
            why = QStringLiteral("第%1条记录的记录头不完整").arg(record);
            break;
        case BoardFileError::RecordPastEnd:
            why = QStringLiteral("第%1条记录超出了记录区").arg(record);
            break;
        case BoardFileError::BadPicture:
            why = QStringLiteral("第%1条记录不是有效的BMP图片").arg(record);
            break;
        case BoardFileError::PictureTooLarge:
            // The 8192 is fixed in the text, unlike the page and pixel limits above, so it has to
            // be kept in step with the picture limit by hand.
            why = QStringLiteral("第%1条记录的图片太大，超过8192×8192像素").arg(record);
            break;
        default:
            // Codes that belong to saving, such as TooBig or NoPages, would also end here.
            why = QStringLiteral("无法识别的内容");
            break;
    }
    return QStringLiteral("“%1”不是有效的白板文件：%2。").arg(file, why) + unchanged;
}

}  // namespace kivo

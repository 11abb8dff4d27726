#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace kivo {

namespace {

std::atomic<bool> unnamedTemporaries{true};

// A temporary file is named ".<target>.kivo-<six letters>.tmp": hidden, and a name that no user
// gives a copy or a backup, so that a file of the user's is never taken for one of ours.
constexpr qsizetype kNameMax = 255;  // bytes in a name, on the file systems we write to
constexpr qsizetype kLetters = 6;
constexpr char kMark[] = ".kivo-";
constexpr char kSuffix[] = ".tmp";

// The target's name as a temporary name keeps it: cut, at a character's start, where the whole
// name would be longer than a file system takes.
QByteArray stemOf(const QByteArray& target) {
    const qsizetype room = kNameMax - 1 - qsizetype(sizeof kMark - 1) - kLetters - qsizetype(sizeof kSuffix - 1);
    if (target.size() <= room) return target;
    qsizetype cut = room;
    while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;
    return target.left(cut);
}

QByteArray beforeLetters(const QByteArray& target) { return '.' + stemOf(target) + kMark; }

#if defined(Q_OS_UNIX)

class Fd {
public:
    explicit Fd(int descriptor = -1) : fd(descriptor) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int reset(int to = -1) {
        const int r = fd >= 0 ? ::close(fd) : 0;
        fd = to;
        return r;
    }
    int fd;
};

QByteArray temporaryName(const QByteArray& name) {
    QByteArray t = beforeLetters(name);
    for (int i = 0; i < kLetters; ++i) {
        const int v = int(QRandomGenerator::global()->bounded(52));
        t += char(v < 26 ? 'A' + v : 'a' + v - 26);
    }
    return t + kSuffix;
}

// Removes what interrupted writes of the target `name` left beside it: regular files of ours,
// named as our temporary files are, whose content `isLeftover` knows. A link is never followed,
// nor removed.
void removeLeftovers(int folder, const QByteArray& name, const LeftoverCheck& isLeftover) {
    if (!isLeftover) return;
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<QByteArray> found;
    while (const dirent* e = readdir(dir))
        if (isLeftoverOfSave(QByteArray(e->d_name), name)) found.emplace_back(e->d_name);
    closedir(dir);
    for (const QByteArray& entry : found) {
        const Fd file(openat(folder, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        QFile content;
        if (content.open(file.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && isLeftover(content))
            unlinkat(folder, entry.constData(), 0);
    }
}

// Writes all of `bytes` and syncs: 0 or the errno.
int writeAndSync(int fd, const std::uint8_t* bytes, std::int64_t size) {
    for (std::int64_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size_t(std::min<std::int64_t>(size - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += n;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

// The way through an unnamed temporary file is closed here; a named one is taken instead.
constexpr int kTakeANamedFile = -1;

#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
// Saves through an unnamed temporary file, given a name only once it is whole: 0, the errno
// of the call that failed, or kTakeANamedFile.
int saveThroughUnnamedFile(int folder, const QByteArray& name, const struct stat* old, const std::uint8_t* bytes,
                           std::int64_t size) {
    if (!unnamedTemporaries || ::access("/proc/self/fd", F_OK) != 0) return kTakeANamedFile;
    const Fd out(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // vfat, exFAT and network shares cannot make one.
    if (out.fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kTakeANamedFile : errno;
    if (old) fchmod(out.fd, old->st_mode & 07777);  // the old file's permissions stay
    if (const int e = writeAndSync(out.fd, bytes, size); e != 0) return e;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.fd);
    if (linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Where the file cannot be linked in (no /proc of ours, a file system that refuses), the
    // named file still can be saved.
    if (errno != EEXIST) return kTakeANamedFile;
    // The target exists: a name of our own first, then renamed over it.
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = temporaryName(name);
        if (linkat(AT_FDCWD, self.constData(), folder, temporary.constData(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return kTakeANamedFile;
        if (attempt == 15) return EEXIST;
    }
    if (renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        const int e = errno;
        unlinkat(folder, temporary.constData(), 0);
        return e;
    }
    return 0;
}
#endif

// Saves through a temporary file named as isLeftoverOfSave knows it: 0 or the errno of the
// call that failed. The temporary file is gone again after a failure.
int saveThroughNamedFile(int folder, const QByteArray& name, const struct stat* old, const std::uint8_t* bytes,
                         std::int64_t size) {
    Fd out;
    QByteArray temporary;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        temporary = temporaryName(name);
        out.reset(openat(folder, temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        if (out.fd < 0 && (errno != EEXIST || attempt == 15)) return errno;
    }
    const auto failed = [&](int e) {
        unlinkat(folder, temporary.constData(), 0);
        return e;
    };
    if (old) fchmod(out.fd, old->st_mode & 07777);
    if (const int e = writeAndSync(out.fd, bytes, size); e != 0) return failed(e);
    if (out.reset() != 0) return failed(errno);
    if (renameat(folder, temporary.constData(), folder, name.constData()) != 0) return failed(errno);
    return 0;
}

}  // namespace

AtomicWriteResult writeFileAtomically(const QString& path, const std::uint8_t* bytes, std::int64_t size,
                                      const LeftoverCheck& isLeftover) {
    // As QSaveFile does, a link is saved through to the file it names.
    QString target = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 64 && QFileInfo(target).isSymLink(); ++depth)
        target = QFileInfo(target).symLinkTarget();
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    const Fd folder(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return {errno};
    struct stat old {};
    const bool exists = fstatat(folder.fd, name.constData(), &old, 0) == 0;
    if (exists && S_ISDIR(old.st_mode)) return {EISDIR};
    // A file the user made read-only is not replaced, though the folder would allow it.
    if (exists && faccessat(folder.fd, name.constData(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM) return {errno, true};
        if (errno == EROFS) return {errno};
    }

    int e = kTakeANamedFile;
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    e = saveThroughUnnamedFile(folder.fd, name, exists ? &old : nullptr, bytes, size);
#endif
    if (e == kTakeANamedFile) e = saveThroughNamedFile(folder.fd, name, exists ? &old : nullptr, bytes, size);
    if (e != 0) return {e};
    ::fsync(folder.fd);
    // Only now that this write is through: a failed one removes nothing.
    removeLeftovers(folder.fd, name, isLeftover);
    return {};
}

#else

// QSaveFile's error as the errno whose reason the message gives.
int reasonOf(QFileDevice::FileError e) {
    switch (e) {
        case QFileDevice::OpenError:
        case QFileDevice::PermissionsError:
            return EACCES;
        case QFileDevice::ResourceError:
            return ENOSPC;
        case QFileDevice::RenameError:
            return EBUSY;
        default:
            return EIO;
    }
}

}  // namespace

// Leftovers are not looked for here: QSaveFile's temporary files are its own.
AtomicWriteResult writeFileAtomically(const QString& path, const std::uint8_t* bytes, std::int64_t size,
                                      const LeftoverCheck&) {
    const QFileInfo info(path);
    if (info.isDir()) return {EISDIR};
    if (info.exists() && !info.isWritable()) return {EACCES, true};
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(reinterpret_cast<const char*>(bytes), size) == size && out.commit())
        return {};
    return {reasonOf(out.error())};
}

#endif

AtomicWriteResult writeFileAtomically(const QString& path, const std::uint8_t* bytes, std::int64_t size) {
    return writeFileAtomically(path, bytes, size, {});
}

bool isLeftoverOfSave(const QByteArray& entry, const QByteArray& target) {
    if (target.isEmpty()) return false;
    const QByteArray before = beforeLetters(target);
    if (entry.size() != before.size() + kLetters + qsizetype(sizeof kSuffix - 1) || !entry.startsWith(before) ||
        !entry.endsWith(kSuffix))
        return false;
    const QByteArray letters = entry.mid(before.size(), kLetters);
    return std::all_of(letters.begin(), letters.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

void setUnnamedTemporaryFiles(bool allowed) { unnamedTemporaries = allowed; }

}  // namespace kivo

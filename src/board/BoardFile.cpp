#include "board/BoardFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#if defined(KIVO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(KIVO_HAVE_LIBDEFLATE) && defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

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

std::int32_t i32At(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}

void putI32(std::uint8_t* p, std::int64_t v) {
    const auto u = std::uint32_t(v);
    p[0] = std::uint8_t(u), p[1] = std::uint8_t(u >> 8), p[2] = std::uint8_t(u >> 16), p[3] = std::uint8_t(u >> 24);
}

constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
// Deflate never packs more than 1032 bytes into one byte (258 per 2 bits).
constexpr std::int64_t kMaxInflateRatio = 1032;
// The most output one call of inflate or the packer may make: a block of 64 KiB can inflate
// to 66 MB, a picture can hold 2 GB.
constexpr std::int64_t kWorkPiece = 1 << 20;
// The file is read in pieces of this size, with a progress step between them.
constexpr std::int64_t kReadPiece = 8 << 20;

BoardFileResult fail(BoardFileError e, int record = 0, int systemError = 0) { return {e, record, systemError}; }

// Shows the bar for as long as it lives.
class ProgressScope {
public:
    ProgressScope(FileProgress* p, std::int64_t maximumBytes) : p_(p) {
        if (p_) p_->begin(int(maximumBytes / 1024));
    }
    ~ProgressScope() { close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void close() {
        if (p_) p_->end();
        p_ = nullptr;
    }
    void step(std::int64_t bytes) {
        if (p_) p_->step(int(bytes / 1024));
    }

private:
    FileProgress* p_;
};

// A progress step at the latest after a bounded amount of the reader's work, so that the
// window keeps answering however the file is made.
class Pacer {
public:
    Pacer(ProgressScope& bar, const BoardLimits& limits) : bar_(bar), limits_(limits) {}
    void step() {
        bar_.step(position);
        bytes_ = 0;
        pages_ = 0;
    }
    void bytes(std::int64_t n) {
        bytes_ += n;
        if (bytes_ >= limits_.stepBytes) step();
    }
    void page() {
        if (++pages_ >= limits_.stepPages) step();
    }
    // The most work done at once between two looks at the budget.
    std::int64_t piece() const { return std::clamp<std::int64_t>(limits_.stepBytes, 1, kWorkPiece); }
    std::int64_t position = 0;  // bytes inflated so far

private:
    ProgressScope& bar_;
    const BoardLimits& limits_;
    std::int64_t bytes_ = 0;
    int pages_ = 0;
};

// The record walk, fed the record area as it inflates, so that a file that breaks a limit is
// refused before the rest of it is inflated. The tag is not compared; a length of 0 or less
// is a bare header. A picture is packed piece by piece as it comes; what is wrong with it is
// known from its headers, but told only once all of it has come, as a whole record area would
// tell it: a stream that breaks off inside it is told as such.
class RecordWalk {
public:
    RecordWalk(std::int64_t length, const BoardLimits& limits, Pacer& pace)
        : length_(length), limits_(limits), pace_(pace) {}

    // Takes the next n bytes of the record area.
    BoardFileResult feed(const std::uint8_t* p, std::int64_t n) {
        while (n > 0 && start_ < length_) {
            switch (state_) {
                case State::Header: {
                    const std::int64_t k = std::min<std::int64_t>(n, kRecordHeaderSize - have_);
                    std::memcpy(header_ + have_, p, size_t(k));
                    have_ += k, fed_ += k, p += k, n -= k;
                    if (have_ < kRecordHeaderSize) break;
                    if (const auto r = header(); !r.ok()) return r;
                    break;
                }
                case State::Head: {
                    const std::int64_t k = std::min<std::int64_t>(n, headWant_ - have_);
                    std::memcpy(head_.get() + have_, p, size_t(k));
                    have_ += k, fed_ += k, p += k, n -= k;
                    if (have_ < headWant_) break;
                    inspect();
                    if (assembly_) add(head_.get(), headWant_);
                    left_ = bytes_ - headWant_;
                    state_ = State::Body;
                    if (left_ == 0)
                        if (const auto r = complete(); !r.ok()) return r;
                    break;
                }
                case State::Body: {
                    const std::int64_t k = std::min(n, left_);
                    if (assembly_) add(p, k);
                    left_ -= k, fed_ += k, p += k, n -= k;
                    if (left_ == 0)
                        if (const auto r = complete(); !r.ok()) return r;
                    break;
                }
            }
        }
        fed_ += n;  // past the record area: ignored
        if (fed_ >= length_ && start_ < length_) return fail(BoardFileError::HeaderCut, record_);
        return {};
    }

    PageList pages;

private:
    enum class State { Header, Head, Body };

    BoardFileResult header() {
        // A real file has no more records than pages; counting the bare ones too keeps a
        // stream of empty headers from walking on for hundreds of millions of records.
        if (record_ > limits_.maxPages) return fail(BoardFileError::TooManyPages, record_);
        bytes_ = i32At(header_ + 6);
        have_ = 0;
        if (bytes_ <= 0) {
            start_ += kRecordHeaderSize;
            ++record_;
            return {};
        }
        if (bytes_ > length_ - start_ - kRecordHeaderSize) return fail(BoardFileError::RecordPastEnd, record_);
        headWant_ = std::min<std::int64_t>(bytes_, kBmpHeadBytes);
        head_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(headWant_));
        state_ = State::Head;
        return {};
    }

    // The picture's headers are here: whether it can be read, and if so a page to pack it into.
    void inspect() {
        BmpLayout layout;
        const BmpError e = inspectBmp(head_.get(), bytes_, layout, limits_.maxPicturePixels);
        if (e == BmpError::TooLarge) {
            wrong_ = BoardFileError::PictureTooLarge;
        } else if (e != BmpError::None) {
            wrong_ = BoardFileError::BadPicture;
        } else if ((pixels_ += std::int64_t(layout.width) * layout.height) > limits_.maxPixels) {
            wrong_ = BoardFileError::TooManyPixels;
        } else {
            assembly_.emplace(bytes_, layout);
        }
    }

    void add(const std::uint8_t* p, std::int64_t n) {
        const std::int64_t piece = pace_.piece();
        for (std::int64_t at = 0; at < n;) {
            const std::int64_t k = std::min(piece, n - at);
            assembly_->add(p + at, k);
            at += k;
            pace_.bytes(k);
        }
    }

    BoardFileResult complete() {
        if (wrong_ != BoardFileError::None) return fail(wrong_, record_);
        pages.push_back(assembly_->finish());
        assembly_.reset();
        pace_.page();
        start_ += kRecordHeaderSize + bytes_;
        ++record_;
        have_ = 0;
        state_ = State::Header;
        return {};
    }

    // inspectBmp looks at nothing past the headers: 14 + 124 bytes and the bit masks.
    static constexpr std::int64_t kBmpHeadBytes = 4096;

    const std::int64_t length_;
    const BoardLimits& limits_;
    Pacer& pace_;
    State state_ = State::Header;
    std::int64_t start_ = 0;  // where the record being read starts
    std::int64_t fed_ = 0;
    std::uint8_t header_[kRecordHeaderSize] = {};
    std::unique_ptr<std::uint8_t[]> head_;  // the picture's first bytes, no more
    std::int64_t have_ = 0;                 // of the header, or of the picture's head
    std::int64_t bytes_ = 0;                // of the picture
    std::int64_t headWant_ = 0;             // of the picture's head
    std::int64_t left_ = 0;                 // of the picture after its head
    BoardFileError wrong_ = BoardFileError::None;
    std::optional<StoredPage::Assembly> assembly_;
    std::int64_t pixels_ = 0;
    int record_ = 1;
};

// A zlib header inflate can use: deflate, a window it knows, the check bits right and no
// preset dictionary.
bool zlibHeaderUsable(const std::uint8_t* p) {
    return (p[0] & 0x0F) == 8 && (p[0] >> 4) <= 7 && (p[0] * 256 + p[1]) % 31 == 0 && (p[1] & 0x20) == 0;
}

// What the first bytes alone tell of a file of `size` bytes; `head` holds its first
// min(size, 6) bytes.
BoardFileResult checkHead(const std::uint8_t* head, std::int64_t size) {
    if (size < 4) return fail(BoardFileError::TooShort);
    const std::int64_t length = i32At(head);
    if (length < 0) return fail(BoardFileError::BadLength);
    // No record at all: a board without a page, whatever follows.
    if (length == 0) return {};
    if (size < 6) return fail(BoardFileError::Incomplete);
    if (!zlibHeaderUsable(head + 4)) return fail(BoardFileError::BadStream);
    // More than the data could ever hold: the file was cut short.
    if (length > (size - 4 + 16) * kMaxInflateRatio) return fail(BoardFileError::Incomplete);
    return {};
}

#if defined(KIVO_HAVE_LIBDEFLATE)
// The whole record area in one go: true only when the stream holds exactly `length` bytes and
// its check value is right. Anything else is left to the streaming reader to tell.
bool inflateWhole(const std::uint8_t* in, std::int64_t size, std::uint8_t* out, std::int64_t length) {
    // A smaller window than zlib's own lets zlib refuse distances that libdeflate would take.
    if (size < 2 || in[0] != 0x78) return false;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    size_t taken = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, in, size_t(size), out, size_t(length), &taken, &produced);
    libdeflate_free_decompressor(d);
    return r == LIBDEFLATE_SUCCESS && std::int64_t(produced) == length;
}
#endif

#if defined(KIVO_HAVE_LIBDEFLATE)
// The record area inflated in one go. A fresh buffer's page faults cost more than libdeflate's
// inflating, so on Linux it asks for huge pages, where the kernel gives them.
class WholeArea {
public:
    explicit WholeArea(std::int64_t length) {
#if defined(Q_OS_LINUX)
        constexpr std::int64_t kHuge = 2 << 20;
        mapped_ = size_t((length + kHuge - 1) & ~(kHuge - 1));
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, mapped_, MADV_HUGEPAGE);
            bytes_ = static_cast<std::uint8_t*>(p);
            return;
        }
        mapped_ = 0;
#endif
        owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(length));
        bytes_ = owned_.get();
    }
    ~WholeArea() {
#if defined(Q_OS_LINUX)
        if (mapped_) munmap(bytes_, mapped_);
#endif
    }
    WholeArea(const WholeArea&) = delete;
    WholeArea& operator=(const WholeArea&) = delete;
    std::uint8_t* get() const { return bytes_; }

private:
    std::unique_ptr<std::uint8_t[]> owned_;
    std::uint8_t* bytes_ = nullptr;
    size_t mapped_ = 0;
};
#endif

// Inflates the record area in one go and walks it; false when it cannot be read that way.
bool readWhole(const std::uint8_t* data, std::int64_t size, Pacer& pace, const BoardLimits& limits,
               BoardFileResult& result, PageList& pages) {
#if defined(KIVO_HAVE_LIBDEFLATE)
    const std::int64_t length = i32At(data);
    if (length > limits.wholeInflateBytes) return false;
    pace.position = 0;
    pace.step();
    const WholeArea area(length);
    if (!inflateWhole(data + 4, size - 4, area.get(), length)) return false;
    pace.position = length;
    pace.bytes(length);
    RecordWalk walk(length, limits, pace);
    result = walk.feed(area.get(), length);
    if (result.ok()) pages = std::move(walk.pages);
    return true;
#else
    (void)data, (void)size, (void)pace, (void)limits, (void)result, (void)pages;
    return false;
#endif
}

// Inflates the record area and walks it; the bar is already up.
BoardFileResult readRecordArea(const std::uint8_t* data, std::int64_t size, PageList& pages, ProgressScope& bar,
                               const BoardLimits& limits) {
    if (const auto r = checkHead(data, size); !r.ok()) return r;
    const std::int64_t length = i32At(data);
    if (length == 0) {
        pages.clear();
        return {};
    }
    Pacer pace(bar, limits);
    if (BoardFileResult r; readWhole(data, size, pace, limits, r, pages)) return r;

    RecordWalk walk(length, limits, pace);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail(BoardFileError::OutOfMemory);
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    // Each call of inflate fills at most this window, walked before the next call.
    const std::int64_t chunk = pace.piece();
    const auto window = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(std::min(chunk, length)));
    std::int64_t at = 4, out = 0;
    bool ended = false;
    // Blocks of compressed bytes until the record area is full; what follows is ignored.
    while (out < length) {
        if (ended) return fail(BoardFileError::StreamShort);
        if (at >= size) return fail(BoardFileError::Incomplete);
        const std::int64_t block = std::min<std::int64_t>(kZlibBlock, size - at);
        pace.position = out;
        pace.step();
        z.next_in = const_cast<std::uint8_t*>(data + at);
        z.avail_in = uInt(block);
        at += block;
        while (z.avail_in > 0 && out < length && !ended) {
            const std::int64_t room = std::min(chunk, length - out);
            z.next_out = window.get();
            z.avail_out = uInt(room);
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_MEM_ERROR) return fail(BoardFileError::OutOfMemory);
            if (r != Z_OK && r != Z_STREAM_END) return fail(BoardFileError::BadStream);
            ended = r == Z_STREAM_END;
            const std::int64_t produced = room - std::int64_t(z.avail_out);
            out += produced;
            pace.position = out;
            pace.bytes(produced);
            if (auto r2 = walk.feed(window.get(), produced); !r2.ok()) return r2;
        }
    }
    pages = std::move(walk.pages);
    return {};
}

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
            return e > 0 ? QStringLiteral("写入失败（错误代码%1）").arg(e) : QStringLiteral("写入失败");
    }
}

QString hundredMillions(std::int64_t n) { return QStringLiteral("%1亿").arg(double(n) / 1e8); }

std::atomic<bool> unnamedTemporaries{true};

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
    QByteArray t = name + '.';
    for (int i = 0; i < 6; ++i) {
        const int v = int(QRandomGenerator::global()->bounded(52));
        t += char(v < 26 ? 'A' + v : 'a' + v - 26);
    }
    return t;
}

// Whether the open file `fd` of `size` bytes holds what a save of ours leaves when it is killed
// before its rename: nothing yet, or the start of a board file (a positive length, then 0x78
// 0xDA) no longer than that length packs to, whose stream breaks off. A whole board file is
// kept: beside its target it is most likely a copy the user made.
bool holdsAnUnfinishedSave(int fd, std::int64_t size) {
    if (size == 0) return true;
    std::uint8_t head[6];
    const std::int64_t want = std::min<std::int64_t>(size, 6);
    if (::pread(fd, head, size_t(want), 0) != want) return false;
    if (want < 4) return true;  // a prefix of some positive length
    const std::int64_t length = i32At(head);
    if (length <= 0) return false;
    if ((want > 4 && head[4] != 0x78) || (want > 5 && head[5] != 0xDA)) return false;
    if (size > 4 + std::int64_t(compressBound(uLong(length))) + 1024) return false;
    if (want < 6) return true;
    // Inflates it, output discarded: a stream that runs out of input is an unfinished save; one
    // that ends, fails or gives more than its length is not ours.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<std::uint8_t> in(kZlibBlock), out(kZlibBlock);
    std::int64_t at = 4, inflated = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, in.data(), in.size(), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        at += n;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        do {  // until it wants more input
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            inflated += std::int64_t(out.size() - z.avail_out);
            if ((r != Z_OK && r != Z_BUF_ERROR) || inflated > length) return false;
        } while (z.avail_in > 0 || z.avail_out == 0);
    }
}

// Removes what interrupted saves of the target `name` left beside it: regular files of ours,
// named as our temporary files are and holding an unfinished save. A link is never followed,
// nor removed.
void removeLeftovers(int folder, const QByteArray& name) {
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
        if (file.fd >= 0 && fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            holdsAnUnfinishedSave(file.fd, st.st_size))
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

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. The file at
// `path` is untouched until the rename.
BoardFileResult writeWhole(const QString& path, const std::uint8_t* bytes, std::int64_t size) {
    // As QSaveFile does, a link is saved through to the file it names.
    QString target = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 64 && QFileInfo(target).isSymLink(); ++depth)
        target = QFileInfo(target).symLinkTarget();
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    const Fd folder(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return fail(BoardFileError::CannotWrite, 0, errno);
    struct stat old {};
    const bool exists = fstatat(folder.fd, name.constData(), &old, 0) == 0;
    if (exists && S_ISDIR(old.st_mode)) return fail(BoardFileError::CannotWrite, 0, EISDIR);
    // A file the user made read-only is not replaced, though the folder would allow it.
    if (exists && faccessat(folder.fd, name.constData(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM) return fail(BoardFileError::ReadOnlyFile, 0, errno);
        if (errno == EROFS) return fail(BoardFileError::CannotWrite, 0, errno);
    }

    int e = kTakeANamedFile;
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    e = saveThroughUnnamedFile(folder.fd, name, exists ? &old : nullptr, bytes, size);
#endif
    if (e == kTakeANamedFile) e = saveThroughNamedFile(folder.fd, name, exists ? &old : nullptr, bytes, size);
    if (e != 0) return fail(BoardFileError::CannotWrite, 0, e);
    ::fsync(folder.fd);
    // Only now that this save is through: a failed one removes nothing.
    removeLeftovers(folder.fd, name);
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

BoardFileResult writeWhole(const QString& path, const std::uint8_t* bytes, std::int64_t size) {
    const QFileInfo info(path);
    if (info.isDir()) return fail(BoardFileError::CannotWrite, 0, EISDIR);
    if (info.exists() && !info.isWritable()) return fail(BoardFileError::ReadOnlyFile, 0, EACCES);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(reinterpret_cast<const char*>(bytes), size) == size && out.commit())
        return {};
    return fail(BoardFileError::CannotWrite, 0, reasonOf(out.error()));
}

#endif

}  // namespace

bool isLeftoverOfSave(const QByteArray& entry, const QByteArray& target) {
    if (target.isEmpty() || entry.size() != target.size() + 7 || !entry.startsWith(target) ||
        entry[target.size()] != '.')
        return false;
    return std::all_of(entry.begin() + target.size() + 1, entry.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

void setUnnamedTemporaryFiles(bool allowed) { unnamedTemporaries = allowed; }

bool wholeInflateBuiltIn() {
#if defined(KIVO_HAVE_LIBDEFLATE)
    return true;
#else
    return false;
#endif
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
                why = QStringLiteral("这个文件是只读的，不能替换");
                break;
            case BoardFileError::NoPages:
                return QStringLiteral("没有可保存的页面。\n白板文件“%1”没有保存。").arg(file);
            default:
                why = systemReason(r.systemError);
                break;
        }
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
            return QStringLiteral("白板文件“%1”不完整，可能没有保存完或者只复制了一部分。").arg(file) + unchanged;
        case BoardFileError::TooManyPages:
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
            why = QStringLiteral("第%1条记录的图片太大，超过8192×8192像素").arg(record);
            break;
        default:
            why = QStringLiteral("无法识别的内容");
            break;
    }
    return QStringLiteral("“%1”不是有效的白板文件：%2。").arg(file, why) + unchanged;
}

BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area, const BoardLimits& limits) {
    std::int64_t total = 0, pixels = 0;
    // Empty pages are written too (a record without a picture each); no page at all is no board.
    if (pages.empty()) return fail(BoardFileError::NoPages);
    // An empty page is a record too, and the reader counts records.
    if (std::int64_t(pages.size()) > limits.maxPages) return fail(BoardFileError::TooManyPages);
    for (const StoredPage& page : pages) {
        total += kRecordHeaderSize + page.bmpSize();
        if (total > kMaxLength) return fail(BoardFileError::TooBig);
        if (page.isEmpty()) continue;
        pixels += std::int64_t(page.size().width()) * page.size().height();
        if (pixels > limits.maxPixels) return fail(BoardFileError::TooManyPixels);
    }
    area.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(total));
    area.length = total;
    std::uint8_t* p = area.bytes.get();
    for (const StoredPage& page : pages) {
        std::memcpy(p, "Bitmap", 6);
        putI32(p + 6, page.bmpSize());
        p += kRecordHeaderSize;
        if (!page.writeBmp(p)) return fail(BoardFileError::OutOfMemory);
        p += page.bmpSize();
    }
    return {};
}

namespace {

// Deflates pieces of the record area on a pool of threads. Each piece is raw deflate at level
// 9 primed with the 32 KiB before it, ended by a sync flush (the last one by the stream's end),
// so that the pieces joined in order are one deflate stream; each keeps its Adler-32.
class PieceDeflater {
public:
    PieceDeflater(const RecordArea& area, unsigned threads)
        : area_(area),
          count_((area.length + kDeflatePiece - 1) / kDeflatePiece),
          threads_(std::clamp<std::int64_t>(threads ? threads : std::thread::hardware_concurrency(), 1, count_)),
          pieces_(size_t(count_)) {
        // The calling thread waits for the pieces in order and joins them; the pool works.
        if (threads_ > 1)
            for (std::int64_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    }
    ~PieceDeflater() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    std::int64_t count() const { return count_; }

    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int64_t size = 0;
        uLong adler = 1;
        bool done = false;
        bool failed = false;
    };

    // Piece i, waiting for it; the pieces are taken in order and each only once.
    Piece take(std::int64_t i) {
        if (threads_ == 1) {
            Piece p;
            Stream z;
            deflatePiece(z, i, p);
            return p;
        }
        std::unique_lock lock(mutex_);
        taken_ = i;
        changed_.notify_all();
        changed_.wait(lock, [&] { return pieces_[size_t(i)].done; });
        return std::move(pieces_[size_t(i)]);
    }

private:
    struct Stream {
        z_stream z{};
        bool ready = false;
        Stream() {
            // Raw deflate: the joined stream gets one zlib header and trailer.
            ready = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        }
        ~Stream() {
            if (ready) deflateEnd(&z);
        }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
    };

    void deflatePiece(Stream& s, std::int64_t i, Piece& p) const {
        const std::int64_t from = i * kDeflatePiece;
        const std::int64_t n = std::min(kDeflatePiece, area_.length - from);
        const bool last = i == count_ - 1;
        const std::uint8_t* in = area_.bytes.get() + from;
        p.failed = true;
        if (!s.ready || deflateReset(&s.z) != Z_OK) return;
        if (from > 0) {
            const std::int64_t window = std::min<std::int64_t>(from, 32 << 10);
            if (deflateSetDictionary(&s.z, in - window, uInt(window)) != Z_OK) return;
        }
        // A sync flush adds an empty stored block: 5 bytes, and a few bits before it.
        const std::int64_t room = std::int64_t(deflateBound(&s.z, uLong(n))) + 16;
        p.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(room));
        s.z.next_in = const_cast<std::uint8_t*>(in);
        s.z.avail_in = uInt(n);
        s.z.next_out = p.bytes.get();
        s.z.avail_out = uInt(room);
        const int r = deflate(&s.z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (r != (last ? Z_STREAM_END : Z_OK) || s.z.avail_in != 0 || s.z.avail_out == 0) return;
        p.size = room - std::int64_t(s.z.avail_out);
        p.adler = adler32(adler32(0, nullptr, 0), in, uInt(n));
        p.failed = false;
    }

    void work() {
        Stream s;
        // Only a few pieces ahead of the one being joined: finished pieces wait in memory.
        const std::int64_t ahead = 4 * threads_;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || (next_ < count_ && next_ < taken_ + ahead); });
            if (stop_) return;
            const std::int64_t i = next_++;
            lock.unlock();
            Piece p;
            try {
                deflatePiece(s, i, p);
            } catch (const std::bad_alloc&) {
                p = Piece{};
                p.failed = true;
            }
            lock.lock();
            p.done = true;
            pieces_[size_t(i)] = std::move(p);
            changed_.notify_all();
        }
    }

    const RecordArea& area_;
    const std::int64_t count_;
    const std::int64_t threads_;
    std::vector<Piece> pieces_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t next_ = 0;
    std::int64_t taken_ = 0;
    bool stop_ = false;
};

}  // namespace

BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress,
                                   unsigned threads) {
    if (area.length <= 0) return fail(BoardFileError::NoPages);
    const std::int64_t count = (area.length + kDeflatePiece - 1) / kDeflatePiece;
    // Room for the worst case; only the pages actually written become resident.
    const std::int64_t capacity = 4 + 2 + std::int64_t(compressBound(uLong(area.length))) + 32 * count + 4;
    out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(capacity));
    std::uint8_t* o = out.bytes.get();
    putI32(o, area.length);
    // Level 9 with the standard window, memory level and strategy.
    o[4] = 0x78, o[5] = 0xDA;
    std::int64_t used = 6, taken = 0, steps = 0;
    uLong adler = adler32(0, nullptr, 0);
    PieceDeflater deflater(area, threads);
    for (std::int64_t i = 0; i < count; ++i) {
        PieceDeflater::Piece p = deflater.take(i);
        if (p.failed || used + p.size + 4 > capacity) return fail(BoardFileError::OutOfMemory);
        const std::int64_t n = std::min(kDeflatePiece, area.length - taken);
        std::memcpy(o + used, p.bytes.get(), size_t(p.size));
        used += p.size;
        taken += n;
        adler = adler32_combine(adler, p.adler, z_off_t(n));
        // A step for each block of 65,536 stream bytes filled, none for the block the stream
        // ends in (its last 4 bytes are the check value).
        const std::int64_t stream = used - 4;
        const std::int64_t full = i == count - 1 ? (stream + 4 - 1) / kZlibBlock : stream / kZlibBlock;
        for (; steps < full; ++steps)
            if (progress) progress->step(int(taken / 1024));
    }
    o[used] = std::uint8_t(adler >> 24), o[used + 1] = std::uint8_t(adler >> 16);
    o[used + 2] = std::uint8_t(adler >> 8), o[used + 3] = std::uint8_t(adler);
    out.length = used + 4;
    return {};
}

BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress) {
    try {
        CompressedBoard file;
        RecordArea area;
        if (const auto r = buildRecordArea(pages, area); !r.ok()) return r;
        ProgressScope bar(progress, area.length);
        if (const auto r = compressRecordArea(area, file, progress); !r.ok()) return r;
        area = {};
        return writeWhole(path, file.bytes.get(), file.length);
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages, FileProgress* progress,
                              const BoardLimits& limits) {
    try {
        if (const auto r = checkHead(data, size); !r.ok()) return r;
        ProgressScope bar(progress, i32At(data));
        return readRecordArea(data, size, pages, bar, limits);
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail(BoardFileError::CannotRead);
        // The head first: a file of something else is refused before more of it is read.
        std::uint8_t head[6];
        std::int64_t got = 0;
        while (got < 6) {
            const qint64 n = file.read(reinterpret_cast<char*>(head) + got, 6 - got);
            if (n < 0 || file.error() != QFileDevice::NoError) return fail(BoardFileError::CannotRead);
            if (n == 0) break;
            got += n;
        }
        const std::int64_t size = got < 6 ? got : std::max<std::int64_t>(file.size(), got);
        if (const auto r = checkHead(head, size); !r.ok()) return r;
        const std::int64_t length = i32At(head);
        ProgressScope bar(progress, length);
        // No sound stream for `length` bytes is longer than this: a huge file of something
        // else is not read whole.
        const std::int64_t enough = 2 * length + 65536;
        QByteArray data(qsizetype(4 + std::min(size - 4, enough)), Qt::Uninitialized);
        std::memcpy(data.data(), head, size_t(got));
        while (got < data.size()) {
            if (got > 6) bar.step(0);
            const qint64 n = file.read(data.data() + got, std::min<std::int64_t>(kReadPiece, data.size() - got));
            if (n < 0 || file.error() != QFileDevice::NoError) return fail(BoardFileError::CannotRead);
            if (n == 0) break;
            got += n;
        }
        data.resize(qsizetype(got));
        file.close();
        return readRecordArea(reinterpret_cast<const std::uint8_t*>(data.constData()), data.size(), pages, bar, {});
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

}  // namespace kivo

#include "board/Recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "board/BoardFile.h"
#include "core/AtomicFile.h"

namespace kivo {

namespace {

const QString kIndex = QStringLiteral("index");
const QByteArray kIndexHead = "kivo-recovery 1";
const QString kEmpty = QStringLiteral("empty");

// page-<n>-<g>.wbf, with n and g its captures.
const QRegularExpression& pageFileName() {
    static const QRegularExpression name(QStringLiteral("^page-(\\d{1,6})-(\\d{1,18})\\.wbf$"));
    return name;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()).ok();
}

// One page as a board file of its own.
bool writePage(const QString& path, const StoredPage& page) {
    RecordArea area;
    CompressedBoard board;
    // One thread: the other core is the window's.
    if (!buildRecordArea(PageList{page}, area).ok() || !compressRecordArea(area, board, nullptr, 1).ok()) return false;
    return writeFileAtomically(path, board.bytes.get(), board.length).ok();
}

}  // namespace

RecoveryFolder::RecoveryFolder(QString path) : path_(std::move(path)) {}

bool RecoveryFolder::exists() const { return !path_.isEmpty() && QFileInfo::exists(path_ + u'/' + kIndex); }

bool RecoveryFolder::write(KeptPages& kept) {
    // The picture's pixels copied at once: until the board lets go of its own reference, its
    // next stroke would have to copy them on the window's thread.
    QImage shownPicture = kept.shownPicture.isNull() ? QImage() : kept.shownPicture.copy();
    const std::int64_t shownKey = kept.shownPicture.cacheKey();
    kept.shownPicture = QImage();

    if (path_.isEmpty() || !QDir().mkpath(path_)) return false;
    if (generation_ == 0) {
        // Past every generation already in the folder, so that no name of the index on disk is
        // ever written again.
        for (const QString& name : QDir(path_).entryList(QDir::Files)) {
            const auto m = pageFileName().match(name);
            if (m.hasMatch()) generation_ = std::max<std::uint64_t>(generation_, m.captured(2).toULongLong());
        }
    }
    ++generation_;
    std::vector<OnDisk> written(kept.pages.size());
    for (std::size_t i = 0; i < kept.pages.size(); ++i) {
        const bool pictured = int(i) == kept.shown && !shownPicture.isNull();
        const OnDisk* was = i < onDisk_.size() ? &onDisk_[i] : nullptr;
        OnDisk& now = written[i];
        if (pictured) {
            now.pictureKey = shownKey;
            if (was && was->pictureKey == shownKey && !was->file.isEmpty()) {
                now.file = was->file;
                continue;
            }
        } else {
            now.page = kept.pages[i];
            if (now.page.isEmpty()) continue;
            if (was && was->pictureKey == 0 && was->page.isSameAs(now.page) && !was->file.isEmpty()) {
                now.file = was->file;
                continue;
            }
        }
        now.file = QStringLiteral("page-%1-%2.wbf").arg(i + 1).arg(generation_);
        const StoredPage page = pictured ? StoredPage::fromImage(shownPicture) : now.page;
        if (!writePage(path_ + u'/' + now.file, page)) return false;
    }
    if (!writeIndex(written, kept.shown)) return false;
    onDisk_ = std::move(written);
    removeUnnamed(onDisk_);
    return true;
}

bool RecoveryFolder::writeIndex(const std::vector<OnDisk>& pages, int shown) {
    QByteArray index = kIndexHead + "\nshown " + QByteArray::number(shown) + '\n';
    for (const OnDisk& page : pages) index += (page.file.isEmpty() ? kEmpty : page.file).toUtf8() + '\n';
    return writeBytes(path_ + u'/' + kIndex, index);
}

void RecoveryFolder::removeUnnamed(const std::vector<OnDisk>& named) {
    // The folder is the program's own: besides the index and its pages, whatever is here is a
    // page no longer named or what a killed write left (a temporary file where the file system
    // has no unnamed ones).
    QDir folder(path_);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name == kIndex && !named.empty()) continue;
        const bool kept = std::any_of(named.begin(), named.end(), [&](const OnDisk& p) { return p.file == name; });
        if (!kept) folder.remove(name);
    }
}

std::optional<RecoveryFolder::Recovered> RecoveryFolder::read() {
    QFile file(path_ + u'/' + kIndex);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines[0] != kIndexHead || !lines[1].startsWith("shown ")) return std::nullopt;
    bool ok = false;
    Recovered r;
    r.shown = lines[1].mid(6).toInt(&ok);
    std::vector<OnDisk> found;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QString name = QString::fromUtf8(lines[i]);
        OnDisk page;
        if (name != kEmpty) {
            if (!pageFileName().match(name).hasMatch()) return std::nullopt;
            PageList one;
            if (!LoadBoardFile(path_ + u'/' + name, one, nullptr).ok() || one.size() != 1) return std::nullopt;
            page.page = one.front();
            page.file = name;
        }
        r.pages.push_back(page.page);
        found.push_back(std::move(page));
    }
    if (!ok || r.pages.empty() || r.shown < 0 || r.shown >= int(r.pages.size())) return std::nullopt;
    // What is on disk is what the board will hold: the next write need not write it again.
    onDisk_ = std::move(found);
    return r;
}

void RecoveryFolder::remove() {
    onDisk_.clear();
    if (path_.isEmpty()) return;
    // The index first: without it, whatever is left is no recovery.
    QDir(path_).remove(kIndex);
    removeUnnamed({});
}

RecoveryWriter::RecoveryWriter(QString folder) : folder_(std::move(folder)) {}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_) thread_->wait();
}

void RecoveryWriter::startThread() {
    // Only once there is something to write: most runs start and end with nothing unsaved.
    if (thread_) return;
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

void RecoveryWriter::keep(KeptPages kept) {
    startThread();
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(kept);
        removePending_ = false;
    }
    changed_.notify_all();
}

void RecoveryWriter::remove() {
    // Nothing kept in this run and nothing left by another: no thread for nothing.
    if (!thread_ && !folder_.exists()) return;
    startThread();
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        removePending_ = true;
    }
    changed_.notify_all();
}

void RecoveryWriter::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !working_ && !pending_ && !removePending_; });
}

bool RecoveryWriter::idle() {
    std::lock_guard lock(mutex_);
    return !working_ && !pending_ && !removePending_;
}

void RecoveryWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || pending_ || removePending_; });
        // What was asked is done before the thread ends: a write asked on the way out counts.
        if (!pending_ && !removePending_) return;
        std::optional<KeptPages> kept = std::exchange(pending_, std::nullopt);
        const bool removing = std::exchange(removePending_, false);
        working_ = true;
        lock.unlock();
        if (kept)
            folder_.write(*kept);
        else if (removing)
            folder_.remove();
        kept.reset();
        lock.lock();
        working_ = false;
        changed_.notify_all();
    }
}

}  // namespace kivo

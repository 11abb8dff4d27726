#pragma once
// The pages kept on disk as they change, so that a crash, a kill or a power cut loses at most
// the last few seconds of ink. The folder holds one board file per page and an index:
//
//   index             "kivo-recovery 1", "shown <page from 0>", then one line per page:
//                     the page's file, or "empty" for a page stored empty
//   page-<n>-<g>.wbf  page n (from 1) as a one-page board file, written in generation g
//
// Each write puts the pages that changed into files of a new generation, then the index over
// the old one (both through a temporary file renamed into place once on disk), and only then
// removes the files the index no longer names: a kill at any instant leaves an index whose
// files are all whole, the new one or the one before.
#include <QImage>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <memory>
#include <vector>

#include "board/PageStore.h"

class QThread;

namespace kivo {

// What the board holds, handed over without copying any pixels: the stored pages, where the
// slot of the page shown is out of date when `shownPicture` is given.
struct KeptPages {
    PageList pages;
    int shown = 0;
    QImage shownPicture;
};

class RecoveryFolder {
public:
    explicit RecoveryFolder(QString path);

    const QString& path() const { return path_; }
    bool exists() const;
    // Writes the pages that differ from the last write; false, the last whole copy kept, when
    // something could not be written. Takes the picture's pixels as its own first thing and
    // lets go of `kept.shownPicture`, so that the board's next stroke need not copy them.
    bool write(KeptPages& kept);
    // The pages and the page shown; nothing when there is none or it cannot be read whole.
    struct Recovered {
        PageList pages;
        int shown = 0;
    };
    std::optional<Recovered> read();
    // Removes the recovery and everything of ours in the folder.
    void remove();

private:
    struct OnDisk {
        StoredPage page;              // the stored page written, kept to know it again
        std::int64_t pictureKey = 0;  // or the key of the shown picture written
        QString file;                 // empty for a page stored empty
    };
    bool writeIndex(const std::vector<OnDisk>& pages, int shown);
    void removeUnnamed(const std::vector<OnDisk>& named);

    QString path_;
    std::vector<OnDisk> onDisk_;
    std::uint64_t generation_ = 0;  // 0: not looked at the folder yet
};

// Writes to a RecoveryFolder on a thread of its own. Only the latest request counts: one that
// comes while a write runs replaces any still waiting.
class RecoveryWriter {
public:
    explicit RecoveryWriter(QString folder);
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    RecoveryFolder& folder() { return folder_; }  // only while nothing is asked of the thread
    void keep(KeptPages kept);
    void remove();
    // Blocks until every request so far is done.
    void wait();
    // Whether nothing is being written or waiting.
    bool idle();

private:
    void startThread();
    void run();

    RecoveryFolder folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<KeptPages> pending_;
    bool removePending_ = false;
    bool working_ = false;
    bool stopping_ = false;
    std::unique_ptr<QThread> thread_;  // a QThread: the writes make Qt objects
};

}  // namespace kivo

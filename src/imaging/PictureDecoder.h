#pragma once
// Decodes a chosen picture file on a thread of its own, so that the window keeps painting and
// answering while a large one is drawn. A cancelled decode is asked to stop where its reader
// can; one that cannot stop ends on its thread, bounded by the readers' limits, and its result
// is dropped. Whatever the decode uses it owns, so the window may go away meanwhile.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "imaging/PictureFile.h"

namespace kivo {

class PictureDecoder final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(DecodedPicture)>;

    explicit PictureDecoder(QObject* parent = nullptr);
    ~PictureDecoder() override;  // cancels

    bool running() const { return static_cast<bool>(job_); }
    // Starts decoding `file`; `done` runs on this object's thread with the picture, unless the
    // decode is cancelled first. One at a time: false, and nothing started, while one runs.
    bool start(const QString& file, Done done);
    // Drops the decode under way: `done` is not run.
    void cancel();

    // Waits for the decodes still ending on their threads. The program's end does, through
    // QCoreApplication::aboutToQuit, so that no reader runs while Qt is torn down.
    static void waitForAll();
    // For tests: runs on the decoding thread before each decode, to hold it there.
    static void setHoldForTests(std::function<void()> hold);

private:
    struct Job;
    void ended(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> job_;
};

}  // namespace kivo

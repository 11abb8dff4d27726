#pragma once
// Runs one file job at a time (a board file read or written, a lesson exported) on a thread
// of its own, so that the windows keep painting and answering while it runs. The job's
// progress and its end come back to the owner's thread as queued calls; nothing of the
// job's result is touched there before its end.
#include <QObject>
#include <functional>
#include <memory>

class QThread;

#include "board/BoardFile.h"

namespace kivo {

class FileWork final : public QObject {
    Q_OBJECT
public:
    // Runs on the worker; reports through the progress it is given.
    using Job = std::function<void(FileProgress&)>;

    explicit FileWork(QObject* parent = nullptr);
    // Waits for a job under way; its end is not run.
    ~FileWork() override;

    bool running() const { return static_cast<bool>(ended_); }
    // Starts `job`; `ended` runs on this object's thread once the job has returned. One job
    // at a time: false, and nothing started, while another runs.
    bool start(Job job, std::function<void()> ended);
    // Blocks until the job under way has returned and runs its end now: for the session's
    // end, which must know before it returns whether the file was written.
    void finish();

signals:
    void began(int maximum);
    void progressed(int position);

private:
    class Progress;
    void complete(std::uint64_t job);
    void join();

    // A QThread, not a std::thread: the job makes Qt objects (files), and Qt would adopt a
    // foreign thread, which on Windows its watcher tears down behind our back.
    std::unique_ptr<QThread> thread_;
    std::function<void()> ended_;
    std::uint64_t job_ = 0;  // counts jobs: queued calls of an earlier job are dropped
};

}  // namespace kivo

#include "board/FileWork.h"

#include <QMetaObject>
#include <QThread>

namespace kivo {

// Passes the job's progress to the owner's thread, at most about 200 steps a job: each one
// is a queued call and a repaint of the bar.
class FileWork::Progress final : public FileProgress {
public:
    Progress(FileWork& owner, std::uint64_t job) : owner_(owner), job_(job) {}

    void begin(int maximum) override {
        maximum_ = maximum;
        last_ = -1;
        post([maximum](FileWork& w) { emit w.began(maximum); });
    }
    void step(int position) override {
        if (last_ >= 0 && position != maximum_ && std::int64_t(position - last_) * 200 < maximum_) return;
        last_ = position;
        post([position](FileWork& w) { emit w.progressed(position); });
    }
    void end() override {}

private:
    template <typename F>
    void post(F f) {
        QMetaObject::invokeMethod(
            &owner_,
            [owner = &owner_, job = job_, f] {
                if (owner->job_ == job && owner->running()) f(*owner);
            },
            Qt::QueuedConnection);
    }

    FileWork& owner_;
    std::uint64_t job_;
    int maximum_ = 0;
    int last_ = -1;
};

FileWork::FileWork(QObject* parent) : QObject(parent) {}

FileWork::~FileWork() { join(); }

void FileWork::join() {
    if (!thread_) return;
    thread_->wait();
    thread_.reset();
}

bool FileWork::start(Job job, std::function<void()> ended) {
    if (running()) return false;
    join();  // the last job's thread, returned already
    const std::uint64_t id = ++job_;
    ended_ = ended ? std::move(ended) : [] {};
    thread_.reset(QThread::create([this, id, job = std::move(job)] {
        Progress progress(*this, id);
        job(progress);
        QMetaObject::invokeMethod(
            this, [this, id] { complete(id); }, Qt::QueuedConnection);
    }));
    thread_->start();
    return true;
}

void FileWork::finish() {
    if (!running()) return;
    join();
    complete(job_);
}

void FileWork::complete(std::uint64_t job) {
    if (job != job_ || !running()) return;
    join();
    // Cleared first: the end may start the next job.
    auto ended = std::move(ended_);
    ended_ = nullptr;
    ended();
}

}  // namespace kivo

#include "imaging/PictureDecoder.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo {

struct PictureDecoder::Job {
    QString file;
    std::atomic<bool> stop{false};
    DecodedPicture result;  // written on the decoding thread before it ends
    Done done;
};

namespace {

// The decoding threads not yet ended, whoever started them, known by a number of their own. Only
// the window's thread adds, ends and waits.
class Running {
public:
    static Running& all() {
        static Running running;
        return running;
    }
    ~Running() { waitAll(); }  // the last resort, at the process's end

    std::uint64_t add(QThread* thread) {
        threads_.emplace_back(++count_, std::unique_ptr<QThread>(thread));
        if (!hooked_) {
            hooked_ = true;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                             [] { all().waitAll(); });
        }
        return count_;
    }
    // Once it has said it finished; nothing when waitAll came first.
    void end(std::uint64_t id) {
        const auto it = std::find_if(threads_.begin(), threads_.end(), [id](const auto& t) { return t.first == id; });
        if (it == threads_.end()) return;
        it->second->wait();
        threads_.erase(it);
    }
    void waitAll() {
        for (const auto& entry : threads_) entry.second->wait();
        threads_.clear();
    }

private:
    std::vector<std::pair<std::uint64_t, std::unique_ptr<QThread>>> threads_;
    std::uint64_t count_ = 0;
    bool hooked_ = false;
};

std::mutex holdMutex;
std::function<void()> holdForTests;

}  // namespace

PictureDecoder::PictureDecoder(QObject* parent) : QObject(parent) {}

PictureDecoder::~PictureDecoder() { cancel(); }

bool PictureDecoder::start(const QString& file, Done done) {
    if (job_) return false;
    auto job = std::make_shared<Job>();
    job->file = file;
    job->done = std::move(done);
    job_ = job;
    // A QThread, not a std::thread: under Wine, std::threads that made Qt objects faulted as they ended.
    QThread* thread = QThread::create([job] {
        std::function<void()> hold;
        {
            const std::lock_guard lock(holdMutex);
            hold = holdForTests;
        }
        if (hold) hold();
        job->result = job->stop ? DecodedPicture{} : readPicture(job->file, &job->stop);
    });
    const std::uint64_t id = Running::all().add(thread);
    // Both come back to this thread as queued calls; the first goes with this object.
    connect(thread, &QThread::finished, this, [this, job] { ended(job); });
    connect(thread, &QThread::finished, QCoreApplication::instance(), [id] { Running::all().end(id); });
    thread->start();
    return true;
}

void PictureDecoder::cancel() {
    if (!job_) return;
    job_->stop = true;
    job_.reset();
}

void PictureDecoder::ended(const std::shared_ptr<Job>& job) {
    if (job != job_) return;  // cancelled
    job_.reset();
    const Done done = std::move(job->done);
    done(std::move(job->result));
}

void PictureDecoder::waitForAll() { Running::all().waitAll(); }

void PictureDecoder::setHoldForTests(std::function<void()> hold) {
    const std::lock_guard lock(holdMutex);
    holdForTests = std::move(hold);
}

}  // namespace kivo

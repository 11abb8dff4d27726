#include "platform/x11/EndRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kivo::x11 {

namespace {

// The write end, for the signal handler: only write(2) is safe there.
volatile sig_atomic_t wakeFd = -1;

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (wakeFd >= 0 && ::write(wakeFd, &byte, 1) < 0) {
        // Full: a request is already waiting.
    }
    errno = saved;
}

}  // namespace

void EndRequest::listen(std::function<void()> handler) {
    if (reader_.joinable() || ::pipe2(pipe_, O_CLOEXEC) != 0) return;
    fcntl(pipe_[1], F_SETFL, O_NONBLOCK);  // a burst of signals never blocks the handler
    wakeFd = pipe_[1];
    reader_ = std::thread([fd = pipe_[0], handler = std::move(handler)] {
        for (;;) {
            char byte;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 0) return;  // closed, or told to stop
            handler();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

EndRequest::~EndRequest() {
    if (!reader_.joinable()) return;
    // The signals end the process again, as before; then the reader is told to stop.
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    wakeFd = -1;
    const char stop = 0;
    while (::write(pipe_[1], &stop, 1) < 0 && errno == EAGAIN) usleep(1000);
    reader_.join();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace kivo::x11

#pragma once
// SIGTERM and SIGHUP (a shutdown, `kill`, the terminal closed) as a request to end: the
// handler runs on a thread of this object's, never inside the signal handler.
#include <functional>
#include <thread>

namespace kivo::x11 {

class EndRequest {
public:
    EndRequest() = default;
    ~EndRequest();
    EndRequest(const EndRequest&) = delete;
    EndRequest& operator=(const EndRequest&) = delete;

    // From now on the signals run `handler` instead of ending the process at once.
    void listen(std::function<void()> handler);

private:
    std::thread reader_;
    int pipe_[2] = {-1, -1};
};

}  // namespace kivo::x11

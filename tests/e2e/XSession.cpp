/*
 * Starts a private Xvfb server with an optional window manager, runs programs against it, and
 * inspects or drives the windows that result. XSession makes a temporary directory, lets Processes
 * start the server there, learns the display number through a pipe, and then opens one xcb
 * connection that its later queries share. Launched programs get a cleaned environment pointing at
 * that display and a throwaway home. Window state is read with xcb requests, while searches,
 * pointer moves, monitors and resources go through command-line tools. Setup order matters: the
 * server comes before the connection, and both come before the window manager.
 */
#include "XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace {

// xcb allocates replies and events with malloc, so they have to be released with free; the default
// deleter of unique_ptr would use delete on them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Wraps the raw reply so it is freed at the end of the caller's scope. A request that failed gives
// a null reply, and callers must test for that before reading fields; in most queries here null
// simply means the window has gone.
template <typename T>
Reply<T> take(T* reply, xcb_generic_error_t* error) {
    std::free(error);
    return Reply<T>(reply);
}

// Closes a descriptor on every path out, exceptions included.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Setting the field to -1 makes a second call harmless, so a descriptor can be closed early
    // and the destructor then does nothing. startServer and run depend on this for the write ends
    // of their pipes.
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Appends the text for errno when it is nonzero, so call it straight after the failing system
// call, before anything else can change errno.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

// Fills in either the exit code or the signal, with exited telling which one counts. A program
// that returned 3 gives exited true and code 3; one ended by SIGKILL leaves exited untouched and
// has signal 9.
ExitStatus decodeStatus(int status) {
    ExitStatus s;
    if (WIFEXITED(status)) {
        s.exited = true;
        s.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        s.signal = WTERMSIG(status);
    }
    return s;
}

// Resolved before fork, so the child only has to call execve.
std::string resolveProgram(const std::string& name, const Environment& env) {
    // A name with a slash is taken as a path and returned unchecked, so a bad one shows up later
    // as exit code 127 from the child.
    if (name.find('/') != std::string::npos) return name;
    auto path = env.find("PATH");
    std::istringstream dirs(path != env.end() ? path->second : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current directory: "/a::/b" tries /a/name, then
        // ./name, then /b/name. The PATH searched is the one given to the child, not the one of
        // this process.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("program not found on PATH: " + name);
}

// Starts argv as leader of its own process group and returns its pid, which is also the group id
// that the kill calls elsewhere negate. Strings and pointer arrays are built before fork because
// allocating memory in the child could deadlock if another thread held the heap lock. The caller
// keeps ownership of the descriptors and has to reap the child.
pid_t spawn(const std::vector<std::string>& argv, const Environment& env, int outFd, int errFd, int keepFd) {
    if (argv.empty()) throw std::invalid_argument("empty command");
    const std::string program = resolveProgram(argv[0], env);
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Pointers are taken only after envStrings has stopped growing; a push_back that reallocates
    // would move the strings and leave earlier pointers dangling.
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        ::dup2(devNull.fd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // Clears close-on-exec in the child's copy alone, so this one descriptor survives execve
        // under its own number. The descriptors duplicated onto 0, 1 and 2 need no such step,
        // since dup2 leaves the flag off on the new number.
        if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
        ::execve(program.c_str(), args.data(), envp.data());
        // Reached only if execve failed. _exit skips the atexit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice. 127 is the code shells
        // use for a command that could not be found.
        _exit(127);
    }
    ::setpgid(pid, pid);  // both sides set it, so no signal can miss the group
    return pid;
}

// Makes a name fit for a file name by replacing other characters one for one, so "my app/1"
// becomes "my_app_1". Different names can map to the same result; the number that start puts in
// front keeps the log files apart.
std::string safeName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return s;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& os, const std::optional<Rect>& r) { return r ? os << *r : os << "(no window)"; }

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& s) {
    return s.exited ? os << "exit code " << s.code : os << "killed by signal " << s.signal;
}

// Counts exact matches only, with no tolerance, so blended or antialiased edge pixels are left
// out.
std::size_t Image::count(Rgb colour) const { return std::size_t(std::count(pixels.begin(), pixels.end(), colour)); }

Environment currentEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        // Entries without one are dropped, and a repeated name keeps its last value.
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

// Gives an empty string when the file cannot be opened, so a missing log does not stop logs() from
// building its report. Callers cannot tell a missing file from an empty one.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------------------------------

Processes::Processes(std::filesystem::path logDir) : logDir_(std::move(logDir)) {}

Processes::~Processes() {
    // The negative pid addresses the whole process group, so helpers started by a program are told
    // to stop too. Going backwards signals the newest programs first and the X server, which was
    // started before its clients, last.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) ::kill(-it->child.pid, SIGTERM);
    pollUntil(
        [&] {
            bool all = true;
            // reap stands on the left so that it runs for each entry in every round; with the
            // operands swapped, one program still running would stop the later ones from being
            // collected.
            for (auto& e : entries_) all = reap(e) && all;
            return all;
        },
        3s);
    // Leaders that ignored SIGTERM, and anything left in their groups.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        ::kill(-it->child.pid, SIGKILL);
        // The blocking wait is for leaders not yet collected. They have just been sent SIGKILL,
        // which cannot be ignored, and waiting removes the zombie.
        if (!it->status) {
            int status = 0;
            ::waitpid(it->child.pid, &status, 0);
        }
    }
}

// Opens the log files, starts the program and records it so that logs() and the destructor can
// reach it. The entry is added only after spawn succeeds; if spawn throws, nothing is recorded and
// the next start reuses the number. The log descriptors of this process close on return, while the
// child keeps its own copies.
Child Processes::start(const LaunchOptions& options) {
    std::ostringstream base;
    // The running number keeps log names unique and in start order: the first program, Xvfb, gets
    // "01-Xvfb.log", and an openbox started next gets "02-openbox.log".
    base << std::setw(2) << std::setfill('0') << entries_.size() + 1 << "-" << safeName(options.name);
    Child child;
    child.name = options.name;
    child.output = logDir_ / (base.str() + ".log");
    Fd out(::open(child.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0) fail("cannot create " + child.output.string());
    Fd err;
    if (options.separateStderr) {
        child.errors = logDir_ / (base.str() + ".err");
        err.fd = ::open(child.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err.fd < 0) fail("cannot create " + child.errors.string());
    }
    // Without a separate error file both streams share one open file and so one offset, which lets
    // their output interleave instead of overwriting each other.
    child.pid = spawn(options.argv, options.env, out.fd, err.fd >= 0 ? err.fd : out.fd, options.inheritFd);
    entries_.push_back({child, std::nullopt});
    return child;
}

Processes::Entry* Processes::find(const Child& child) {
    for (auto& e : entries_)
        if (e.child.pid == child.pid) return &e;
    return nullptr;
}

// Collects the exit status without blocking and says whether the program has ended. The result is
// kept in the entry because the kernel hands out a status once; a second waitpid for the same pid
// would fail. A return of 0 from waitpid means still running, and EINTR leaves the question for
// the next call.
bool Processes::reap(Entry& entry) {
    if (entry.status) return true;
    int status = 0;
    const pid_t r = ::waitpid(entry.child.pid, &status, WNOHANG);
    if (r == entry.child.pid)
        entry.status = decodeStatus(status);
    else if (r < 0 && errno != EINTR)
        entry.status = ExitStatus{};  // not ours any more
    return entry.status.has_value();
}

// Waits up to the timeout and returns the status, or nothing if the program is still running. An
// unknown child throws here, whereas running() answers false for it and stop() ignores it.
std::optional<ExitStatus> Processes::waitExit(const Child& child, std::chrono::milliseconds timeout) {
    Entry* e = find(child);
    if (!e) throw std::invalid_argument("not a child of these processes: " + child.name);
    pollUntil([&] { return reap(*e); }, timeout, 20ms);
    return e->status;
}

bool Processes::running(const Child& child) {
    Entry* e = find(child);
    return e && !reap(*e);
}

// Asks the group to end with SIGTERM and turns to SIGKILL once the grace period has passed. The
// status is stored in both cases, so later calls to running() or waitExit() answer from the entry
// instead of waiting on a pid already collected.
void Processes::stop(const Child& child, std::chrono::milliseconds grace) {
    Entry* e = find(child);
    if (!e) return;
    ::kill(-child.pid, SIGTERM);
    if (!waitExit(child, grace)) {
        ::kill(-child.pid, SIGKILL);
        int status = 0;
        if (::waitpid(child.pid, &status, 0) == child.pid) e->status = decodeStatus(status);
    }
    ::kill(-child.pid, SIGKILL);  // stragglers in the group
}

// Runs a command to its end and captures both streams. The child is not entered in entries_, so
// neither logs() nor the destructor knows it, and it has to be reaped before this returns. On a
// timeout status stays unset while out and err hold what was read until then.
CommandResult Processes::run(const std::vector<std::string>& argv, const Environment& env,
                             std::chrono::milliseconds timeout) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) fail("pipe");
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe");
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    const pid_t pid = spawn(argv, env, outWrite.fd, errWrite.fd, -1);
    // The write ends in this process must be closed now. As long as any copy is open, read does
    // not report end of file, and the loop below would run until the deadline even for a command
    // that finished at once.
    outWrite.reset();
    errWrite.reset();

    CommandResult result;
    const auto deadline = Clock::now() + timeout;
    // Both pipes are watched together. Reading one to its end first could deadlock: the child
    // would block on the other pipe once its buffer was full, and so never close the first.
    pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openPipes = 2;
    while (openPipes > 0 && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast to milliseconds rounds down, so 0.4 ms left would become 0 and make the loop
        // spin; at least 1 is passed. This also keeps a negative value out, which poll would take
        // as waiting without limit.
        if (::poll(fds, 2, int(std::max<long long>(1, left.count()))) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --openPipes;
            }
        }
    }
    int status = 0;
    // Closed pipes do not prove that the process has ended, so its exit is awaited separately with
    // whatever remains of the same deadline. The time spent reading counts against the one
    // timeout.
    const bool ended =
        pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                  std::max(std::chrono::milliseconds(0),
                           std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())),
                  10ms);
    if (ended) {
        result.status = decodeStatus(status);
    } else {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return result;
}

// Reaps first so that each heading shows the current state, then appends the whole log in start
// order. The exceptions thrown when the server or window manager fails to start carry this text.
std::string Processes::logs() {
    std::ostringstream s;
    for (auto& e : entries_) {
        reap(e);
        s << "----- " << e.child.name << " (pid " << e.child.pid << ", ";
        if (e.status)
            s << *e.status;
        else
            s << "running";
        s << ") -----\n" << readFile(e.child.output);
        if (!e.child.errors.empty()) s << "----- " << e.child.name << " stderr -----\n" << readFile(e.child.errors);
    }
    return s.str();
}

// Finds a display number with neither a socket nor a lock file, trying 1000, 1007, 1014 and so on.
// The number is looked up, not reserved. A file system error counts as absent because exists()
// with an error code returns false.
std::string unusedDisplay() {
    namespace fs = std::filesystem;
    for (int n = 1000; n < 30000; n += 7) {
        const auto number = std::to_string(n);
        std::error_code ec;
        if (!fs::exists("/tmp/.X11-unix/X" + number, ec) && !fs::exists("/tmp/.X" + number + "-lock", ec))
            return ":" + number;
    }
    throw std::runtime_error("no free display number");
}

// ---------------------------------------------------------------------------------------

TempDirectory::TempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing X characters in place, so the pattern has to be a writable
    // string, and after the call it holds the real path. An empty TMPDIR is treated like an unset
    // one.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-e2e-XXXXXX";
    if (!::mkdtemp(pattern.data())) fail("mkdtemp " + pattern);
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    // The error code overload keeps remove_all from throwing on files it cannot delete, since an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void XSession::ConnectionDeleter::operator()(xcb_connection_t* c) const { xcb_disconnect(c); }

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(Options options)
    : dir_(std::make_unique<TempDirectory>()), processes_(std::make_unique<Processes>(dir_->path())) {
    // startServer needs processes_, which in turn is built from the path of dir_, so dir_ must be
    // declared before processes_ in the class. Everything after this line depends on the display
    // name it returns.
    display_ = startServer(options);

    env_ = currentEnvironment();
    env_["DISPLAY"] = display_;
    // With the XDG directories unset, programs fall back to paths under HOME, which is replaced
    // below; otherwise the user's own values would win over it. The other two could steer a
    // toolkit away from the X display set above.
    for (const char* name :
         {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env_.erase(name);
    // Nothing the programs save may leak into the real home, or from one test to the next.
    const auto home = dir_->path() / "home";
    std::filesystem::create_directories(home);
    env_["HOME"] = home.string();

    int screenNumber = 0;
    conn_.reset(xcb_connect(display_.c_str(), &screenNumber));
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for; a null test would not notice it.
    if (xcb_connection_has_error(conn_.get())) throw std::runtime_error("cannot connect to " + display_);
    const xcb_setup_t* setup = xcb_get_setup(conn_.get());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    root_ = screen->root;
    rootVisual_ = screen->root_visual;
    rootDepth_ = screen->root_depth;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    // Looks up the root visual among all depths to learn which bits of a pixel hold red, green and
    // blue. decode and pixelValue rely on these masks.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == rootVisual_) {
                masks_[0] = v.data->red_mask;
                masks_[1] = v.data->green_mask;
                masks_[2] = v.data->blue_mask;
            }
        }
    }
    // The colour conversions shift by the trailing zeros of a mask and divide by its maximum, so a
    // zero mask would mean a shift by 32 and a division by zero. Stopping here lets them go
    // without a check.
    if (!masks_[0] || !masks_[1] || !masks_[2]) throw std::runtime_error("root visual is not true colour");

    // Has to come last: launching needs env_, and detecting that the manager is up needs the
    // connection and root_.
    if (options.windowManager) startWindowManager(options.manager);
}

XSession::~XSession() = default;

// Starts Xvfb and returns its display name, such as ":12". The server picks a free number by
// itself and reports it on the inherited pipe, so parallel sessions do not compete for a fixed
// one.
std::string XSession::startServer(const Options& options) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    Fd readEnd(fds[0]), writeEnd(fds[1]);
    LaunchOptions launch;
    launch.name = "Xvfb";
    launch.argv = {
        "Xvfb",     "-displayfd", std::to_string(writeEnd.fd),
        "-noreset", "-nolisten",  "tcp",
        "-screen",  "0",          std::to_string(options.width) + "x" + std::to_string(options.height) + "x24"};
    // env_ is not filled in yet, since it needs the display this function returns, so the server
    // gets the plain environment of this process.
    launch.env = currentEnvironment();
    launch.inheritFd = writeEnd.fd;
    processes_->start(launch);
    writeEnd.reset();  // so a server that dies shows up as end of file

    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + 20s;
    // The text may arrive in pieces, so reading goes on until the newline shows the number is
    // complete. Without that check "12" could be taken as "1".
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{readEnd.fd, POLLIN, 0};
        // The time left is tested before poll is called, because a negative timeout would make
        // poll wait forever. Both tests lead to the same error, with the server's log attached.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) == 0)
            throw std::runtime_error("Xvfb did not report a display in time\n" + processes_->logs());
        char buffer[32];
        const ssize_t n = ::read(readEnd.fd, buffer, sizeof buffer);
        if (n == 0) throw std::runtime_error("Xvfb exited before reporting a display\n" + processes_->logs());
        if (n > 0) number.append(buffer, std::size_t(n));
    }
    number.erase(number.find('\n'));
    return ":" + number;
}

void XSession::startWindowManager(const std::string& manager) {
    // xfwm4 reads its settings over a session bus: one of its own, ended with it.
    const Child wm = manager == "xfwm4"
                         ? launch("xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"})
                         : launch("openbox", {"openbox", "--sm-disable"});
    // EWMH: the window manager is up once the root names a check window that exists.
    const std::uint32_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const bool up = pollUntil(
        [&] {
            // Ending the wait at once for a dead manager saves the full 20 seconds. The test after
            // the loop asks again, so this true is not mistaken for success.
            if (!processes_->running(wm)) return true;  // reported below
            xcb_generic_error_t* error = nullptr;
            auto prop =
                take(xcb_get_property_reply(
                         conn_.get(), xcb_get_property(conn_.get(), 0, root_, check, XCB_ATOM_WINDOW, 0, 1), &error),
                     error);
            // The property is one 32-bit window id, hence 4 bytes. An id alone is not enough, as
            // it may be left over from a manager that has gone, so the window's attributes are
            // requested too.
            if (!prop || xcb_get_property_value_length(prop.get()) != 4) return false;
            const auto window = *static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
            auto attributes = take(
                xcb_get_window_attributes_reply(conn_.get(), xcb_get_window_attributes(conn_.get(), window), &error),
                error);
            return attributes != nullptr;
        },
        20s);
    if (!up || !processes_->running(wm)) throw std::runtime_error(manager + " did not come up\n" + processes_->logs());
}

// Runs in the session environment, so the program connects to this display and saves under the
// temporary home. It returns without waiting for a window; callers have to poll for one.
Child XSession::launch(const std::string& name, const std::vector<std::string>& argv) {
    LaunchOptions options;
    options.name = name;
    options.argv = argv;
    options.env = env_;
    return processes_->start(options);
}

CommandResult XSession::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    return Processes::run(argv, env_, timeout);
}

CommandResult XSession::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// Returns the window ids xdotool prints, one decimal number per line, or an empty list when
// nothing matched. Up to five attempts are made, and a timeout counts as a failed one.
std::vector<WindowId> XSession::search(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"search"};
    argv.insert(argv.end(), args.begin(), args.end());
    // xdotool exits with 1 both when nothing matched and when a window vanished mid-search
    // (an X error, reported on stderr); only the latter is worth another try.
    CommandResult r;
    for (int attempt = 0;; ++attempt) {
        r = xdotool(argv);
        // Exit code 0, or 1 with nothing on stderr, is a real answer. Code 1 with an error text, a
        // signal or a timeout leads to another attempt.
        const bool answered =
            r.status && r.status->exited && (r.status->code == 0 || (r.status->code == 1 && r.err.empty()));
        if (answered) break;
        if (attempt == 4) throw std::runtime_error("xdotool search failed: " + r.err);
    }
    std::vector<WindowId> ids;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(WindowId(std::stoul(line)));
    return ids;
}

std::vector<WindowId> XSession::findWindowsByClass(const std::string& pattern, bool onlyVisible) {
    if (onlyVisible) return search({"--onlyvisible", "--class", pattern});
    return search({"--class", pattern});
}

std::vector<WindowId> XSession::findWindowsByName(const std::string& pattern, bool onlyVisible) {
    if (onlyVisible) return search({"--onlyvisible", "--name", pattern});
    return search({"--name", pattern});
}

// Gives the window's inside area in root coordinates, without its border. The geometry reply is
// relative to the parent, which under a window manager may be a frame, so the position comes from
// translating the point 0,0 to the root. Nothing is returned if the window vanished before either
// reply.
std::optional<Rect> XSession::windowArea(WindowId window) {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto geometry = take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error), error);
    auto origin =
        take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root_, 0, 0), &error), error);
    if (!geometry || !origin) return std::nullopt;
    return Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

std::optional<Rect> XSession::frameGeometry(WindowId window) {
    xcb_connection_t* c = conn_.get();
    xcb_window_t top = window;
    // Climbs from the client to the ancestor directly below the root, which is the manager's frame
    // if there is one and the window itself otherwise. A window destroyed on the way ends the
    // search with no result.
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        auto tree = take(xcb_query_tree_reply(c, xcb_query_tree(c, top), &error), error);
        if (!tree) return std::nullopt;
        if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
        top = tree->parent;
    }
    xcb_generic_error_t* error = nullptr;
    auto geometry = take(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), &error), error);
    auto area = windowArea(top);
    if (!geometry || !area) return std::nullopt;
    const int border = geometry->border_width;
    // windowArea leaves out the X border, so it is added on each side: an area of 100x50 at 10,10
    // with a border of 2 becomes 104x54 at 8,8.
    return Rect{area->x - border, area->y - border, area->width + 2 * border, area->height + 2 * border};
}

std::optional<std::uint32_t> XSession::windowPid(WindowId window) {
    xcb_generic_error_t* error = nullptr;
    auto prop =
        take(xcb_get_property_reply(
                 conn_.get(), xcb_get_property(conn_.get(), 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                 &error),
             error);
    if (!prop || xcb_get_property_value_length(prop.get()) != 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
}

// Viewable means that the window and all its ancestors are mapped, which is stricter than the
// window itself being mapped. A window that no longer exists counts as not viewable.
bool XSession::viewable(WindowId window) {
    xcb_generic_error_t* error = nullptr;
    auto attributes = take(
        xcb_get_window_attributes_reply(conn_.get(), xcb_get_window_attributes(conn_.get(), window), &error), error);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Reads from the root window, so the picture holds what is on screen, overlapping windows
// included. The area has to lie within the screen, or the server refuses the request and this
// throws.
Image XSession::screenshot(const Rect& area) {
    xcb_connection_t* c = conn_.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bitsPerPixel = 0, pad = 32;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == rootDepth_) {
            bitsPerPixel = f.data->bits_per_pixel;
            pad = f.data->scanline_pad;
        }
    }
    // The loop below steps four bytes per pixel, so another layout would be read wrongly. A depth
    // of 24 is commonly stored in 32 bits, which is why the format is looked up by depth.
    if (bitsPerPixel != 32) throw std::runtime_error("only 32 bits per pixel screens are read");

    xcb_generic_error_t* error = nullptr;
    auto reply = take(xcb_get_image_reply(
                          c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.x), std::int16_t(area.y),
                                        std::uint16_t(area.width), std::uint16_t(area.height), ~0u),
                          &error),
                      error);
    if (!reply) {
        std::ostringstream s;
        s << "cannot read the screen at " << area;
        throw std::runtime_error(s.str());
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    // Rounds a row up to the server's padding unit and turns bits into bytes: 3 pixels of 32 bits
    // with a pad of 32 give (96 + 31) / 32 * 32 / 8 = 12.
    const std::size_t stride = std::size_t((area.width * bitsPerPixel + pad - 1) / pad * pad / 8);
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    Image image;
    image.area = area;
    image.pixels.reserve(std::size_t(area.width) * std::size_t(area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const std::uint8_t* p = data + stride * std::size_t(y) + std::size_t(x) * 4;
            // Builds the value from bytes, so the byte order of this machine does not matter. With
            // the least significant byte first, 99 66 33 00 in hex becomes 0x00336699. The widest
            // shift is done unsigned because a high byte would overflow an int.
            const std::uint32_t v = lsbFirst ? (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24)
                                             : (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            image.pixels.push_back(decode(v));
        }
    }
    return image;
}

// Moves each channel down to bit 0 and scales it to 0..255. With the red mask 0xff0000 the value
// 0x336699 gives 0x33; a 5-bit channel at its maximum of 31 gives 31 * 255 / 31 = 255.
Rgb XSession::decode(std::uint32_t value) const {
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = masks_[i];
        const std::uint32_t max = mask >> std::countr_zero(mask);
        channels[i] = std::uint8_t(((value & mask) >> std::countr_zero(mask)) * 255u / max);
    }
    return {channels[0], channels[1], channels[2]};
}

std::uint32_t XSession::pixelValue(Rgb colour) const {
    const std::uint8_t channels[3] = {colour.r, colour.g, colour.b};
    std::uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = masks_[i];
        const std::uint32_t max = mask >> std::countr_zero(mask);
        // Inverse of decode; adding 127 rounds to nearest. Channels of 8 bits come back unchanged,
        // while narrower ones lose detail: 128 in 5 bits is (128 * 31 + 127) / 255 = 16, which
        // decode turns into 131.
        value |= ((channels[i] * max + 127) / 255) << std::countr_zero(mask);
    }
    return value;
}

// Creates the atom if the server does not have it yet, so a name no program has used still gets a
// valid id. Each call is a round trip, as nothing is cached.
std::uint32_t XSession::atom(const char* name) {
    xcb_generic_error_t* error = nullptr;
    auto reply = take(xcb_intern_atom_reply(
                          conn_.get(), xcb_intern_atom(conn_.get(), 0, std::uint16_t(std::strlen(name)), name), &error),
                      error);
    if (!reply) throw std::runtime_error(std::string("cannot intern ") + name);
    return reply->atom;
}

// Asks for something cheap and waits for the answer. The server handles the requests of one
// connection in order, so once the reply is here, all earlier requests have been carried out.
void XSession::sync() {
    xcb_generic_error_t* error = nullptr;
    take(xcb_get_input_focus_reply(conn_.get(), xcb_get_input_focus(conn_.get()), &error), error);
}

void XSession::setRootColour(Rgb colour) {
    const std::uint32_t pixel = pixelValue(colour);
    xcb_change_window_attributes(conn_.get(), root_, XCB_CW_BACK_PIXEL, &pixel);
    // A new background pixel does not repaint what is already shown; clearing does. A width and
    // height of 0 mean up to the window's edges, so this covers the whole root.
    xcb_clear_area(conn_.get(), 0, root_, 0, 0, 0, 0);
    sync();
}

WindowId XSession::showColourWindow(const Rect& area, Rgb colour, bool overrideRedirect) {
    xcb_connection_t* c = conn_.get();
    const xcb_window_t window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, lowest first: the background pixel
    // comes before override-redirect.
    const std::uint32_t values[] = {pixelValue(colour), overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root_, std::int16_t(area.x), std::int16_t(area.y),
                      std::uint16_t(area.width), std::uint16_t(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      rootVisual_, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!overrideRedirect) {
        // WM_NORMAL_HINTS with USPosition | USSize: the window manager keeps it where asked.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2;
        hints[1] = std::uint32_t(area.x);
        hints[2] = std::uint32_t(area.y);
        hints[3] = std::uint32_t(area.width);
        hints[4] = std::uint32_t(area.height);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
    }
    static constexpr char kClass[] = "e2e-colour\0E2eColour";
    // WM_CLASS holds two strings, instance and class, each ended by a zero byte. The full sizeof
    // keeps the final zero, 21 bytes in all, whereas the name below is sent without its
    // terminator.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    static constexpr char kName[] = "e2e colour window";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kName - 1,
                        kName);
    xcb_map_window(c, window);
    xcb_flush(c);
    // A window manager intercepts the map request and maps the window later on its own, so a round
    // trip to the server would not be enough. If it does not appear, the window is destroyed
    // before throwing.
    if (!pollUntil([&] { return viewable(window); }, 5s)) {
        destroyWindow(window);
        throw std::runtime_error("the colour window did not become viewable");
    }
    return window;
}

// Creates a bar across the top edge and asks the window manager to keep that strip free. The
// properties are set before mapping so the manager finds them when it first handles the window.
// Unlike showColourWindow this does not wait for the dock to become viewable.
WindowId XSession::showTopDock(int height, Rgb colour) {
    xcb_connection_t* c = conn_.get();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {pixelValue(colour)};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root_, 0, 0, std::uint16_t(width_), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_, XCB_CW_BACK_PIXEL, values);
    const std::uint32_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    // The third number reserves height at the top, and the tenth is the last column it covers: a
    // width of 1280 gives 0 to 1279. The older _NET_WM_STRUT below has no ranges and takes just
    // the first four numbers.
    const std::uint32_t strut[12] = {0, 0, std::uint32_t(height), 0, 0, 0, 0, 0, 0, std::uint32_t(width_ - 1), 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    // USPosition | USSize: without them openbox places the dock like any new window, mid-screen.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;
    hints[3] = std::uint32_t(width_);
    hints[4] = std::uint32_t(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    xcb_map_window(c, window);
    xcb_flush(c);
    sync();
    return window;
}

void XSession::setFullScreen(WindowId window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
    message.data.data32[3] = 1;  // from an application
    // The request goes to the root with the substructure masks, where the window manager listens,
    // since the state belongs to the manager. It is only sent here; callers have to poll
    // windowStates to see it take effect.
    xcb_send_event(conn_.get(), 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn_.get());
}

std::vector<std::string> XSession::windowStates(WindowId window) {
    xcb_connection_t* c = conn_.get();
    std::vector<std::string> names;
    xcb_generic_error_t* error = nullptr;
    auto prop = take(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), &error),
        error);
    if (!prop) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(prop.get()));
    // Atoms are 4 bytes each, and at most 64 are requested. An unset property has length 0, so a
    // window without states and one that has vanished both give an empty list.
    const int n = xcb_get_property_value_length(prop.get()) / 4;
    for (int i = 0; i < n; ++i) {
        auto name = take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), &error), error);
        if (name)
            names.emplace_back(xcb_get_atom_name_name(name.get()),
                               std::size_t(xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

// Gives the window manager's own list, bottom to top, made of client windows. It is empty without
// a manager that publishes it, and it can lag behind the server. serverStackingOrder asks the
// server instead and sees the root's direct children, which may be frames and include
// override-redirect windows.
std::vector<WindowId> XSession::stackingOrder() {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto prop =
        take(xcb_get_property_reply(
                 c, xcb_get_property(c, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024), &error),
             error);
    if (!prop) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
    return {ids, ids + xcb_get_property_value_length(prop.get()) / 4};
}

std::vector<WindowId> XSession::serverStackingOrder() {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto tree = take(xcb_query_tree_reply(c, xcb_query_tree(c, root_), &error), error);
    if (!tree) return {};
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    return {ids, ids + xcb_query_tree_children_length(tree.get())};
}

// Besides a window id this can be 0 for no focus or 1 for focus that follows the pointer, both
// special values of the protocol. A failed request gives 0 as well.
WindowId XSession::inputFocus() {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto focus = take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error), error);
    return focus ? focus->focus : 0;
}

bool XSession::selectionOwned(const char* selection) {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto owner = take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(selection)), &error), error);
    return owner && owner->owner != XCB_NONE;
}

void XSession::destroyWindow(WindowId window) {
    xcb_destroy_window(conn_.get(), window);
    sync();
}

void XSession::setWindowTitle(WindowId window, const std::string& title, TitleProperties which) {
    xcb_connection_t* c = conn_.get();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(title.size()), title.data());
    // Setting just the old property also removes the newer one. Otherwise a stale _NET_WM_NAME
    // would stay and win over the new title, in windowTitle as well as in programs that prefer it.
    if (which == TitleProperties::Both)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.data());
    else
        xcb_delete_property(c, window, atom("_NET_WM_NAME"));
    sync();
}

// Prefers _NET_WM_NAME and falls back to WM_NAME. No value means that the window could not be
// read, and an empty string that neither property is set or that the title found is empty. The
// bytes are returned as stored, without converting their encoding.
std::optional<std::string> XSession::windowTitle(WindowId window) {
    xcb_connection_t* c = conn_.get();
    for (const std::uint32_t property : {atom("_NET_WM_NAME"), std::uint32_t(XCB_ATOM_WM_NAME)}) {
        xcb_generic_error_t* error = nullptr;
        auto prop = take(xcb_get_property_reply(
                             c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), &error),
                         error);
        if (!prop) return std::nullopt;
        if (prop->type == XCB_ATOM_NONE) continue;
        const auto* text = static_cast<const char*>(xcb_get_property_value(prop.get()));
        return std::string(text, std::size_t(xcb_get_property_value_length(prop.get())));
    }
    return std::string();
}

WindowId XSession::activeWindow() {
    xcb_connection_t* c = conn_.get();
    xcb_generic_error_t* error = nullptr;
    auto prop = take(xcb_get_property_reply(
                         c, xcb_get_property(c, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), &error),
                     error);
    if (!prop || xcb_get_property_value_length(prop.get()) < 4) return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
}

// Replaces the event mask this connection had on the window. X lets one client at a time select
// button presses on a window, so this suits windows where no other client has done so. The closing
// round trip means later clicks are covered.
void XSession::recordButtons(WindowId window) {
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_change_window_attributes(conn_.get(), window, XCB_CW_EVENT_MASK, &mask);
    sync();
}

// Drains the connection's queue into buttonEvents_, then hands out the entries for one window in
// order of arrival and removes them. Events for other windows stay stored until they are asked
// for, so windows can be queried in any order.
std::vector<ButtonEvent> XSession::takeButtonEvents(WindowId window) {
    sync();  // so everything the server sent so far has arrived
    while (xcb_generic_event_t* raw = xcb_poll_for_event(conn_.get())) {
        const Reply<xcb_generic_event_t> event(raw);
        // The top bit marks events sent by another client rather than the server; masking it lets
        // both kinds match. Anything else in the queue, including errors from unchecked requests,
        // is dropped here.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_BUTTON_PRESS && type != XCB_BUTTON_RELEASE) continue;
        // Presses and releases share one layout.
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(raw);
        buttonEvents_.push_back(
            {b->event, ButtonEvent{type == XCB_BUTTON_PRESS, b->detail, b->root_x, b->root_y, b->time}});
    }
    std::vector<ButtonEvent> taken;
    std::erase_if(buttonEvents_, [&](const auto& entry) {
        if (entry.first != window) return false;
        taken.push_back(entry.second);
        return true;
    });
    return taken;
}

bool XSession::grabKey(std::uint32_t keysym) {
    xcb_connection_t* c = conn_.get();
    const std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(xcb_key_symbols_alloc(c),
                                                                                   xcb_key_symbols_free);
    const Reply<xcb_keycode_t> keycodes(symbols ? xcb_key_symbols_get_keycode(symbols.get(), keysym) : nullptr);
    if (!keycodes || *keycodes.get() == XCB_NO_SYMBOL)
        throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    // The key alone, with Caps Lock and with Num Lock (Mod2 here): not every modifier, which
    // would clash with a window manager's own Super+key bindings.
    bool all = true;
    // One keysym can sit on several keycodes, in a list ended by XCB_NO_SYMBOL. X matches grabs on
    // the exact modifier state, so each lock combination needs its own: four grabs per keycode. A
    // refused grab makes the result false, but those already made stay in place.
    for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        for (const int mods :
             {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_generic_error_t* error = xcb_request_check(
                c,
                xcb_grab_key_checked(c, 1, root_, std::uint16_t(mods), *k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            all = all && !error;
            std::free(error);
        }
    }
    return all;
}

void XSession::movePointer(int x, int y) {
    const CommandResult r = xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    if (!r.ok()) throw std::runtime_error("xdotool mousemove failed: " + r.err);
}

// Adds the monitors in order and stops at the first failure, leaving earlier ones defined. The
// position in the list becomes the number in the name, so the first is M0.
bool XSession::setMonitors(const std::vector<Rect>& monitors) {
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (!addMonitor(int(i), monitors[i])) return false;
    return true;
}

bool XSession::addMonitor(int index, const Rect& area) {
    // Converts pixels to millimetres at 96 dots per inch, in integers: 1920 * 254 / 960 = 508. A
    // 1920x1080 monitor at the origin becomes "1920/508x1080/285+0+0".
    const auto millimetres = [](int pixels) { return std::to_string(pixels * 254 / 960); };
    const std::string geometry = std::to_string(area.width) + "/" + millimetres(area.width) + "x" +
                                 std::to_string(area.height) + "/" + millimetres(area.height) + "+" +
                                 std::to_string(area.x) + "+" + std::to_string(area.y);
    // The first is the primary and takes the server's one output, so the screen-wide monitor
    // made from that output goes.
    return run({"xrandr", "--setmonitor", (index == 0 ? "*M" : "M") + std::to_string(index), geometry,
                index == 0 ? "screen" : "none"})
        .ok();
}

// The star that addMonitor puts before the first name marks the primary and is not part of the
// name, so M0 is removed without it.
bool XSession::removeMonitor(int index) { return run({"xrandr", "--delmonitor", "M" + std::to_string(index)}).ok(); }

void XSession::mergeXResources(const std::string& lines) {
    const std::filesystem::path file = directory() / "Xresources";
    {
        // The inner block closes the stream before xrdb starts; otherwise the text could still be
        // in the buffer and xrdb would read an incomplete file.
        std::ofstream out(file);
        out << lines << '\n';
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    // Skips the C preprocessor, so lines are taken literally and none needs to be installed.
    // Merging keeps resources set earlier and replaces those with the same name.
    const CommandResult r = run({"xrdb", "-nocpp", "-merge", file.string()});
    if (!r.ok()) throw std::runtime_error("xrdb -merge failed: " + r.err);
}

}  // namespace e2e

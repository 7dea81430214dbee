#include "core/child_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tradewick::components {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t max_output = 64 * 1024;

// Reads what is there now (waiting up to timeout_ms for the first bytes); false at the end of
// the pipe or on an error.
bool read_available(int fd, std::string& out, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0) {
        return errno == EINTR;
    }
    if (ready == 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (n == 0) {
        return false;
    }
    out.append(buffer, static_cast<std::size_t>(
                           std::min(max_output - out.size(), static_cast<std::size_t>(n))));
    return true;
}

// Puts SIGCHLD back to its default for the probe's time: a launcher may have left it ignored,
// and then the child's status could not be waited for.
class DefaultChildSignal {
  public:
    DefaultChildSignal() {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        m_saved = ::sigaction(SIGCHLD, &dfl, &m_old) == 0;
    }
    ~DefaultChildSignal() {
        if (m_saved) {
            ::sigaction(SIGCHLD, &m_old, nullptr);
        }
    }
    DefaultChildSignal(const DefaultChildSignal&) = delete;
    DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;

  private:
    struct sigaction m_old {};
    bool m_saved = false;
};

}  // namespace

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ChildOutput run_in_child(const std::function<void(int fd)>& work,
                         std::chrono::milliseconds deadline) {
    ChildOutput result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    DefaultChildSignal child_signal;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        int status = 0;
        try {
            work(fds[1]);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(fds[1]);

    const auto end = Clock::now() + deadline;
    bool open = true;
    int status = 0;
    bool ended = false;
    while (true) {
        if (open) {
            open = read_available(fds[0], result.output, 10);
        } else {
            // The pipe is closed but the child has not ended yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR)) {
            ended = waited == pid;
            // What it wrote before it ended, even when something it started keeps the pipe.
            while (open) {
                pollfd p{fds[0], POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0) {
                    break;
                }
                open = read_available(fds[0], result.output, 0);
            }
            break;
        }
        if (Clock::now() >= end) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
    }
    ::close(fds[0]);
    result.completed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace tradewick::components

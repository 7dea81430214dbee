/*
 * Runs small lambdas in child processes through run_in_child and checks what it reports back: the
 * text the child wrote to its descriptor, and whether the child ended by returning. The tests
 * cover different endings, a passed deadline, a helper that outlives the child and an ignored
 * SIGCHLD.
 */
#include "core/child_probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace tradewick::components {
namespace {

using namespace std::chrono_literals;

TEST(ChildProbe, CompletesOnlyWhenTheChildReturns) {
    struct Case {
        const char* name;
        void (*end)();  // how the child ends after writing
        bool completed;
    };
    const Case cases[] = {
        {"returns", [] {}, true},
        {"throws", [] { throw std::runtime_error("no"); }, false},
        {"exits with status 3", [] { ::_exit(3); }, false},
        {"is killed by a signal", [] { ::kill(::getpid(), SIGKILL); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutput out = run_in_child(
            [&](int fd) {
                write_all(fd, "answer\n");
                c.end();
            },
            30s);
        EXPECT_EQ(out.completed, c.completed);
        // What it wrote before it ended is kept either way.
        EXPECT_EQ(out.output, "answer\n");
    }
}

TEST(ChildProbe, AChildPastTheDeadlineIsKilledAndWaitedFor) {
    const ChildOutput out = run_in_child(
        [](int fd) {
            // The child sends its own pid as text, so the test can ask about that process later.
            write_all(fd, std::to_string(::getpid()));
            std::this_thread::sleep_for(60s);
        },
        300ms);
    EXPECT_FALSE(out.completed);
    const pid_t child = std::atoi(out.output.c_str());
    // Empty output reads as 0, and kill with pid 0 addresses the test's own process group.
    ASSERT_GT(child, 0);
    // Gone, zombie included.
    EXPECT_EQ(::kill(child, 0), -1);
    // A zombie still holds its pid and would accept signal 0, so ESRCH shows that the child was
    // also reaped.
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProbe, AnswersWhenTheChildEndsThoughWhatItStartedKeepsThePipe) {
    const ChildOutput out = run_in_child(
        [](int fd) {
            // The helper inherits the descriptor, so end of file stays away for 60 seconds.
            const pid_t helper = ::fork();
            if (helper == 0) {
                std::this_thread::sleep_for(60s);
                ::_exit(0);
            }
            write_all(fd, "helper " + std::to_string(helper) + "\n");
        },
        10s);
    const pid_t helper = std::atoi(out.output.c_str() + 7);
    if (helper > 0) {
        ::kill(helper, SIGKILL);
    }
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.output.rfind("helper ", 0), 0u) << out.output;
}

TEST(ChildProbe, WaitsForTheChildWhenTheLauncherIgnoredChildSignals) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // While SIGCHLD is ignored, the kernel reaps children itself and their exit status is lost to
    // waitpid.
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    const ChildOutput out = run_in_child([](int fd) { write_all(fd, "ok"); }, 30s);
    struct sigaction now {};
    ::sigaction(SIGCHLD, &old, &now);
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.output, "ok");
    // And left as it was found.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace tradewick::components

// Asking a question of a short-lived copy of this process, so whatever answering it starts
// (threads, drivers, their memory) ends with the copy.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tradewick::components {

/// What a function run in a child process wrote, and how the child ended.
struct ChildOutput {
    bool completed = false;  // it ended by itself with status 0 before the deadline
    std::string output;      // what it wrote, also when it did not complete
};

/// Runs `work` in a child forked from this process, handing it the write end of a pipe, and
/// gives what it wrote there. The child ends with status 0 when `work` returns and 1 when it
/// throws, and runs no exit handlers. A child still running when `deadline` has passed is
/// killed. Meant for a process of one thread: the child is a copy of the calling thread alone.
ChildOutput run_in_child(const std::function<void(int fd)>& work,
                         std::chrono::milliseconds deadline);

/// Writes all of `text` to `fd`, retrying short writes; false when the pipe failed.
bool write_all(int fd, const std::string& text);

}  // namespace tradewick::components

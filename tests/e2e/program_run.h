// Running the built program as a separate process: a copy of it in a directory of its own, its
// environment, its output, its windows on the X server, and the portal address compiled in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace tradewick::e2e {

/// Runs a shell command and gives what it printed, trimmed; empty when it failed.
std::string shell(const std::string& command);

/// The whole content of a file; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

/// The visible X window (on $DISPLAY) whose title matches the regex, waiting up to `timeout`
/// while the main loop runs; empty when none came.
std::string wait_for_window(const std::string& title_regex,
                            std::chrono::milliseconds timeout = 20s);

/// Copies the built program into `dir` with `categories` as its twk.cat beside it and the
/// sample help page; gives the copy's name.
std::filesystem::path copy_program(const std::filesystem::path& dir, const std::string& categories);

/// This process's environment with `changes` applied; an empty value removes the variable.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes);

/// A program running on its own, its standard output and error kept in files.
class ChildProcess {
  public:
    /// Starts argv[0] (a path) with `env`; output goes to the two files.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& stdout_file,
                 const std::filesystem::path& stderr_file);
    /// Ends the program if it is still running: SIGTERM, then SIGKILL after 3 s.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    /// The exit status once the program has ended (128 + signal when killed), waiting up to
    /// `timeout` with the main loop running; nothing when it is still running.
    std::optional<int> exit_status(std::chrono::milliseconds timeout = 20s);

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

/// A portal server on the address compiled into the program, waiting up to `wait` for the port
/// while another test holds it; null when the build has no such port or it stays taken. It
/// serves the sample portal, or the folder `root` when one is given.
std::unique_ptr<portal::PortalServer> portal_at_build_address(std::chrono::milliseconds wait = 60s,
                                                              const std::string& root = "");

/// The port of the portal address compiled into the program; 0 when it is not on 127.0.0.1.
unsigned build_portal_port();

}  // namespace tradewick::e2e

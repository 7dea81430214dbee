/*
 * Starts programs with posix_spawn, gives them a chosen environment, and then watches them from
 * outside through their output files, their X windows and their exit status. Waits go through
 * spin_until and spin_for around short checks instead of one blocking call, so the test's main
 * loop keeps running meanwhile. A ChildProcess keeps the exit status once it has collected it, and
 * its later calls and its destructor rely on that record.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tradewick::e2e {

namespace fs = std::filesystem;

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        // Text printed before a failure is dropped, so a non-empty result means success. For a
        // pipeline the shell reports the status of its last command.
        if (::pclose(pipe) != 0) {
            return "";
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string wait_for_window(const std::string& title_regex, std::chrono::milliseconds timeout) {
    std::string id;
    spin_until(
        [&] {
            // The regex stands inside single quotes, so it must not contain one itself. When
            // several windows match, head keeps the first.
            id = shell("xdotool search --onlyvisible --name '" + title_regex +
                       "' 2>/dev/null | head -n 1");
            if (id.empty()) {
                spin_for(100ms);  // pacing: xdotool is asked again a moment later
            }
            return !id.empty();
        },
        timeout);
    return id;
}

fs::path copy_program(const fs::path& dir, const std::string& categories) {
    const fs::path exe = dir / "tradewick";
    fs::copy_file(fs::path(built_program_dir()) / "tradewick", exe);
    fs::copy_file(sample_help_page(), dir / "help.htm");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // caller starts the program.
    std::ofstream(dir / "twk.cat", std::ios::binary) << categories;
    return exe;
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "GSETTINGS_BACKEND" && settings_kept_in_memory()) {
            // This process's own choice: the programs get the desktop's.
            if (!changes.count(name) && !desktop_settings_backend().empty()) {
                env.push_back(name + "=" + desktop_settings_backend());
            }
            continue;
        }
        if (!changes.count(name)) {
            env.push_back(entry);
        }
    }
    // Names in `changes` were skipped above, so a new value never stands beside the old one, and
    // an empty value leaves the variable out.
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            env.push_back(name + "=" + value);
        }
    }
    return env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const fs::path& stdout_file,
                           const fs::path& stderr_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // These pointers refer to the strings in `argv` and `env` without copying them; both lists
    // must end with a null.
    std::vector<char*> args, vars;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const auto& v : env) {
        vars.push_back(const_cast<char*>(v.c_str()));
    }
    vars.push_back(nullptr);
    // posix_spawn does not search PATH, so args[0] must be a path.
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // With a status recorded the child has been reaped and its pid may belong to another process,
    // so no signal is sent.
    if (m_pid > 0 && !m_status) {
        // Asked first, so an X server removes its socket and lock file.
        ::kill(m_pid, SIGTERM);
        if (!exit_status(3s)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
}

std::optional<int> ChildProcess::exit_status(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    spin_until(
        [&] {
            int status = 0;
            // waitpid hands out a status only once, hence the check of m_status first. A child
            // ended by SIGTERM (15) gives 128 + 15 = 143.
            if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return m_status.has_value();
        },
        timeout);
    return m_status;
}

unsigned build_portal_port() {
    return TRADEWICK_BUILD_PORTAL_PORT;
}

std::unique_ptr<portal::PortalServer> portal_at_build_address(std::chrono::milliseconds wait,
                                                              const std::string& root) {
    if (build_portal_port() == 0) {
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto server =
            std::make_unique<portal::PortalServer>(root.empty() ? portal_site_dir() : root);
        try {
            server->start(build_portal_port());
            return server;
        } catch (const std::exception&) {
            // The deadline is checked only after a failed start, so even a zero `wait` gets one
            // try.
            if (std::chrono::steady_clock::now() >= deadline) {
                return nullptr;
            }
        }
        spin_for(250ms);  // pacing: the port is tried again a moment later
    }
}

}  // namespace tradewick::e2e

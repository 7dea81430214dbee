/*
 * Finds, measures and ends groups of processes through /proc and signals. Each query takes a fresh
 * snapshot: the numeric names in /proc become pids, each pid's stat line becomes a ProcessInfo,
 * and the tree, memory, CPU and display functions work from those records. Starting a program
 * gives it a session of its own and enters its leader in a fixed table of atomics, the one state
 * shared here. Ending a session signals, rescans and reaps until nothing is found, then clears the
 * leader's slot; end_all_sessions() makes one pass over the slots still filled.
 */
#include "process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>

namespace tradewick::bench {

namespace {

// Returns false for a process that ended between the listing and this read. `out` may be partly
// filled by then, so callers drop it.
bool read_stat(pid_t pid, ProcessInfo& out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    // The command name is in parentheses and may itself hold spaces and parentheses.
    const auto open = line.find('(');
    // Searching from the end finds the parenthesis that closes the name: in "7 (a) b) S 1" the
    // last one is at 7, so the name is "a) b" and the fields start at S.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    out.pid = pid;
    out.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) {
        f.push_back(field);
    }
    // f[0] is field 3 (state); utime and stime are fields 14 and 15.
    if (f.size() < 13) {
        return false;
    }
    out.state = f[0].empty() ? '?' : f[0][0];
    out.ppid = std::stoi(f[1]);
    out.pgrp = std::stoi(f[2]);
    out.session = std::stoi(f[3]);
    // Field n of the line is f[n - 3], which puts utime at 11 and stime at 12.
    out.cpu_ticks = std::stoull(f[11]) + std::stoull(f[12]);
    return true;
}

std::vector<pid_t> all_pids() {
    std::vector<pid_t> pids;
    if (DIR* dir = ::opendir("/proc")) {
        while (dirent* e = ::readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            // The whole name must be a number: "self" stops at its first letter and is passed
            // over.
            if (end && *end == '\0' && pid > 0) {
                pids.push_back(static_cast<pid_t>(pid));
            }
        }
        ::closedir(dir);
    }
    return pids;
}

// Entries end in a zero byte, and the '=' straight after the name keeps DISPLAY from matching a
// longer name such as DISPLAY_X. An unset variable, an empty value and an unreadable process all
// give "".
std::string environ_value(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return "";
}

constexpr int max_tracked = 64;
// A slot holding 0 is free. The count is the number of slots handed out so far, not of live
// sessions, since a freed slot stays inside it.
std::atomic<pid_t> g_tracked[max_tracked];
std::atomic<int> g_tracked_count{0};

}  // namespace

std::vector<ProcessInfo> list_processes() {
    std::vector<ProcessInfo> out;
    for (pid_t pid : all_pids()) {
        ProcessInfo info;
        if (read_stat(pid, info)) {
            out.push_back(std::move(info));
        }
    }
    return out;
}

// Works on one snapshot, so parent links and sessions are compared as they were read together.
std::vector<ProcessInfo> process_tree(pid_t leader) {
    const auto all = list_processes();
    std::set<pid_t> members;
    for (const auto& p : all) {
        if (p.pid == leader || p.session == leader) {
            members.insert(p.pid);
        }
    }
    // Descendants that made sessions of their own are found through their parents.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& p : all) {
            if (!members.count(p.pid) && members.count(p.ppid)) {
                members.insert(p.pid);
                grew = true;
            }
        }
    }
    std::vector<ProcessInfo> out;
    for (const auto& p : all) {
        // Zombies help to follow the links but are not returned, so an ended leader that has not
        // been reaped is absent here; end_session() tracks its reaping separately.
        if (members.count(p.pid) && p.state != 'Z') {
            out.push_back(p);
        }
    }
    return out;
}

unsigned long long pss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    unsigned long long value = 0;
    std::string line;
    while (std::getline(in, line)) {
        // The colon matters: it keeps lines such as "Pss_Anon:" from matching.
        if (line.rfind("Pss:", 0) == 0) {
            std::istringstream(line.substr(4)) >> value;
            return value;
        }
    }
    return 0;
}

// PSS divides a shared page among its users, so summing does not count it twice. A 4 KiB page used
// by two processes of the tree and two outside adds 1 KiB for each of the two, 2 KiB in all.
unsigned long long tree_pss_kib(pid_t leader) {
    unsigned long long total = 0;
    for (const auto& p : process_tree(leader)) {
        total += pss_kib(p.pid);
    }
    return total;
}

// Puts the physical frame number of each resident page in one set across all the processes, so a
// page mapped by several counts once.
unsigned long long distinct_resident_kib(const std::vector<ProcessInfo>& processes) {
    std::unordered_set<std::uint64_t> frames;
    unsigned long long unshared_kib = 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const auto& p : processes) {
        const std::string dir = "/proc/" + std::to_string(p.pid);
        const int pagemap = ::open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
        if (pagemap < 0) {
            continue;
        }
        // Only the mappings with resident pages: chromium reserves terabytes it never touches.
        std::ifstream smaps(dir + "/smaps");
        std::string line;
        std::vector<std::uint64_t> entries;
        unsigned long long start = 0, end = 0;
        while (std::getline(smaps, line)) {
            unsigned long long a = 0, b = 0;
            // A mapping starts with its address range in hex and its fields follow, so the range
            // is kept until the Rss line arrives.
            if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2 && line.find(' ') < 40) {
                start = a;
                end = b;
                continue;
            }
            unsigned long long rss = 0;
            if (std::sscanf(line.c_str(), "Rss: %llu kB", &rss) != 1 || rss == 0 || end <= start) {
                continue;
            }
            // Too large to walk page by page (a sanitizer's shadow memory): its resident pages
            // are the process's own, so they count as they are.
            if (end - start > (std::uint64_t{4} << 30)) {
                unshared_kib += rss;
                end = start;
                continue;
            }
            constexpr std::uint64_t chunk = 1 << 16;
            // Reads at most 65,536 entries at a time, a 512 KiB buffer. With 4 KiB pages a 300 MiB
            // mapping has 76,800 pages, read as 65,536 and then 11,264.
            for (std::uint64_t first = start / page; first < end / page; first += chunk) {
                const std::uint64_t n = std::min<std::uint64_t>(chunk, end / page - first);
                entries.resize(n);
                // pagemap holds one 8-byte entry per virtual page, so the offset is the page
                // number times 8.
                const ssize_t got = ::pread(pagemap, entries.data(), n * sizeof(std::uint64_t),
                                            static_cast<off_t>(first * sizeof(std::uint64_t)));
                // The division is signed on purpose: a failed read gives -1, and -1 / 8 is 0, so
                // the loop is skipped. A short read covers just the entries that arrived.
                for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(std::uint64_t)); ++i) {
                    const std::uint64_t e = entries[i];
                    const std::uint64_t frame = e & ((std::uint64_t{1} << 55) - 1);
                    // Present and with a frame number (zero when we may not see frame numbers).
                    if ((e >> 63) & 1 && frame != 0) {
                        frames.insert(frame);
                    }
                }
            }
            end = start;  // one Rss line per mapping
        }
        ::close(pagemap);
    }
    return frames.size() * static_cast<unsigned long long>(page) / 1024 + unshared_kib;
}

// The figures are totals since each process started, so a rate needs two readings. At 100 ticks a
// second, 250 ticks are 2.5 s.
std::map<pid_t, double> cpu_seconds(const std::vector<ProcessInfo>& processes) {
    static const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::map<pid_t, double> out;
    for (const auto& p : processes) {
        out[p.pid] = static_cast<double>(p.cpu_ticks) / ticks_per_second;
    }
    return out;
}

// `argv` must not be empty. The pointer arrays refer to the callers' strings, which outlive the
// call.
pid_t spawn_in_session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& out_file, const std::string& err_file,
                       std::string& error) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // File actions run in order, so descriptor 1 is already open when it is copied to 2, and both
    // streams then share one open file.
    if (err_file == out_file) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session makes the child's pid its session and process group number too; process_tree()
    // and kill(-leader) depend on that.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    track_session(pid);
    return pid;
}

void track_session(pid_t leader) {
    // Slots freed by end_session() are reused first, so programs run one after another do not use
    // up the table.
    for (int i = 0; i < g_tracked_count.load(); ++i) {
        if (g_tracked[i].load() == 0) {
            g_tracked[i] = leader;
            return;
        }
    }
    const int i = g_tracked_count.fetch_add(1);
    if (i < max_tracked) {
        g_tracked[i] = leader;
    }
}

bool end_session(pid_t leader, int grace_ms) {
    using clock = std::chrono::steady_clock;
    auto reap = [leader] {
        int status = 0;
        const pid_t r = ::waitpid(leader, &status, WNOHANG);
        // ECHILD means the caller has already reaped the leader, which counts as done.
        return r == leader || (r < 0 && errno == ECHILD);
    };
    ::kill(leader, SIGTERM);
    // With a grace of 0 the wait is skipped and SIGKILL follows SIGTERM at once.
    const auto deadline = clock::now() + std::chrono::milliseconds(grace_ms);
    bool reaped = false;
    while (clock::now() < deadline && !(reaped = reap())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever is left of the session, the leader's group included, goes now.
    bool gone = false;
    // Members can start others between the scan and the kill, so both are repeated, with up to 200
    // pauses of 10 ms, about 2 s.
    for (int round = 0; round < 200 && !gone; ++round) {
        ::kill(-leader, SIGKILL);
        auto rest = process_tree(leader);
        // Once reaped, the leader's number no longer stands for our child, so an entry with that
        // pid is ignored.
        rest.erase(std::remove_if(rest.begin(), rest.end(),
                                  [&](const ProcessInfo& p) { return reaped && p.pid == leader; }),
                   rest.end());
        for (const auto& p : rest) {
            ::kill(p.pid, SIGKILL);
        }
        if (!reaped) {
            reaped = reap();
        }
        gone = rest.empty() && reaped;
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    for (int i = 0; i < g_tracked_count.load() && i < max_tracked; ++i) {
        if (g_tracked[i].load() == leader) {
            g_tracked[i] = 0;
        }
    }
    return gone;
}

void end_all_sessions() {
    const int n = std::min(g_tracked_count.load(), max_tracked);
    for (int i = 0; i < n; ++i) {
        const pid_t leader = g_tracked[i].load();
        // The test also matters for the signal: kill(-0) would reach the bench's own process
        // group.
        if (leader > 0) {
            ::kill(-leader, SIGKILL);
            for (const auto& p : process_tree(leader)) {
                ::kill(p.pid, SIGKILL);
            }
            ::waitpid(leader, nullptr, WNOHANG);
            g_tracked[i] = 0;
        }
    }
}

pid_t x_server_pid(const std::string& display, std::string& comm) {
    // The display's listening socket, by inode, then the process that holds it.
    std::string number = display.substr(display.find(':') + 1);
    number = number.substr(0, number.find('.'));
    const std::string socket_name = "/tmp/.X11-unix/X" + number;
    std::set<std::string> inodes;
    std::ifstream unix_sockets("/proc/net/unix");
    std::string line;
    while (std::getline(unix_sockets, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string x;
        while (fields >> x) {
            f.push_back(x);
        }
        // Column 6 is the inode and column 7 the path; a leading "@" marks a socket in the
        // abstract namespace.
        if (f.size() >= 8 && (f[7] == socket_name || f[7] == "@" + socket_name)) {
            inodes.insert("socket:[" + f[6] + "]");
        }
    }
    if (inodes.empty()) {
        return 0;
    }
    for (const auto& p : list_processes()) {
        const std::string fd_dir = "/proc/" + std::to_string(p.pid) + "/fd";
        DIR* dir = ::opendir(fd_dir.c_str());
        if (!dir) {
            continue;
        }
        bool holds = false;
        while (dirent* e = ::readdir(dir)) {
            char target[128];
            const std::string link = fd_dir + "/" + e->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0) {
                // readlink adds no terminator, which is why one byte of the buffer was held back.
                target[n] = '\0';
                if (inodes.count(target)) {
                    holds = true;
                    break;
                }
            }
        }
        ::closedir(dir);
        // Clients hold sockets too, but only the server holds the listening one.
        if (holds) {
            comm = p.comm;
            return p.pid;
        }
    }
    // `comm` is left as it was when no server is found.
    return 0;
}

std::vector<pid_t> window_manager_pids(const std::string& display) {
    static const std::set<std::string> names = {"openbox",  "mutter",  "gnome-shell", "kwin_x11",
                                                "xfwm4",    "fluxbox", "i3",          "marco",
                                                "metacity", "muffin",  "icewm",       "awesome"};
    std::vector<pid_t> out;
    for (const auto& p : list_processes()) {
        // DISPLAY is compared as text, so ":1" and ":1.0" differ.
        if (names.count(p.comm) && environ_value(p.pid, "DISPLAY") == display) {
            out.push_back(p.pid);
        }
    }
    return out;
}

}  // namespace tradewick::bench

// The programs the bench starts, seen through /proc: each runs in a session of its own, so it
// and everything it starts (web and network processes, zygotes, helpers that detach) can be
// found, measured and ended together.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tradewick::bench {

/// One process as /proc/<pid>/stat describes it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    pid_t session = 0;
    char state = '?';
    std::string comm;
    /// utime + stime, in clock ticks.
    unsigned long long cpu_ticks = 0;
};

/// Every process now running.
std::vector<ProcessInfo> list_processes();

/// The process `leader`, the members of the session it leads and all their descendants.
std::vector<ProcessInfo> process_tree(pid_t leader);

/// Proportional set size of one process in KiB (0 when it is gone or unreadable).
unsigned long long pss_kib(pid_t pid);

/// Total PSS of a process tree in KiB.
unsigned long long tree_pss_kib(pid_t leader);

/// Resident memory of a set of processes with every physical page counted once, in KiB: what
/// their PSS would add up to if nothing outside the set shared their pages. Needs root (the
/// page frame numbers in /proc/<pid>/pagemap); 0 without.
unsigned long long distinct_resident_kib(const std::vector<ProcessInfo>& processes);

/// CPU time in seconds of each process of a set, by pid.
std::map<pid_t, double> cpu_seconds(const std::vector<ProcessInfo>& processes);

/// Starts `argv` with `env` in a new session, its standard output appended to `out_file` and
/// its error output to `err_file` (which may be the same file). Returns its pid, or -1 with the
/// reason in `error`.
pid_t spawn_in_session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& out_file, const std::string& err_file,
                       std::string& error);

/// Remembers a session so end_all_sessions() can end it even on the way out from a signal.
void track_session(pid_t leader);

/// Ends the program `leader` and everything of its session: SIGTERM to the leader, then after
/// `grace_ms` SIGKILL to whatever of the tree remains; reaps the leader. Returns true when no
/// process of the tree is left.
bool end_session(pid_t leader, int grace_ms = 3000);

/// SIGKILL to every tracked session: its process group, its members and their descendants.
void end_all_sessions();

/// The X server process serving `display` (":N"), or 0; its command name goes to `comm`.
pid_t x_server_pid(const std::string& display, std::string& comm);

/// Window manager processes (by their usual names) running on `display`.
std::vector<pid_t> window_manager_pids(const std::string& display);

}  // namespace tradewick::bench

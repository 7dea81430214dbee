// tradewick-bench: Tradewick side by side with the bare GTK 3 + WebKitGTK 4.1 window it is built
// on and, where installed, chromium --app and surf (and, for one run, other builds given by path).
// One run of each program after the other, in turn, medians with min and max; then the in-process
// measures. Prints one table and, unless --quick, keeps it with the machine's description in
// bench/README.md.
//
// Every program is started in a session of its own and ended with everything it started, on
// success, on failure and on Ctrl+C. Every wait has a limit.
#include <glib-unix.h>
#include <glib.h>
#include <pwd.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "long_category_file.h"
#include "portal_server.h"
#include "process_tree.h"

// Runs each program in turn, measures it from outside, and turns the samples into a Markdown table
// and target verdicts. run() prepares the display, the programs' user, the portal and the list of
// programs; run_once() then launches one program and follows it through the portal's page
// requests, reading times, memory and CPU on the way. Waits go through spin_until(), which also
// runs the main loop that the portal and the signal sources depend on, so a plain blocking wait
// would stall both. Samples gather in Results by program key, are reduced by summarize(), and are
// looked up again by key for rows and targets. NAN stands for "not measured" from a run to the
// printed dash.
extern char** environ;

namespace tradewick::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// write_readme() finds the block it replaces by these exact texts. If either is changed here
// without changing README.md too, the old block is no longer found and a second one is appended.
constexpr const char* readme_begin = "<!-- bench results: begin (written by tradewick-bench) -->";
constexpr const char* readme_end = "<!-- bench results: end -->";

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Set from the main loop when SIGINT, SIGTERM or SIGHUP arrives.
bool g_interrupted = false;

/// Thrown out of a wait when the bench is interrupted, so everything is cleaned up on the way.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

// Runs the default main context (the portal server lives there) until `done` or `timeout`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // done() is asked before the interrupt flag and the deadline, so a condition that already
    // holds returns true at once, even with a zero timeout or after a signal.
    while (!done()) {
        if (g_interrupted) {
            throw Interrupted();
        }
        // One last look at the condition, because the iteration that ran past the deadline may be
        // the very one that delivered the awaited request.
        if (Clock::now() >= deadline) {
            return done();
        }
        // The iteration below blocks until some source is ready. This 2 ms timer makes sure one
        // is, so that conditions no source announces, such as an exited child or a new file, are
        // still polled and the deadline is kept. Destroying the source afterwards matters when
        // another event woke the loop first: the timer would otherwise stay attached, one more for
        // each turn.
        GSource* wake = g_timeout_source_new(2);
        g_source_set_callback(
            wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    return true;
}

// Waits with a condition that is never true, so the whole time passes while the portal keeps
// answering. It is not a plain sleep: an interrupt ends it early with Interrupted.
void spin_for(std::chrono::milliseconds d) {
    spin_until([] { return false; }, d);
}

// A file that is missing or unreadable gives an empty text and no error, so callers that need to
// know must check first. Reading to the end of the stream also suits /proc files, which report a
// size of zero.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. A path that cannot be opened also ends in the throw, since
// writing to a stream that failed to open leaves it failed.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string trim(std::string s) {
    // The cast is needed because isspace() is undefined for negative values, which bytes of UTF-8
    // text become where char is signed.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.pop_back();
    }
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    return s.substr(i);
}

std::string tail_lines(const std::string& text, int n) {
    if (text.empty()) {
        return text;
    }
    std::size_t pos = text.size();
    // The loop takes one newline more than n, because the first one found is normally the end of
    // the last line. With "a\nb\nc\n" and n = 1 it stops at index 5, then at 3, and the result is
    // "c\n". A text with fewer lines runs out of newlines and is returned whole.
    for (int i = 0; i <= n && pos > 0; ++i) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) {
            return text;
        }
    }
    return text.substr(pos + 1);
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current directory, as it does for a shell. The first
        // match wins, so the order of PATH decides which of two installed copies is measured.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

// ---- statistics ----------------------------------------------------------------------------

struct Summary {
    // The NAN defaults survive when there are no samples; fmt() then prints a dash, and the
    // targets count the figure as not measured.
    double median = NAN, min = NAN, max = NAN;
    std::size_t n = 0;
};

Summary summarize(std::vector<double> v) {
    Summary s;
    s.n = v.size();
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    // After sorting, an odd count has one middle value and an even count the mean of two: {4, 1,
    // 3, 2} becomes 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. The empty case has to return earlier,
    // since front() and back() need at least one element.
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

std::string fmt(double v, int decimals) {
    // Tested here so that a missing figure reads as a dash in the table and in the sentences built
    // for the targets, where printf would write "nan".
    if (std::isnan(v)) {
        return "–";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ---- options ---------------------------------------------------------------------------------

// A program from outside this build, measured beside the others for one run: another build of
// Tradewick (started as Tradewick is, from a directory of its own with the 10-line twk.cat) or
// another bare window (given the start page's address).
struct OtherProgram {
    bool tradewick_like = false;
    std::string label;
    std::string path;
    std::vector<std::pair<std::string, std::string>> env;
};

struct Options {
    bool quick = false;
    int runs = 9;
    double hold_s = 10;
    int picks = 50;
    bool write_readme = true;
    bool warm_up = true;
    std::vector<OtherProgram> others;
    std::string smaps_dir;  // where each process's smaps is kept at the memory reading
    int wait_port_s = 0;    // how long to wait for the portal's port to be free
};

// "LABEL=PATH" of --also-program and --also-bare.
OtherProgram other_program(const std::string& option, const std::string& value, bool tradewick) {
    // The last "=" divides the two, so a label may contain one and a path may not: "O2=on=/tmp/tw"
    // gives the label "O2=on" and the path "/tmp/tw". An "=" in first or last place is refused,
    // since label or path would be empty.
    const auto eq = value.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
        throw std::invalid_argument(option + " takes LABEL=PATH");
    }
    const std::string path = value.substr(eq + 1);
    if (::access(path.c_str(), X_OK) != 0) {
        throw std::invalid_argument(option + ": " + path + " is not an executable");
    }
    return {tradewick, value.substr(0, eq), path, {}};
}

Options parse_options(int argc, char** argv) {
    Options o;
    // Arguments take effect from left to right and --quick sets several options at once, so order
    // matters: "--quick --runs 3" makes three runs, "--runs 3 --quick" makes one.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on past the value it returns, so the loop does not then read that value as an
        // option. It must be called exactly once for each option that takes a value.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(a + " needs a value");
            }
            return argv[++i];
        };
        if (a == "--quick") {
            o.quick = true;
            o.runs = 1;
            o.hold_s = 2;
            o.picks = 5;
            o.write_readme = false;
            o.warm_up = false;
            o.wait_port_s = 60;
        } else if (a == "--runs") {
            o.runs = std::stoi(next());
        } else if (a == "--hold") {
            o.hold_s = std::stod(next());
        } else if (a == "--picks") {
            o.picks = std::stoi(next());
        } else if (a == "--no-readme") {
            o.write_readme = false;
        } else if (a == "--wait-port") {
            o.wait_port_s = std::stoi(next());
        } else if (a == "--keep-smaps") {
            o.smaps_dir = next();
        } else if (a == "--no-warm-up") {
            o.warm_up = false;
        } else if (a == "--also-program" || a == "--also-bare") {
            o.others.push_back(other_program(a, next(), a == "--also-program"));
        } else if (a == "--also-env") {
            const std::string v = next();
            const auto eq = v.find('=');
            // Here the first "=" divides name from value, so the value may contain more of them.
            // The variable goes to the program named last, which is why the option is refused
            // before any program has been given.
            if (o.others.empty() || eq == std::string::npos || eq == 0) {
                throw std::invalid_argument(
                    "--also-env NAME=VALUE follows the --also-program or --also-bare it is for");
            }
            o.others.back().env.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--help" || a == "-h") {
            std::printf(
                "usage: tradewick-bench [--quick] [--runs N] [--hold SECONDS] [--picks N]\n"
                "                       [--no-readme] [--no-warm-up]\n"
                "                       [--also-program LABEL=PATH | --also-bare LABEL=PATH\n"
                "                        [--also-env NAME=VALUE]...]...] [--keep-smaps DIR]\n"
                "                       [--wait-port SECONDS]\n"
                "  --quick         one run each, 2 s hold, 5 picks, README.md left alone\n"
                "  --also-program  another build of the program, measured as Tradewick is\n"
                "  --also-bare     another bare window, given the start page's address\n"
                "  --also-env      its environment, after the --also-* it is for\n"
                "  --keep-smaps    keeps each process's smaps at the memory reading in DIR\n"
                "  --wait-port     waits so long for the portal's port (--quick: 60)\n");
            std::exit(0);
        } else {
            throw std::invalid_argument("unknown argument " + a + " (see --help)");
        }
    }
    // Later code counts on these limits: the hold time is a divisor for the CPU percentages, and
    // the medians need at least one run. The test follows the loop so that it sees the final
    // values, whatever order they came in.
    if (o.runs < 1 || o.hold_s <= 0 || o.picks < 1) {
        throw std::invalid_argument("--runs, --hold and --picks must be positive");
    }
    return o;
}

// ---- the programs ----------------------------------------------------------------------------

struct Program {
    // The key names the home directory, log and frame file of the program, and is what its samples
    // are stored under. The targets look up "tradewick", "tradewick-100k", "bare" and
    // "bare-moving" literally, so a renamed key leaves its target "not measured". Entries are
    // filled by position in run(), so the order of these fields matters as well.
    std::string key;
    std::string label;
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
    bool roll = false;
    bool core = false;        // its failure is the bench's failure
    std::string unavailable;  // why it is not measured ("not installed")
    bool frame = false;       // reports its first painted frame (TRADEWICK_FIRST_FRAME_FILE)
};

struct Results {
    // One entry per successful counted run, but the vectors can differ in length: request, frame
    // and once-counted memory are left out where a run had no such figure, and the roll figures
    // exist only for programs with `roll` set. The same index in two vectors need not be the same
    // run.
    std::vector<double> start_ms, request_ms, frame_ms, pss_mib, once_mib, roll_pct, display_pct,
        cpu_to_onload_ms;
    std::map<std::string, std::vector<double>> roll_by_process, pss_by_process;
    std::vector<std::string> failures;
};

// Who the programs run as: root keeps them as the unprivileged test user when the machine lets
// that user start the page engine's sandbox, as users have it; otherwise as the bench runs.
struct ProgramUser {
    std::string name;  // empty: as the bench runs
    uid_t uid = 0;
    gid_t gid = 0;
    std::string why_not;  // why root runs them, sandbox off
};

// Set at most once, by run() when it is root, before any measured program starts.
// as_program_user(), make_own_dir() and program_env() all read it, so ids, directory owners and
// environment agree with each other.
ProgramUser g_user;

// argv run as the programs' user: setpriv changes the ids and execs, so the pid stays the
// program's and its session is the one it was started in.
std::vector<std::string> as_program_user(std::vector<std::string> argv) {
    if (g_user.name.empty()) {
        return argv;
    }
    // The "--" ends setpriv's own options, so that arguments of the program beginning with dashes
    // reach the program. --init-groups gives it the user's supplementary groups in place of
    // root's.
    std::vector<std::string> out = {"setpriv", "--reuid=" + std::to_string(g_user.uid),
                                    "--regid=" + std::to_string(g_user.gid), "--init-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// A directory the programs' user owns.
void make_own_dir(const fs::path& dir) {
    // Only the last directory is handed over; parents that create_directories() makes on the way
    // stay with the bench's user. That is why program_env() calls this once for the home and again
    // for .runtime inside it.
    fs::create_directories(dir);
    if (!g_user.name.empty() && ::chown(dir.c_str(), g_user.uid, g_user.gid) != 0) {
        throw std::runtime_error("cannot hand " + dir.string() + " to " + g_user.name);
    }
}

// The environment every program starts with: ours, less any drawing switch, with a home of its
// own so nothing touches the user's files.
std::vector<std::string> program_env(const Program& p, const fs::path& home) {
    make_own_dir(home);
    make_own_dir(home / ".runtime");
    // The XDG base directory rules ask for a runtime directory that only its owner can enter, and
    // the default mode of a new directory is usually wider.
    fs::permissions(home / ".runtime", fs::perms::owner_all);
    // A map keeps one value per name, so each later step replaces what an earlier one set. The
    // order is therefore the rule: inherited values, drawing switches removed, private
    // directories, user, and last the program's own entries.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    // Each program draws as it chooses itself, or as its own entry in the bench says: a
    // switch left in the bench's environment would move every figure.
    for (const char* name :
         {"GDK_GL", "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE",
          "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"}) {
        env.erase(name);
    }
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / ".config").string();
    env["XDG_CACHE_HOME"] = (home / ".cache").string();
    env["XDG_DATA_HOME"] = (home / ".local/share").string();
    env["XDG_STATE_HOME"] = (home / ".local/state").string();
    env["XDG_RUNTIME_DIR"] = (home / ".runtime").string();
    if (!g_user.name.empty()) {
        env["USER"] = env["LOGNAME"] = g_user.name;
    } else if (::geteuid() == 0) {
        // The page engine's sandbox cannot start for root in a container.
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
    }
    // Last on purpose: a program's own entry may bring back a drawing switch removed above, or
    // replace any other value. This is how --also-env can compare two ways of drawing in one
    // bench.
    for (const auto& [k, v] : p.env) {
        env[k] = v;
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) {
        out.push_back(k + "=" + v);
    }
    return out;
}

// ---- the portal ------------------------------------------------------------------------------

// The bench's portal: the start page reports its onload by asking for /onload, which is held
// until the bench has taken its memory reading; answered, it sends the page on to held.htm,
// which is held for as long as the program runs.
class Portal {
  public:
    explicit Portal(const std::string& site) : m_server(site) {
        // Only the first arrival of each path since reset() is kept, so a reload or a repeated
        // request cannot move a time already taken. The callback holds `this`, so a Portal must
        // stay where it was constructed.
        m_server.on_request([this](const std::string& path) {
            const auto now = Clock::now();
            if (path == "/adv/index.htm" && !index_at) {
                index_at = now;
            } else if (path == "/onload" && !onload_at) {
                onload_at = now;
            } else if (path == "/adv/held.htm" && !held_at) {
                held_at = now;
            }
        });
        // Both holds are in place before start(), so no request can arrive ahead of them. Holding
        // /onload keeps the page where it is during the memory reading.
        m_server.hold("/onload");
        m_server.hold("/adv/held.htm");
    }
    unsigned start(unsigned port) { return m_server.start(port); }
    void reset() {
        index_at.reset();
        onload_at.reset();
        held_at.reset();
    }
    // Answers the /onload waiting now; later ones wait again.
    void answer_onload() {
        // The hold is set again straight after the release, because the same server serves the
        // next run, whose page must wait here too.
        m_server.release("/onload");
        m_server.hold("/onload");
    }
    std::string base_url() const { return m_server.base_url(); }

    // Empty until the request arrives, which is what the waits in run_once() test. They are
    // declared before the server and so destroyed after it, which keeps them valid for as long as
    // the callback could write to them.
    std::optional<Clock::time_point> index_at, onload_at, held_at;

  private:
    portal::PortalServer m_server;
};

// ---- one run of one program ------------------------------------------------------------------

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "twk-bench.XXXXXX").string();
        // mkdtemp() replaces the X's in the buffer it is given, so it needs a writable string, and
        // the final name is read back from that same string.
        if (!::mkdtemp(templ.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = templ;
    }
    ~Scratch() {
        // With an error code remove_all() reports failure without throwing. A throw from this
        // destructor, which also runs while Interrupted is unwinding the stack, would terminate
        // the bench.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

struct Run {
    // Stays false until every step has succeeded, so the early returns of run_once() need not
    // clear it. Figures not reached by then keep their NAN.
    bool ok = false;
    std::string error;
    double start_ms = NAN, request_ms = NAN, frame_ms = NAN, pss_mib = NAN, once_mib = NAN,
           cpu_to_onload_ms = NAN, roll_pct = NAN, display_pct = NAN;
    std::map<std::string, double> roll_by_process, pss_by_process;
};

// The part a process plays, for the CPU split: the program's own (UI) process, WebKit's web
// and network processes, or its command name.
std::string role(const ProcessInfo& p, pid_t leader) {
    // The leader is tested first, so it counts as "UI" whatever its command is called. The WebKit
    // names look cut off because Linux keeps only 15 characters of a command name. Several
    // processes of one role share a name here, and the callers add their figures together.
    if (p.pid == leader) {
        return "UI";
    }
    if (p.comm.rfind("WebKitWebProces", 0) == 0) {
        return "web";
    }
    if (p.comm.rfind("WebKitNetworkPr", 0) == 0) {
        return "network";
    }
    return p.comm;
}

// What a set of processes spent between two readings, in seconds, by role (processes that
// started in between count from zero; ones that ended are lost).
std::map<std::string, double> cpu_spent(const std::vector<ProcessInfo>& before,
                                        const std::vector<ProcessInfo>& after, pid_t leader) {
    const auto b = cpu_seconds(before);
    const auto a = cpu_seconds(after);
    std::map<std::string, double> out;
    for (const auto& p : after) {
        const auto it = b.find(p.pid);
        // If the web process goes from 1.0 s to 1.5 s while a second one appears with 0.2 s, "web"
        // gets 0.5 + 0.2 = 0.7 s. The max() below keeps one odd reading from lowering the sum of
        // its role.
        const double was = it == b.end() ? 0.0 : it->second;
        out[role(p, leader)] += std::max(0.0, a.at(p.pid) - was);
    }
    return out;
}

std::vector<ProcessInfo> display_processes(const std::string& display) {
    std::vector<pid_t> pids = window_manager_pids(display);
    std::string comm;
    // x_server_pid() gives 0 when it finds no server, and that must not enter the list as a pid.
    // The pids are then matched against a fresh process list, because cpu_seconds() works on
    // ProcessInfo records and not on bare pids.
    if (pid_t x = x_server_pid(display, comm)) {
        pids.push_back(x);
    }
    std::vector<ProcessInfo> out;
    for (const auto& p : list_processes()) {
        if (std::find(pids.begin(), pids.end(), p.pid) != pids.end()) {
            out.push_back(p);
        }
    }
    return out;
}

// The order of the readings is fixed by the page: it stops at /onload, where start time, CPU and
// memory are read, and only answer_onload() lets it go on to the held page for the roll. Memory is
// read no earlier than 1.5 s after onload. Once the program has been spawned, every return goes
// through finish(), which is what ends its session.
Run run_once(const Program& p, Portal& portal, const Options& o, const fs::path& scratch,
             bool roll) {
    Run r;
    const fs::path home = scratch / ("home-" + p.key);
    const fs::path log = scratch / ("log-" + p.key + ".txt");
    const fs::path frame_file = scratch / ("first-frame-" + p.key);
    write_text(log, "");
    // The files of the previous run have the same names. A leftover frame file would satisfy the
    // wait below at once, with a time from before this launch. The portal's times are reset for
    // the same reason.
    fs::remove(frame_file);
    portal.reset();
    auto env = program_env(p, home);
    if (p.frame) {
        env.push_back("TRADEWICK_FIRST_FRAME_FILE=" + frame_file.string());
    }
    std::string error;
    // Read directly before the spawn, so the figures include starting the process and, where the
    // programs run as another user, setpriv's step before the program itself. The environment and
    // directories are prepared earlier and are not counted.
    const auto t0 = Clock::now();
    const pid_t pid =
        spawn_in_session(as_program_user(p.argv), env, log.string(), log.string(), error);
    if (pid < 0) {
        r.error = error;
        return r;
    }
    int status = 0;
    bool exited = false;
    // Never blocks. waitpid() reports a child's end only once and fails afterwards, so the result
    // is remembered in `exited`; without that, the next call would take an ended program for a
    // live one.
    auto alive = [&] {
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
        }
        return !exited;
    };
    // A reason makes the run a failure and gains the exit status and the last 15 lines of the log;
    // an empty one ends the session only. The log is read before the session is ended, so whatever
    // the program prints while being shut down stays out of the report.
    auto finish = [&](const std::string& why) {
        if (!why.empty()) {
            r.error = why;
            if (exited) {
                r.error += WIFEXITED(status)
                               ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                               : " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
            }
            r.error += "; its output ended:\n" + tail_lines(read_text(log), 15);
        }
        if (!end_session(pid)) {
            std::fprintf(stderr, "warning: some processes of %s would not end\n", p.key.c_str());
        }
        return r;
    };

    const auto load_limit = o.quick ? 90s : 60s;
    // The end of the program also ends this wait, so a crash is reported at once and not after the
    // full limit. Since the wait returns true for either cause, the next test looks at onload_at
    // to tell them apart.
    if (!spin_until([&] { return portal.onload_at.has_value() || !alive(); }, load_limit)) {
        return finish("the start page's onload did not arrive within " +
                      std::to_string(load_limit.count()) + " s");
    }
    if (!portal.onload_at) {
        return finish("it ended before the start page's onload");
    }
    r.start_ms = ms_between(t0, *portal.onload_at);
    {
        // What the tree spent on the processor to get there: a loaded machine stretches the
        // times above far more than it moves this.
        double cpu = 0;
        // The sum covers processes still in the tree at this moment; a helper that has already
        // ended adds nothing. Inside this loop `p` is a pid and hides the Program of the same
        // name.
        for (const auto& [p, seconds] : cpu_seconds(process_tree(pid))) {
            cpu += seconds;
        }
        r.cpu_to_onload_ms = cpu * 1000.0;
    }
    if (portal.index_at) {
        r.request_ms = ms_between(t0, *portal.index_at);
    }
    // Only programs marked in run() are asked for a frame time. Others keep frame_ms at NAN, and
    // their row says that they cannot be asked.
    if (p.frame) {
        // The program writes the monotonic microsecond of its first painted frame; steady_clock
        // is the same clock.
        if (!spin_until([&] { return fs::exists(frame_file) || !alive(); }, 10s) ||
            !fs::exists(frame_file)) {
            return finish("it reported no first painted frame");
        }
        const std::string us = trim(read_text(frame_file));
        const auto frame_at =
            Clock::time_point(std::chrono::microseconds(std::strtoll(us.c_str(), nullptr, 10)));
        r.frame_ms = ms_between(t0, frame_at);
        // Anything that does not parse becomes 0, which lies before t0 and gives a negative time,
        // so one range check catches empty, garbled and stale reports alike. The upper bound is
        // ten minutes in milliseconds. Written with "!", the test would refuse a NAN too.
        if (!(r.frame_ms > 0 && r.frame_ms < 600000)) {
            return finish("its first-frame report is not a time in this run: " + us);
        }
    }

    // Memory once the page has settled.
    spin_until([&] { return Clock::now() >= *portal.onload_at + 1500ms; }, 2s);
    double pss_kib_total = 0;
    // One snapshot of the tree serves both memory figures and the smaps copies, so all of them
    // speak of the same processes. One that ends in between reads as 0 and adds nothing.
    const auto tree = process_tree(pid);
    // Without root the function can only return 0, which would look like a real figure; skipping
    // the call leaves NAN, and measure() then stores no sample.
    if (::geteuid() == 0) {
        r.once_mib = static_cast<double>(distinct_resident_kib(tree)) / 1024.0;
    }
    for (const auto& proc : tree) {
        const double kib = static_cast<double>(pss_kib(proc.pid));
        r.pss_by_process[role(proc, pid)] += kib / 1024.0;
        pss_kib_total += kib;
    }
    r.pss_mib = pss_kib_total / 1024.0;
    if (!o.smaps_dir.empty()) {
        // The mappings behind the figure, for bench/smaps_by_mapping.py; the last run's stay.
        fs::create_directories(o.smaps_dir);
        std::map<std::string, int> seen;
        for (const auto& proc : tree) {
            const std::string what = role(proc, pid);
            // The first process of a role has no number and later ones count from 1, so two web
            // processes of the bare window give "bare.web.smaps" and "bare.web.1.smaps".
            const int n = seen[what]++;
            const std::string name =
                p.key + "." + what + (n ? "." + std::to_string(n) : std::string()) + ".smaps";
            write_text(fs::path(o.smaps_dir) / name,
                       read_text("/proc/" + std::to_string(proc.pid) + "/smaps"));
        }
    }

    if (roll) {
        portal.answer_onload();
        if (!spin_until([&] { return portal.held_at.has_value() || !alive(); }, 20s) ||
            !portal.held_at) {
            return finish("the page did not move on to held.htm");
        }
        // This half second comes before the first reading, so CPU spent on it just after the move
        // to held.htm is not counted in the roll.
        spin_for(500ms);
        // run() goes no further than its re-execution step without a non-empty DISPLAY, so
        // getenv() cannot return null here.
        const std::string display = std::getenv("DISPLAY");
        const auto tree0 = process_tree(pid);
        const auto display0 = display_processes(display);
        const auto c0 = Clock::now();
        spin_for(std::chrono::milliseconds(static_cast<long>(o.hold_s * 1000)));
        const auto tree1 = process_tree(pid);
        const auto display1 = display_processes(display);
        // Divides by the time that really passed, not by hold_s, because the loop wakes a little
        // late and reading /proc takes time as well. 0.25 s of CPU over 10.0 s is 2.5 %. The
        // figure is a share of one core, so several busy processes can add up to more than 100.
        const double seconds = ms_between(c0, Clock::now()) / 1000.0;
        if (!alive()) {
            return finish("it ended while the page was held");
        }
        double total = 0;
        for (const auto& [comm, s] : cpu_spent(tree0, tree1, pid)) {
            r.roll_by_process[comm] = 100.0 * s / seconds;
            total += s;
        }
        r.roll_pct = 100.0 * total / seconds;
        double shown = 0;
        // A leader of 0 matches no process in the list, so the X server and the window managers
        // keep their own command names and none is taken for "UI".
        for (const auto& [comm, s] : cpu_spent(display0, display1, 0)) {
            shown += s;
        }
        r.display_pct = 100.0 * shown / seconds;
    }
    // A program that ended during the memory reading would have left figures that are too low, so
    // the run counts only if it is still alive after the last reading.
    if (!alive()) {
        return finish("it ended while being measured");
    }
    r.ok = true;
    return finish("");
}

// ---- helpers run to completion ---------------------------------------------------------------

// Runs argv to its end (at most `limit`), giving its standard output; nothing when it failed.
std::optional<std::string> run_capture(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& env, const fs::path& scratch,
                                       const std::string& name, std::chrono::milliseconds limit,
                                       std::string& why) {
    // Standard output is the result and must stay free of warnings, so error output has a file of
    // its own, which is the one quoted when the helper fails.
    const fs::path out = scratch / (name + ".out"), err = scratch / (name + ".err");
    write_text(out, "");
    write_text(err, "");
    const pid_t pid = spawn_in_session(as_program_user(argv), env, out.string(), err.string(), why);
    if (pid < 0) {
        return std::nullopt;
    }
    int status = 0;
    bool done = false;
    spin_until(
        [&] {
            // waitpid() hands over the status once and then fails, so `done` is only right if
            // nobody asks again after a true. spin_until() returns at the first true and so keeps
            // to that.
            done = ::waitpid(pid, &status, WNOHANG) == pid;
            return done;
        },
        limit);
    if (!done) {
        why = name + " did not finish within " + std::to_string(limit.count() / 1000) + " s";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = name + " failed";
    }
    // Needed after a normal end too, because the helper may have left processes in its session.
    // With the leader already gone there is nobody to wait for, hence no grace time; one that
    // overran its limit gets a second.
    end_session(pid, done ? 0 : 1000);
    if (!why.empty()) {
        why += "; its output ended:\n" + tail_lines(read_text(err), 15);
        return std::nullopt;
    }
    return read_text(out);
}

// Splits at the first space only, so a value can itself be a list: "pick_bare_ms 12.5 13.1" gives
// the key "pick_bare_ms" and the value "12.5 13.1", which numbers() turns into two samples. Lines
// without a space are dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> key_values(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos) {
            out[line.substr(0, sp)] = trim(line.substr(sp + 1));
        }
    }
    return out;
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    double v;
    // Stops at the first word that is not a number and keeps what came before: "1 2 x 3" gives 1
    // and 2, and a text that starts with a word gives nothing.
    while (in >> v) {
        out.push_back(v);
    }
    return out;
}

std::string first_line(const std::string& s) {
    // Without a newline find() returns npos, and substr() then takes the whole string, so a single
    // unterminated line works as well.
    return trim(s.substr(0, s.find('\n')));
}

// ---- the machine -----------------------------------------------------------------------------

std::string machine_description(const std::string& load_before,
                                const std::map<std::string, std::string>& probe,
                                const std::string& chromium_version,
                                const std::string& surf_version) {
    std::string cpu = "unknown";
    {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line)) {
            // The cores repeat this line, so the first is enough. A processor whose cpuinfo has no
            // such line stays "unknown".
            if (line.rfind("model name", 0) == 0) {
                cpu = trim(line.substr(line.find(':') + 1));
                break;
            }
        }
    }
    double mem_gib = 0;
    {
        std::ifstream in("/proc/meminfo");
        std::string key;
        double kib = 0;
        // Each line is a name, a number and often "kB". The rest of the line is skipped at the end
        // of the loop, or the next name read would be that unit. 16777216 kB divided twice by 1024
        // gives 16 GiB.
        while (in >> key >> kib) {
            if (key == "MemTotal:") {
                mem_gib = kib / 1024 / 1024;
                break;
            }
            in.ignore(1 << 10, '\n');
        }
    }
    std::string os = "Linux";
    {
        std::ifstream in("/etc/os-release");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                os = line.substr(12);
                os.erase(std::remove(os.begin(), os.end(), '"'), os.end());
            }
        }
    }
    utsname u{};
    ::uname(&u);
    const std::string display = std::getenv("DISPLAY");
    std::string x_comm;
    x_server_pid(display, x_comm);
    std::string x = x_comm.empty() ? "an X server" : x_comm;
    if (x_comm == "Xvfb") {
        x += " (virtual framebuffer, no GPU)";
    }
    // run() sets this variable when it starts the bench again inside a display of its own, which
    // is how the second process knows to describe the display that way.
    if (std::getenv("TWK_BENCH_OWN_DISPLAY")) {
        x += ", started by the bench through tests/e2e/with_display.sh, openbox as window manager";
    } else {
        x += " on " + display;
    }
    // A value the probe did not report appears as "unknown"; a gap in the description is not worth
    // failing the bench for.
    auto get = [&](const char* k) {
        auto it = probe.find(k);
        return it == probe.end() ? std::string("unknown") : it->second;
    };
    std::ostringstream s;
    s << "- CPU: " << cpu << ", " << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores online\n"
      << "- memory: " << fmt(mem_gib, 1) << " GiB\n"
      << "- system: " << os << ", Linux " << u.release << "\n"
      << "- display: " << x << ", screen " << get("screen") << "\n"
      << "- OpenGL renderer: " << get("gl_renderer") << "\n"
      << "- GTK " << get("gtk") << ", WebKitGTK " << get("webkit") << "\n"
      << "- chromium: " << chromium_version << "; surf: " << surf_version << "\n"
      << "- programs run as "
      << (!g_user.name.empty() ? "the unprivileged user " + g_user.name + " (sandboxes on)"
          : ::geteuid() == 0   ? "root (web engine sandboxes off: " + g_user.why_not + ")"
                               : std::string("a user"))
      << "\n"
      << "- load average (1, 5, 15 min) before the bench: " << load_before
      << ", after: " << first_line(read_text("/proc/loadavg")).substr(0, 14) << "\n";
    return s.str();
}

// ---- the table -------------------------------------------------------------------------------

struct Row {
    std::string measure, program;
    Summary s;
    int decimals = 0;
    std::string notes;
};

std::string table(const std::vector<Row>& rows) {
    std::ostringstream t;
    t << "| measure | program | median | min | max | n | notes |\n"
      << "|---|---|---:|---:|---:|---:|---|\n";
    // A row without samples is still printed, with dashes and n = 0, so a program that is missing
    // or failed stays visible next to its note.
    for (const auto& r : rows) {
        t << "| " << r.measure << " | " << r.program << " | " << fmt(r.s.median, r.decimals)
          << " | " << fmt(r.s.min, r.decimals) << " | " << fmt(r.s.max, r.decimals) << " | "
          << r.s.n << " | " << r.notes << " |\n";
    }
    return t.str();
}

void write_readme(const std::string& block) {
    const fs::path readme = fs::path(TWK_BENCH_DIR) / "README.md";
    std::string text = read_text(readme);
    const auto b = text.find(readme_begin);
    const auto e = text.find(readme_end);
    const std::string inner = std::string(readme_begin) + "\n" + block + readme_end;
    // The stretch replaced runs from the start of the first marker to the end of the last one, and
    // the new block brings both markers with it, so the next bench finds them again. If a marker
    // is missing or they are in the wrong order, the block is appended under a heading. Text
    // outside the markers is kept.
    if (b != std::string::npos && e != std::string::npos && e > b) {
        text.replace(b, e + std::strlen(readme_end) - b, inner);
    } else {
        text += "\n## Last results\n\n" + inner + "\n";
    }
    write_text(readme, text);
}

// The test user of the window tests (tests/e2e/test_user.sh), when it can run every program
// with its sandbox here.
ProgramUser program_user(const fs::path& scratch, const Options& o) {
    ProgramUser u;
    // The bench's own variable goes first, because run() sets it and overwrites
    // TRADEWICK_TEST_USER when it starts itself again inside a private display. Without either one
    // the default name is used.
    const char* named = std::getenv("TWK_BENCH_TEST_USER");
    if (!named) {
        named = std::getenv("TRADEWICK_TEST_USER");
    }
    const std::string name = named ? named : "tradewick-test";
    if (name.empty()) {
        u.why_not = "no test user asked for";
        return u;
    }
    // The script is given every program that will have to run as that user, including those from
    // the command line, since one of them out of the user's reach would fail later in each of its
    // runs.
    std::vector<std::string> check = {std::string(TWK_BENCH_TEST_USER_SCRIPT),
                                      "check",
                                      TWK_BENCH_TRADEWICK,
                                      TWK_BENCH_BARE,
                                      TWK_BENCH_INPROCESS,
                                      TWK_BENCH_SITE};
    for (const auto& other : o.others) {
        check.push_back(other.path);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("TRADEWICK_TEST_USER=" + name);
    std::string why;
    const fs::path out = scratch / "test-user.out";
    const pid_t pid = spawn_in_session(check, env, out.string(), out.string(), why);
    int status = 1;
    if (pid > 0) {
        ::waitpid(pid, &status, 0);
        end_session(pid, 0);
    }
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The reason ends up on standard error and in the machine description, so it is kept to
        // one line: the spawn error if the script did not start, otherwise the first line the
        // script printed.
        u.why_not = pid <= 0 ? why : first_line(read_text(out));
        return u;
    }
    // The record belongs to the C library and a later lookup may overwrite it, so the two ids are
    // copied out straight away.
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) {
        u.why_not = "no user " + name;
        return u;
    }
    u.name = name;
    u.uid = pw->pw_uid;
    u.gid = pw->pw_gid;
    return u;
}

// ---- main ------------------------------------------------------------------------------------

gboolean on_signal(gpointer) {
    // GLib calls this from the main loop and not inside the signal handler, so an ordinary bool is
    // enough. spin_until() turns the flag into an exception at its next turn. Keeping the source
    // means a second Ctrl+C is also caught here, and does not kill the bench during its cleanup.
    g_interrupted = true;
    return G_SOURCE_CONTINUE;
}

int run(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        // No X server: run again inside a private one, as the window tests do, telling the
        // second run so in its environment. The bench stays whoever starts it, who can write
        // its README.md and, as root, read the programs' page frames: with_display.sh would
        // otherwise take root to the tests' unprivileged user. The programs go to that user
        // (TWK_BENCH_TEST_USER tells which).
        const char* test_user = std::getenv("TRADEWICK_TEST_USER");
        // These three settings are written first and any inherited copies are skipped below, so
        // each name occurs once in the new environment. The lengths compared include the "=", so a
        // variable whose name merely begins the same way is passed on.
        std::vector<std::string> env_strings = {
            "TWK_BENCH_OWN_DISPLAY=1", "TRADEWICK_TEST_USER=",
            std::string("TWK_BENCH_TEST_USER=") + (test_user ? test_user : "tradewick-test")};
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "TWK_BENCH_OWN_DISPLAY=", 22) != 0 &&
                std::strncmp(*e, "TRADEWICK_TEST_USER=", 20) != 0 &&
                std::strncmp(*e, "TWK_BENCH_TEST_USER=", 20) != 0) {
                env_strings.emplace_back(*e);
            }
        }
        std::vector<char*> env;
        // The pointers refer into env_strings, so that vector must not grow or change any more
        // before execve() has read them.
        for (auto& entry : env_strings) {
            env.push_back(entry.data());
        }
        env.push_back(nullptr);
        std::vector<char*> args = {const_cast<char*>(TWK_BENCH_WITH_DISPLAY),
                                   const_cast<char*>("/proc/self/exe")};
        // The link is resolved now because /proc/self/exe names the program that looks it up: read
        // by the display script, it would lead to the script's interpreter and not to the bench.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        args[1] = self.data();
        for (int i = 1; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        ::execve(TWK_BENCH_WITH_DISPLAY, args.data(), env.data());
        // Reached only when execve() failed, since on success this process image is replaced and
        // nothing after the call runs.
        throw std::runtime_error(std::string("cannot run ") + TWK_BENCH_WITH_DISPLAY + ": " +
                                 std::strerror(errno));
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        g_unix_signal_add(sig, on_signal, nullptr);
    }
    // Registered before the first program is started, so a path out through exit(), which does not
    // run the destructors of local objects, still ends the sessions.
    std::atexit(end_all_sessions);

    const std::string load_before = first_line(read_text("/proc/loadavg")).substr(0, 14);
    Scratch scratch;
    if (::geteuid() == 0) {
        g_user = program_user(scratch.dir, o);
        // mkdtemp() makes a directory that only its owner can enter, so without the change of
        // owner the programs' user could not reach its home or its copy of the program. Root can
        // still write there.
        if (!g_user.name.empty() && ::chown(scratch.dir.c_str(), g_user.uid, g_user.gid) != 0) {
            throw std::runtime_error("cannot hand the scratch directory to " + g_user.name);
        }
        std::fprintf(stderr, "programs run as %s\n",
                     g_user.name.empty() ? ("root, sandbox off: " + g_user.why_not).c_str()
                                         : g_user.name.c_str());
    }
    // Declared after the scratch directory, so whatever still runs ends before it is removed.
    struct EndSessions {
        ~EndSessions() { end_all_sessions(); }
    } end_sessions;
    const std::string site = TWK_BENCH_SITE;
    Portal portal(site);

    // The program's address is compiled in, so the bench's portal listens there.
    const unsigned port = TWK_BENCH_PORTAL_PORT;
    std::string tradewick_unavailable;
    if (port == 0) {
        // Marks both Tradewick entries as unavailable, so they are skipped and noted while the
        // other programs are still measured.
        tradewick_unavailable = std::string("its portal (") + TWK_BENCH_PORTAL_BASE +
                                ") is not on 127.0.0.1; build with the default portal base";
    }
    {
        std::string why;
        // The port is tried before the deadline is looked at, so there is always one attempt. With
        // the default of 0 seconds the first failure throws at once; with 60 it tries again about
        // every 100 ms for a minute.
        const auto deadline = Clock::now() + std::chrono::seconds(o.wait_port_s);
        bool told = false;
        for (;;) {
            try {
                portal.start(port);
                break;
            } catch (const std::exception& e) {
                why = e.what();
            }
            if (Clock::now() >= deadline) {
                throw std::runtime_error(
                    "the bench's portal must listen on 127.0.0.1:" + std::to_string(port) +
                    ", where Tradewick looks for it, but " + why +
                    ". Stop what listens there (the demo portal?) and run again.");
            }
            if (!told) {
                std::fprintf(stderr, "127.0.0.1:%u is taken; waiting up to %d s for it\n", port,
                             o.wait_port_s);
                told = true;
            }
            // Tests take the port for a few seconds each: a short look catches the gap.
            std::this_thread::sleep_for(100ms);
        }
    }
    const std::string start_url = portal.base_url() + "/adv/index.htm";

    // Two program directories, as a user would have them.
    const fs::path prog10 = scratch.dir / "tradewick-10";
    const fs::path prog100k = scratch.dir / "tradewick-100k";
    for (const auto& [dir, cat] :
         {std::pair{prog10, read_text(fs::path(TWK_BENCH_DIR) / "twk.cat")},
          std::pair{prog100k, long_category_file()}}) {
        fs::create_directories(dir);
        // The copy goes next to its twk.cat, which is all that differs between the two
        // directories, so the difference between their figures is the cost of the category file.
        fs::copy_file(TWK_BENCH_TRADEWICK, dir / "tradewick");
        write_text(dir / "twk.cat", cat);
        write_text(dir / "help.htm", "<title>Help</title>");
    }

    const std::string chromium = find_program("chromium");
    const std::string surf = find_program("surf");
    std::vector<Program> programs;
    // The two flags are `roll` and `core`, in that order. `frame` comes after the last field given
    // here, so it starts as false and is set for the whole list further down.
    programs.push_back({"tradewick",
                        "Tradewick",
                        {(prog10 / "tradewick").string()},
                        {},
                        true,
                        true,
                        tradewick_unavailable});
    programs.push_back({"tradewick-100k",
                        "Tradewick, 100,000-line twk.cat",
                        {(prog100k / "tradewick").string()},
                        {},
                        false,
                        true,
                        tradewick_unavailable});
    programs.push_back({"bare",
                        "bare window (GTK 3 + WebKitGTK 4.1)",
                        {TWK_BENCH_BARE, start_url},
                        {},
                        true,
                        true,
                        ""});
    programs.push_back({"bare-moving",
                        "bare window, one 97 x 44 picture moved every 5 ms",
                        {TWK_BENCH_BARE, "--moving-picture", start_url},
                        {},
                        true,
                        true,
                        ""});
    // Other builds given on the command line, each as its kind starts.
    for (std::size_t i = 0; i < o.others.size(); ++i) {
        const auto& other = o.others[i];
        std::vector<std::string> argv;
        if (other.tradewick_like) {
            // The index and not the label names the directory and the key, since labels are free
            // text and two of them may be equal. Neither flag is set for these programs: they take
            // no part in the roll, and a failed run of theirs does not fail the bench.
            const fs::path dir = scratch.dir / ("other-" + std::to_string(i));
            fs::create_directories(dir);
            fs::copy_file(other.path, dir / "tradewick");
            write_text(dir / "twk.cat", read_text(fs::path(TWK_BENCH_DIR) / "twk.cat"));
            write_text(dir / "help.htm", "<title>Help</title>");
            argv = {(dir / "tradewick").string()};
        } else {
            argv = {other.path, start_url};
        }
        programs.push_back(
            {"other-" + std::to_string(i), other.label, argv, other.env, false, false, ""});
    }
    {
        std::vector<std::string> args = {
            chromium,
            "--app=" + start_url,
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-default-browser-check",
            "--password-store=basic",
            "--start-maximized",
            "--user-data-dir=" + (scratch.dir / "chromium-profile").string()};
        if (::geteuid() == 0) {
            args.push_back("--no-sandbox");  // chromium refuses to run as root with it
        }
        programs.push_back({"chromium",
                            "chromium --app",
                            args,
                            {},
                            false,
                            false,
                            chromium.empty() ? "not installed" : ""});
    }
    programs.push_back(
        {"surf", "surf", {surf, start_url}, {}, false, false, surf.empty() ? "not installed" : ""});
    // Ours, the bare window and the other builds given (the bench's own earlier ones) tell when
    // their window's first frame was painted; chromium and surf cannot be asked.
    for (auto& p : programs) {
        p.frame = p.key.rfind("tradewick", 0) == 0 || p.key.rfind("bare", 0) == 0 ||
                  p.key.rfind("other-", 0) == 0;
    }

    // What the machine is.
    std::string why;
    const auto probe_out =
        run_capture({TWK_BENCH_BARE, "--probe"}, program_env({}, scratch.dir / "home-probe"),
                    scratch.dir, "probe", 30s, why);
    // The probe supplies the screen, renderer and library versions for the description. If it
    // cannot run, the bare window itself does not work here, and the bench stops before spending
    // time on measurements.
    if (!probe_out) {
        throw std::runtime_error("the bare window's probe failed: " + why);
    }
    const auto probe = key_values(*probe_out);
    std::string chromium_version = "not installed", surf_version = "not installed";
    if (!chromium.empty()) {
        auto v = run_capture({chromium, "--version"}, program_env({}, scratch.dir / "home-probe"),
                             scratch.dir, "chromium-version", 30s, why);
        // A browser that does not tell its version is still measured; only the text of the
        // description changes.
        chromium_version = v ? first_line(*v) : "installed (version unknown)";
    }
    if (!surf.empty()) {
        surf_version = "installed";
        if (auto v = run_capture({"dpkg-query", "-W", "-f=${Version}", "surf"},
                                 program_env({}, scratch.dir / "home-probe"), scratch.dir,
                                 "surf-version", 10s, why)) {
            surf_version = "surf " + first_line(*v);
        }
    }

    std::map<std::string, Results> results;
    bool bench_failed = false;
    auto measure = [&](const Program& p, bool keep) {
        const Run r = run_once(p, portal, o, scratch.dir, p.roll);
        std::fprintf(stderr, "  %-16s %s\n", p.key.c_str(),
                     r.ok
                         ? ("request " + fmt(r.request_ms, 0) + " ms, frame " + fmt(r.frame_ms, 0) +
                            " ms, onload " + fmt(r.start_ms, 0) + " ms, " + fmt(r.pss_mib, 0) +
                            " MiB" + (p.roll ? ", roll " + fmt(r.roll_pct, 2) + " %" : ""))
                               .c_str()
                         : ("FAILED: " + r.error).c_str());
        // A warm-up run ends here before anything is stored, so neither its figures nor its
        // failure count. A program that fails only in its warm-up does not fail the bench.
        if (!keep) {
            return;
        }
        auto& res = results[p.key];
        if (!r.ok) {
            res.failures.push_back(r.error);
            // Only core programs decide the exit status. A failed chromium or surf run is listed
            // in the results but leaves the status alone.
            bench_failed = bench_failed || p.core;
            return;
        }
        res.start_ms.push_back(r.start_ms);
        res.cpu_to_onload_ms.push_back(r.cpu_to_onload_ms);
        // Figures that may be missing are stored only when present, since one NAN among the
        // samples would break the ordering that the sort in summarize() relies on.
        if (!std::isnan(r.request_ms)) {
            res.request_ms.push_back(r.request_ms);
        }
        if (!std::isnan(r.frame_ms)) {
            res.frame_ms.push_back(r.frame_ms);
        }
        res.pss_mib.push_back(r.pss_mib);
        if (!std::isnan(r.once_mib)) {
            res.once_mib.push_back(r.once_mib);
        }
        for (const auto& [what, mib] : r.pss_by_process) {
            res.pss_by_process[what].push_back(mib);
        }
        if (p.roll) {
            res.roll_pct.push_back(r.roll_pct);
            res.display_pct.push_back(r.display_pct);
            for (const auto& [comm, pct] : r.roll_by_process) {
                res.roll_by_process[comm].push_back(pct);
            }
        }
    };

    // Holds pointers into `programs`, so nothing may be added to that vector from here on: growing
    // it could move the entries.
    std::vector<const Program*> measured;
    for (const auto& p : programs) {
        if (p.unavailable.empty()) {
            measured.push_back(&p);
        }
    }
    if (o.warm_up) {
        std::fprintf(stderr, "warm-up (not counted)\n");
        for (const Program* p : measured) {
            measure(*p, false);
        }
    }
    for (int run = 0; run < o.runs; ++run) {
        std::fprintf(stderr, "run %d of %d\n", run + 1, o.runs);
        // In turn, each run starting one program further on, so no program always goes first.
        for (std::size_t i = 0; i < measured.size(); ++i) {
            // With four programs the first run goes 0 1 2 3, the second 1 2 3 0 and the third 2 3
            // 0 1, so effects of position, such as a machine warming up, are spread over all of
            // them. The size is never zero, because the bare window is always in the list.
            measure(*measured[(i + run) % measured.size()], true);
        }
    }

    // Inside the process.
    std::fprintf(stderr, "in-process: %d picks, %.0f s holds\n", o.picks, o.hold_s);
    // The time limit grows with the work asked for: the defaults of 50 picks and a 10 s hold give
    // 240 + 250 + 30 = 520 s, and --quick gives 240 + 25 + 6 = 271 s. A failure here marks the
    // bench as failed but does not stop it, so the figures already measured are still reported.
    const auto inproc_out = run_capture(
        {TWK_BENCH_INPROCESS, "--site", site, "--cat", std::string(TWK_BENCH_DIR) + "/twk.cat",
         "--picks", std::to_string(o.picks), "--hold-s", std::to_string(o.hold_s)},
        program_env({}, scratch.dir / "home-inprocess"), scratch.dir, "inprocess",
        std::chrono::seconds(static_cast<long>(240 + o.picks * 5 + o.hold_s * 3)), why);
    std::map<std::string, std::string> inproc;
    if (inproc_out) {
        inproc = key_values(*inproc_out);
    } else {
        std::fprintf(stderr, "in-process bench FAILED: %s\n", why.c_str());
        bench_failed = true;
    }
    // A key that is absent gives no samples, so after a failed in-process run the rows below show
    // dashes and the targets that need them say "not measured".
    auto in_values = [&](const char* key) {
        auto it = inproc.find(key);
        return it == inproc.end() ? std::vector<double>{} : numbers(it->second);
    };

    // The table.
    std::vector<Row> rows;
    auto label = [&](const std::string& key) {
        for (const auto& p : programs) {
            if (p.key == key) {
                return p.label;
            }
        }
        return key;
    };
    // The reason a program was not measured takes precedence, since such a program has no runs
    // that could have failed. Looking up a key without results adds an empty entry, which later
    // prints as dashes.
    auto notes_for = [&](const Program& p) {
        if (!p.unavailable.empty()) {
            return p.unavailable;
        }
        const auto& f = results[p.key].failures;
        return f.empty() ? std::string() : std::to_string(f.size()) + " run(s) failed";
    };
    for (const auto& p : programs) {
        rows.push_back({"launch to the start page's request (ms)", p.label,
                        summarize(results[p.key].request_ms), 0, notes_for(p)});
    }
    for (const auto& p : programs) {
        const std::string n = notes_for(p);
        rows.push_back({"launch to the window's first painted frame (ms)", p.label,
                        summarize(results[p.key].frame_ms), 0,
                        !n.empty() ? n
                        : p.frame  ? ""
                                   : "cannot be asked"});
    }
    for (const auto& p : programs) {
        rows.push_back(
            {"start to onload (ms)", p.label, summarize(results[p.key].start_ms), 0, notes_for(p)});
    }
    for (const auto& p : programs) {
        rows.push_back(
            {"CPU time of the process tree, launch to onload (ms)", p.label,
             summarize(results[p.key].cpu_to_onload_ms), 0,
             notes_for(p).empty() ? "user + system, every process of the tree" : notes_for(p)});
    }
    // The median of each part; the parts' medians need not add up to the total's.
    auto split_of = [](const std::map<std::string, std::vector<double>>& parts, int decimals,
                       double at_least) {
        std::string split;
        for (const auto& [what, v] : parts) {
            const double m = summarize(v).median;
            // The callers pass half of the last printed digit, 0.5 for whole MiB and 0.05 for one
            // decimal, so parts that would appear as zero are left out: 210.4 for web and 0.3 for
            // network give "web 210".
            if (m >= at_least) {
                split += (split.empty() ? "" : ", ") + what + " " + fmt(m, decimals);
            }
        }
        return split;
    };
    for (const auto& p : programs) {
        const std::string n = notes_for(p);
        const std::string split = split_of(results[p.key].pss_by_process, 0, 0.5);
        // After some failed runs both texts are shown, the failure count first, because the split
        // still describes the runs that succeeded.
        rows.push_back({"PSS of the process tree 1.5 s after onload (MiB)", p.label,
                        summarize(results[p.key].pss_mib), 0,
                        n.empty()       ? split
                        : split.empty() ? n
                                        : n + "; " + split});
    }
    for (const auto& p : programs) {
        rows.push_back({"resident memory of the tree, each page counted once (MiB)", p.label,
                        summarize(results[p.key].once_mib), 0,
                        "PSS with no other process sharing its pages"});
    }
    for (const auto& p : programs) {
        if (!p.roll) {
            continue;
        }
        const auto& res = results[p.key];
        std::string split = split_of(res.roll_by_process, 1, 0.05);
        split += std::string(split.empty() ? "" : "; ") + "X server + WM " +
                 fmt(summarize(res.display_pct).median, 1);
        rows.push_back({"CPU while the page is held " + fmt(o.hold_s, 0) + " s (% of one core)",
                        p.label, summarize(res.roll_pct), 2, split});
    }
    const std::string inproc_note = "in one process";
    rows.push_back({"category pick to DownloadComplete (ms)", label("tradewick"),
                    summarize(in_values("pick_tradewick_ms")), 1, inproc_note});
    rows.push_back({"load_uri to load-changed FINISHED, same pages (ms)", "bare view",
                    summarize(in_values("pick_bare_ms")), 1,
                    inproc_note + ", turn about with the picks"});
    rows.push_back({"indicator ticks per second while held (timer: 200)", label("tradewick"),
                    summarize(in_values("roll_ticks_per_s")), 1, inproc_note});
    rows.push_back({"frames painted per second while held", label("tradewick"),
                    summarize(in_values("roll_frames_per_s")), 1,
                    "window title written " +
                        fmt(summarize(in_values("roll_title_writes_per_s")).median, 0) +
                        " times a second"});
    rows.push_back({"frames painted per second while held", "bare view",
                    summarize(in_values("hold_bare_frames_per_s")), 1, inproc_note});
    rows.push_back({"UI process CPU while held (% of one core)", label("tradewick"),
                    summarize(in_values("roll_ui_cpu_pct")), 2,
                    inproc_note + ", web processes not counted"});
    rows.push_back({"UI process CPU while held (% of one core)", "bare view",
                    summarize(in_values("hold_bare_ui_cpu_pct")), 2,
                    inproc_note + ", web processes not counted"});
    // The row's own figures are for the constructor alone; the other two stages appear as medians
    // in the notes, because a row holds one summary.
    rows.push_back({"first window in the process: constructor / to first request / to onload (ms)",
                    label("tradewick"), summarize(in_values("tradewick_ctor_ms")), 1,
                    "to the start page's request " +
                        fmt(summarize(in_values("tradewick_first_request_ms")).median, 0) +
                        ", to onload " +
                        fmt(summarize(in_values("tradewick_onload_ms")).median, 0)});
    rows.push_back({"main window constructor, warm (ms)", label("tradewick"),
                    summarize(in_values("ctor_warm_10_ms")), 1, inproc_note});
    rows.push_back({"main window constructor, warm (ms)", label("tradewick-100k"),
                    summarize(in_values("ctor_warm_100k_ms")), 1, inproc_note});
    rows.push_back({"reading the 100,000-line twk.cat (ms)", "category file reader",
                    summarize(in_values("read_100k_ms")), 1, inproc_note});
    const std::string picker = "the picker (cboCat)";
    rows.push_back({"100,000 lines into the picker (ms)", picker,
                    summarize(in_values("picker_texts_100k_ms")), 2,
                    inproc_note + ", the lines as the category file reader gives them"});
    rows.push_back({"opening the 100,000-line list, to its first painted frame (ms)", picker,
                    summarize(in_values("picker_open_100k_ms")), 1,
                    "key press to the list's window painted, " +
                        fmt(static_cast<double>(in_values("picker_open_100k_ms").size()), 0) +
                        " opens"});
    rows.push_back({"a key in the open 100,000-line list, to the list painted (ms)", picker,
                    summarize(in_values("picker_keys_open_100k_ms")), 1,
                    "End, Page Up, Up, Home, Page Down, Down, in turn"});
    rows.push_back({"a key with the 100,000-line list closed, to the pick painted (ms)", picker,
                    summarize(in_values("picker_keys_closed_100k_ms")), 1,
                    "Down and Up in turn, each a pick"});
    // Adds the first reading of each of the three steps, so 3.1, 0.4 and 2.0 ms would show as 5.5.
    // Without a decode time the sum is NAN and prints as a dash. The notes give the steps one by
    // one.
    rows.push_back({"skin: decode + style sheet + parse (ms)", label("tradewick"),
                    summarize({in_values("skin_decode_ms").empty()
                                   ? NAN
                                   : in_values("skin_decode_ms")[0] + in_values("skin_css_ms")[0] +
                                         in_values("skin_css_parse_ms")[0]}),
                    1,
                    "decode " + fmt(summarize(in_values("skin_decode_ms")).median, 1) +
                        ", style sheet " + fmt(summarize(in_values("skin_css_ms")).median, 1) +
                        " (" + fmt(summarize(in_values("skin_css_kib")).median, 0) +
                        " KiB), parse " +
                        fmt(summarize(in_values("skin_css_parse_ms")).median, 1)});

    // The performance targets, worked out from this run's figures, against the bare window.
    auto med = [&](const std::string& key, auto member) {
        // The member pointer selects which series of Results to reduce, so one helper serves
        // times, memory and CPU. A program without samples yields NAN.
        return summarize(results[key].*member).median;
    };
    // The bare window draws as Tradewick does: there is one way here.
    const std::string same = "bare";
    struct Target {
        std::string target, figures, verdict;
    };
    std::vector<Target> targets;
    auto add_target = [&](std::string target, std::string figures, std::vector<double> used,
                          bool ok) {
        // A comparison with NAN is false, so without this test a figure that is missing would be
        // reported as a missed target. `used` must therefore list every median that the verdict
        // rests on.
        const bool known =
            std::none_of(used.begin(), used.end(), [](double v) { return std::isnan(v); });
        targets.push_back({std::move(target), std::move(figures),
                           !known ? "not measured"
                           : ok   ? "met"
                                  : "not met"});
    };
    const std::string bare_name = label(same);
    // Tradewick's median against the bare window's, met within `allowance` above it.
    auto above_bare_target = [&](const std::string& target, auto member, const std::string& unit,
                                 double allowance) {
        // The verdict uses the exact medians while the text shows them rounded: with 5 ms allowed,
        // 405.4 against 400.0 prints as "+5 ms" and is still not met. A minus sign comes from the
        // number itself, so only the plus is added by hand.
        const double tw = med("tradewick", member);
        const double bw = med(same, member);
        add_target(target,
                   "Tradewick " + fmt(tw, 0) + " " + unit + ", " + bare_name + " " + fmt(bw, 0) +
                       " " + unit + " (" + (tw >= bw ? "+" : "") + fmt(tw - bw, 0) + " " + unit +
                       ")",
                   {tw, bw}, tw <= bw + allowance);
    };
    above_bare_target("launch to the start page's request ≤ bare window + 5 ms",
                      &Results::request_ms, "ms", 5);
    {
        // A ratio and not a fixed allowance, so the margin grows with the machine's own time: 400
        // ms for the bare window allows 412.
        const double tw = med("tradewick", &Results::start_ms);
        const double bw = med(same, &Results::start_ms);
        add_target("start to onload ≤ 1.03 × bare window",
                   "Tradewick " + fmt(tw, 0) + " ms, " + bare_name + " " + fmt(bw, 0) + " ms (" +
                       fmt(tw / bw, 3) + " ×)",
                   {tw, bw}, tw <= 1.03 * bw);
    }
    above_bare_target("launch to the window's first painted frame ≤ bare window",
                      &Results::frame_ms, "ms", 0);
    {
        // Compares Tradewick with itself, so the bare window plays no part. 430 ms against 400 ms
        // with the short file adds 30 and is met; 460 ms would add 60 and is not.
        const double a = med("tradewick", &Results::start_ms);
        const double b = med("tradewick-100k", &Results::start_ms);
        add_target("a 100,000-line twk.cat adds ≤ 50 ms to start to onload",
                   fmt(b, 0) + " ms against " + fmt(a, 0) + " ms with 10 lines (" +
                       (b >= a ? "+" : "") + fmt(b - a, 0) + " ms)",
                   {a, b}, b - a <= 50);
    }
    {
        // Both series come from the same in-process run, where picks and bare loads alternate, so
        // they share its conditions. 20.0 ms for the bare view allows 22.0.
        const double a = summarize(in_values("pick_tradewick_ms")).median;
        const double b = summarize(in_values("pick_bare_ms")).median;
        add_target("category pick to DownloadComplete ≤ 1.1 × a bare view's load of the same pages",
                   fmt(a, 1) + " ms against " + fmt(b, 1) + " ms (" + fmt(a / b, 2) + " ×)", {a, b},
                   a <= 1.1 * b);
    }
    {
        const double tw = med("tradewick", &Results::roll_pct);
        const double floor = med("bare-moving", &Results::roll_pct);
        // Shown for comparison only. It is left out of the values handed to add_target(), so a
        // missing figure here does not change the verdict. The verdict rests on the floor: 3.20 %
        // allows up to 3.70 %.
        const double still = med(same, &Results::roll_pct);
        add_target("the roll ≤ the moving-picture floor + 0.5 points of a core",
                   "Tradewick " + fmt(tw, 2) + " %, floor " + fmt(floor, 2) + " % (" +
                       (tw >= floor ? "+" : "") + fmt(tw - floor, 2) + " points; " + bare_name +
                       " holding the page still: " + fmt(still, 2) + " %)",
                   {tw, floor}, tw <= floor + 0.5);
    }
    above_bare_target("PSS ≤ bare window + 5 MiB", &Results::pss_mib, "MiB", 5);
    std::ostringstream target_table;
    target_table << "| target | figures (medians) | verdict |\n|---|---|---|\n";
    for (const auto& t : targets) {
        target_table << "| " << t.target << " | " << t.figures << " | " << t.verdict << " |\n";
    }

    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::ostringstream block;
    block << "Measured " << date << " with `" << (o.quick ? "--quick" : "bench/run.sh")
          << "`: " << o.runs << " runs of each program in turn"
          << (o.warm_up ? " after one warm-up run each" : "") << ", roll held " << fmt(o.hold_s, 0)
          << " s, " << o.picks << " picks.\n\n"
          << machine_description(load_before, probe, chromium_version, surf_version) << "\n"
          << table(rows) << "\nTargets, from this run:\n\n"
          << target_table.str();
    for (const auto& p : programs) {
        // Only the first line goes into the block, since the error text also carries up to 15
        // lines of program output that would upset the Markdown. The full text goes to standard
        // error below when the bench has failed.
        for (const auto& f : results[p.key].failures) {
            block << "\nFailed run of " << p.label << ": " << first_line(f) << "\n";
        }
    }
    std::printf("%s", block.str().c_str());
    // The results are printed and flushed before README.md is touched, so they are not lost if
    // writing it throws.
    std::fflush(stdout);
    if (o.write_readme) {
        write_readme(block.str());
        std::fprintf(stderr, "written to %s/README.md\n", TWK_BENCH_DIR);
    }
    // Comes after the report and the README, so a bench with failures still leaves its figures and
    // names the failed runs, while the exit status tells a calling script.
    if (bench_failed) {
        std::fprintf(stderr,
                     "tradewick-bench: some measurements of Tradewick or the bare window failed\n");
        for (const auto& [key, res] : results) {
            for (const auto& f : res.failures) {
                std::fprintf(stderr, "%s: %s\n", key.c_str(), f.c_str());
            }
        }
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace tradewick::bench

int main(int argc, char** argv) {
    // Catching here makes sure that the stack is unwound, so the destructors in run() end the
    // sessions and remove the scratch directory. Both handlers also end the sessions themselves,
    // which covers an exception thrown before the guard in run() exists. Interrupted derives from
    // runtime_error, so its handler has to come first.
    try {
        return tradewick::bench::run(argc, argv);
    } catch (const tradewick::bench::Interrupted&) {
        tradewick::bench::end_all_sessions();
        std::fprintf(stderr, "tradewick-bench: interrupted\n");
        // 128 + 2, the status a shell reports for a program ended by SIGINT; SIGTERM and SIGHUP
        // lead to the same value here.
        return 130;
    } catch (const std::exception& e) {
        tradewick::bench::end_all_sessions();
        std::fprintf(stderr, "tradewick-bench: %s\n", e.what());
        return 1;
    }
}

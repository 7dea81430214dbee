// The records the page engine's sandbox leaves on disk, removed as the program ends.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tradewick::components {

/// For each process the page engine starts in its sandbox (page engines, again after one ended,
/// and the bus proxies beside them) the engine makes a folder `.flatpak/webkit-<pid>-<n>` in the
/// user's runtime directory, or in the cache directory where there is none, by which desktop
/// portals know the process, and never removes it. This removes the ones of this program's
/// run when it is destroyed. Made before the first page engine starts.
class SandboxRecords {
  public:
    SandboxRecords();
    ~SandboxRecords() { remove_own(); }
    SandboxRecords(const SandboxRecords&) = delete;
    SandboxRecords& operator=(const SandboxRecords&) = delete;

    /// Removes every record made for this process since it was constructed.
    void remove_own();

  private:
    std::filesystem::path m_folder;
    // Left by an earlier program that had this process id: not this run's to remove.
    std::set<std::string> m_before;
};

}  // namespace tradewick::components

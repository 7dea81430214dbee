#include "components/sandbox_records.h"

#include <glib.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "core/sandbox_records.h"

namespace tradewick::components {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> own_records_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (is_sandbox_record_of(name, ::getpid())) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace

// Where the engine puts them: GLib's runtime directory, which is the cache directory when
// XDG_RUNTIME_DIR is not set.
SandboxRecords::SandboxRecords() : m_folder(fs::path(g_get_user_runtime_dir()) / ".flatpak") {
    for (auto& name : own_records_in(m_folder)) {
        m_before.insert(std::move(name));
    }
}

void SandboxRecords::remove_own() {
    for (const auto& name : own_records_in(m_folder)) {
        if (!m_before.count(name)) {
            std::error_code ignored;  // nothing more to do about one that cannot go
            fs::remove_all(m_folder / name, ignored);
        }
    }
}

}  // namespace tradewick::components

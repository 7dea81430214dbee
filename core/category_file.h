// The category list file: one shopping category per line, read once at start-up.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tradewick {

/// A file that could not be opened or read; what() names the file and the system's reason.
class FileReadError : public std::runtime_error {
  public:
    FileReadError(std::string path, std::string reason);
    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

  private:
    std::string m_path;
    std::string m_reason;
};

/// Turns the file's bytes into UTF-8 text.
/// - valid UTF-8 stays as it is (a leading byte order mark is dropped);
/// - anything else is read as Windows-1252, the code page such files were written in.
std::string decode_category_text(std::string_view bytes);

/// Splits text into entries, one per line, in file order.
/// - CR LF and a lone CR end a line; a LF that does not follow a CR stays in the entry;
/// - the last line counts with or without a line end; no empty entry follows a final line end;
/// - an empty text gives no entries, a lone line end one empty entry;
/// - case and every space are kept, repeated lines give repeated entries.
std::vector<std::string> split_category_lines(std::string_view text);

/// The largest category file read, in bytes (64 MiB): far above any list of categories, small
/// enough that a wrong file cannot eat the memory.
inline constexpr std::uintmax_t max_category_file_bytes = 64u * 1024 * 1024;

/// Reads the category file at `path`: decodes it and splits it into entries.
/// Throws FileReadError when the file is missing, a directory, not a regular file (a named
/// pipe, a device, a socket; also through a symbolic link), larger than
/// max_category_file_bytes or cannot be read.
std::vector<std::string> load_category_file(const std::string& path);

}  // namespace tradewick

/*
 * Reads a whole category file into memory, turns it into UTF-8 and cuts it into entries.
 * load_category_file opens the file, checks its kind and size, reads it to the end, then passes
 * the bytes through decode_category_text and split_category_lines. Decoding needs all the bytes at
 * once, as a single invalid one changes how the rest is read. Failures to open, check or read
 * leave as FileReadError.
 */
#include "core/category_file.h"

#include "core/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tradewick {

// The base class is initialised first, so the message is built from both strings before they are
// moved into the members.
FileReadError::FileReadError(std::string path, std::string reason)
    : std::runtime_error("Could not read the category file \"" + path + "\": " + reason),
      m_path(std::move(path)),
      m_reason(std::move(reason)) {}

namespace {

// Covers code points up to 0xFFFF, which is enough for the callers here, whose largest is 0x2122.
// For example, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1 controls of the same
// value, as Windows itself converts them.
constexpr std::uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const std::string not_regular_file = "not a regular file";
const std::string too_large =
    "larger than " + std::to_string(max_category_file_bytes / (1024 * 1024)) + " MiB";

}  // namespace

// The choice is made for the whole text: one stray byte makes everything Windows-1252, and a
// correct C3 A9 elsewhere then comes out as two characters.
std::string decode_category_text(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (bytes.starts_with(bom)) {
            bytes.remove_prefix(bom.size());
        }
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            append_utf8(out, cp1252_high[c - 0x80]);
        } else {
            // From 0xA0 up, Windows-1252 and Unicode share the same numbers, so no table is
            // needed: 0xE4 becomes C3 A4.
            append_utf8(out, c);
        }
    }
    return out;
}

std::vector<std::string> split_category_lines(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r') {
            entries.emplace_back(text.substr(start, i - start));
            // Skips the LF of a CR LF pair so that it does not begin the next entry. "a\r\nb\r"
            // gives "a" and "b".
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        entries.emplace_back(text.substr(start));
    }
    return entries;
}

std::vector<std::string> load_category_file(const std::string& path) {
    // Not blocking: a named pipe opens at once instead of waiting for a writer. The checks
    // below look at what was opened, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A socket, or a device with nothing behind it, cannot be opened at all.
        throw FileReadError(path, errno == ENXIO ? not_regular_file : std::strerror(errno));
    }
    // Closes the descriptor on every way out, including the exceptions below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw FileReadError(path, std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileReadError(path, std::strerror(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileReadError(path, not_regular_file);
    }
    // Turns away an oversized file before anything is read; the check inside the loop covers
    // growth after this point.
    if (static_cast<std::uintmax_t>(st.st_size) > max_category_file_bytes) {
        throw FileReadError(path, too_large);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) {
                continue;
            }
            throw FileReadError(path, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > max_category_file_bytes) {
            throw FileReadError(path, too_large);
        }
    }
    return split_category_lines(decode_category_text(bytes));
}

}  // namespace tradewick

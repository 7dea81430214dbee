/*
 * Reads a category file whole and turns it into a list of UTF-8 entries. The bytes are first
 * brought to UTF-8, either kept as they are or converted from Windows-1252, and only then cut at
 * carriage returns. A failed open, stat or read, or a path naming a directory, ends in a
 * FileReadError that carries the path and the system's reason.
 */
#include "main_window/category_file.h"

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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is a character.
bool is_valid_utf8(std::string_view s) {
    // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the range
    // tests below.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence of extra + 1 bytes must fit in what is left: a three-byte lead with two bytes
        // remaining gives 2 <= 2 and is refused, before p[2] is read.
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// Writes at most three bytes, so `cp` must stay below 0x10000; the table's values and single bytes
// do. 0x20AC takes the last branch and becomes E2 82 AC.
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

}  // namespace

std::string decode_category_text(std::string_view bytes) {
    // Text in Windows-1252 with accented letters rarely forms valid UTF-8, so validity decides the
    // encoding. Plain ASCII passes here too and reads the same either way.
    if (is_valid_utf8(bytes)) {
        constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (bytes.starts_with(bom)) {
            bytes.remove_prefix(bom.size());
        }
        return std::string(bytes);
    }
    std::string out;
    // Only a first guess at the size, as a converted byte may take two or three; the string grows
    // when it falls short.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            append_utf8(out, cp1252_high[c - 0x80]);
        } else {
            // From 0xA0 up, Windows-1252 and Unicode share their values: byte E9 is U+00E9,
            // written as C3 A9.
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
            // CR LF counts as one line end, so "A\r\nB\rC" gives A, B and C. A line feed without a
            // CR before it stays in its entry.
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last line end is an entry too, but a closing line end adds no empty one.
    // Empty lines in between are kept.
    if (start < text.size()) {
        entries.emplace_back(text.substr(start));
    }
    return entries;
}

std::vector<std::string> load_category_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileReadError(path, std::strerror(errno));
    }
    // Closes the descriptor on every way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw FileReadError(path, std::strerror(errno));
    }
    // Opening a directory for reading succeeds on Linux, so it is turned away here.
    if (S_ISDIR(st.st_mode)) {
        throw FileReadError(path, std::strerror(EISDIR));
    }
    std::string bytes;
    // The size only saves reallocations; the loop reads until end of file, whatever the size said.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal broke in before any data came; the read is simply tried again.
            if (errno == EINTR) {
                continue;
            }
            throw FileReadError(path, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return split_category_lines(decode_category_text(bytes));
}

}  // namespace tradewick

// The texts the About window writes while it loads.
#pragma once

#include <string>
#include <string_view>

namespace tradewick {

/// A program version: major.minor.revision.
struct Version {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned revision = 0;
};

/// The window caption: "About " + the application title.
std::string about_caption(std::string_view app_title);

/// The title label: "Tradewick v" + major + "." + minor + "." + revision, plain decimals.
std::string about_title_text(Version version);

/// The credit line, one carriage return (no line feed, no space), then the description.
std::string about_description_text();

}  // namespace tradewick

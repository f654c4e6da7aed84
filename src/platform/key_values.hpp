#pragma once
// Steam's KeyValues text ("libraryfolders.vdf", "appmanifest_*.acf"): quoted or bare keys, each
// followed by a value or by a braced block of further pairs. The reader never trusts the text:
// nesting, node count and size are capped, and a text that breaks the grammar gives nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::platform {

struct KeyValues {
    std::string key;
    std::string value;               // empty for a block
    std::vector<KeyValues> children; // a block's pairs
    bool isBlock = false;

    static constexpr std::size_t maxTextBytes = 1048576;
    static constexpr int maxDepth = 16;
    static constexpr std::size_t maxNodes = 100000;

    struct Cursor {
        std::string_view text;
        std::size_t pos = 0;
    };

    // Parses a list of pairs at a depth (0 for the whole text); false when the text breaks the
    // grammar or a cap.
    static bool parse(Cursor& cursor, int depth, std::size_t& nodes, std::vector<KeyValues>& out);
    // One quoted string after its opening quote; false when it has no closing quote.
    static bool readQuoted(Cursor& cursor, std::string& out);
    // The whole text's top-level pairs; none when it doesn't parse or passes maxTextBytes.
    static std::optional<std::vector<KeyValues>> parseText(std::string_view text);
    // The first block whose key equals the name without regard to ASCII case.
    static const KeyValues* find(const std::vector<KeyValues>& list, std::string_view name);
};

// The "installdir" of an app manifest; none when missing or when it could leave "common".
std::optional<std::string> appManifestInstallDir(std::string_view text);
// The library paths of a "libraryfolders.vdf", in file order, in either of its forms.
std::vector<std::string> libraryFolders(std::string_view text);

} // namespace ts2::platform

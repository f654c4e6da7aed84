#pragma once
// Keeping the player's account name out of logs, crash texts and dumps: the home folder becomes
// "%USERPROFILE%" and each user name that stands as a folder or file name "%USERNAME%"; in dump
// files the names are overwritten with underscores of the same size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::log {

struct Redaction {
    // The home folder, UTF-8; empty when unknown.
    std::string profile;
    // The user's names, UTF-8, each at least 2 bytes, without '/' or '\', no two equal when
    // ASCII case is ignored.
    std::vector<std::string> names;

    // Adds a name unless it is shorter than 2 bytes, holds a separator or is already there.
    void addName(std::string_view name);
};

// The redaction for the user the program runs as: the home folder ($HOME), the login names
// ($USER and the account's entry) and the home folder's own name.
Redaction currentUserRedaction();

// An environment variable as UTF-8 (bytes that are not UTF-8 become U+FFFD); empty when unset,
// empty, or 1024 bytes or longer.
std::string environmentUtf8(const char* name);

// The text form: the profile, then each name.
std::string redact(std::string_view text, const Redaction& redaction);
// The profile step alone.
std::string redactProfile(std::string_view text, std::string_view profile);

// The in-place byte form for dumps, in 8-bit and UTF-16LE text alike; never changes the size.
// True when anything changed.
bool redactBytes(std::span<std::byte> bytes, const Redaction& redaction);
// The byte form applied to a whole file in place; false when the file is larger than maxBytes or
// can't be read or written back.
bool redactFile(const std::filesystem::path& path, const Redaction& redaction, std::uint64_t maxBytes);

// UTF-16 of UTF-8 text; empty when the text is not UTF-8.
std::u16string utf16FromUtf8(std::string_view text);
// Whether the UTF-16LE name stands at `position` of the bytes, right after a '/' or '\' unit and
// not followed by a name character.
bool matchesWideName(std::span<const std::byte> bytes, std::size_t position, std::u16string_view name);

} // namespace ts2::log

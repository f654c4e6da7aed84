/*
 * Builds, parses and acts on the journal that lets a save stopped part way be undone. Start-up
 * enters through recoverSaveFolderAtStartUp, which refuses the folder when recovery leaves a
 * message. Recovery reads the journal and, for an unfinished save, puts its packages back from
 * last to first. Then it removes the journal and sweeps the leftover work files, in that order,
 * since old copies may be needed for as long as the journal stands. The names on disk carry the
 * state: which of package, staged copy and old copy exist decides what is undone.
 */
#include "content/save_journal.hpp"

#include "diagnostics/log.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_name.hpp"
#include "platform/utf8_path.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// These texts reach the player through SaveRecovery::message. A non-empty message also makes
// start-up give up the folder, so a text set here is a refusal and not just a notice.
constexpr std::string_view kNotHeld = "Orvane does not hold the save folder.";
constexpr std::string_view kUnreadable =
    "A save that stopped part way left a journal Orvane can't read, so nothing was changed.";
constexpr std::string_view kNotUndone =
    "A save that stopped part way could not be fully undone. Its files were left as they are.";
constexpr std::string_view kJournalStays = "The journal of the last save could not be removed.";

// Element by element, byte for byte: on this system two names that differ in case are two files.
bool hasExactPrefix(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        // A prefix written with a trailing slash ends in an empty element; it is skipped so that
        // "a/b/" still counts as a prefix of "a/b/c".
        if (q->empty() && std::next(q) == prefix.end()) break;
        if (p == path.end() || p->native() != q->native()) return false;
    }
    return true;
}

// True when both names are hard links to one file, judged by device and inode without following
// symbolic links. A name whose status can't be read counts as a different file.
bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string_view textOf(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool hasControlByte(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// The path of one journal line, or none when the line can't name a package of this save.
bool entryPath(std::string_view text, const fs::path& neighborhoods, fs::path& out) {
    // Journal text becomes paths that recovery removes and renames, so each line has to pass every
    // test here before it is used. Bad UTF-8 throws instead of returning false, and
    // recoverSaveFolderAtStartUp turns that into the unreadable-journal message.
    if (text.empty() || hasControlByte(text)) return false;
    if (!paths::isUtf8(text))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                "a path in the save journal is not UTF-8");
    const fs::path relative{std::string(text)};
    if (relative.has_root_name() || relative.has_root_directory()) return false;
    // Appending an absolute path would replace the Neighborhoods folder, and ".." would climb out
    // of it; both are refused before the paths are joined.
    for (const auto& element : relative)
        if (element == "." || element == "..") return false;
    fs::path full = neighborhoods / relative;
    // The check is on the parent folder because the package itself may be absent, for instance
    // when the save stopped between two renames. `out` is set only once everything has passed.
    if (!isSavePackageName(full) || !isPlainlyInside(full.parent_path(), neighborhoods)) return false;
    out = std::move(full);
    return true;
}

} // namespace

// Appends to the text of the last element without a separator, so "a.package" gives
// "a.package.orvane-new" in the same folder, not a child of it.
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

fs::path stagedName(const fs::path& package) { return withSuffix(package, kStagedSuffix); }

fs::path oldCopyName(const fs::path& package) { return withSuffix(package, kOldSuffix); }

fs::path journalPath(const fs::path& saveFolder) { return withSuffix(paths::normalize(saveFolder), kJournalSuffix); }

fs::path neighborhoodsFolder(const fs::path& saveFolder) {
    fs::path exact = saveFolder / "Neighborhoods";
    std::error_code ec;
    // A failed status check counts as absent here and leads to the search by name. The result is a
    // path even when no such folder exists, so callers must test for it.
    if (fs::is_directory(exact, ec)) return exact;
    fs::path other = platform::childNamed(saveFolder, "neighborhoods");
    return other.empty() ? exact : other;
}

bool isSavePackageName(const fs::path& path) {
    const std::string name = paths::lowerAscii(utf8Name(path.filename()));
    // ".package" is 8 bytes, so 9 asks for at least one byte before it. A staged or old copy ends
    // in its own suffix and so never passes as a package.
    return name.size() >= 9 && name.ends_with(".package") && !name.starts_with('.');
}

bool isPlainlyInside(const fs::path& folder, const fs::path& outer) {
    const fs::path in = paths::normalize(folder);
    const fs::path out = paths::normalize(outer);
    if (in.empty() || out.empty()) return false;
    std::error_code ec;
    const fs::path canonicalOut = fs::canonical(out, ec);
    if (ec) return false;
    // The weak form accepts a tail that doesn't exist yet, while the outer folder has to exist for
    // its canonical form above.
    const fs::path canonicalIn = fs::weakly_canonical(in, ec);
    if (ec || !hasExactPrefix(canonicalIn, canonicalOut)) return false;
    // The elements below the outer folder, as the path names them.
    fs::path base = out;
    fs::path relative;
    // When the folder lies below the outer one only after links are resolved, for example because
    // one of them is written through a link higher up, the walk uses the resolved paths instead.
    if (hasExactPrefix(in, out)) {
        relative = in.lexically_relative(out);
    } else {
        base = canonicalOut;
        relative = canonicalIn.lexically_relative(canonicalOut);
    }
    fs::path at = base;
    // Looks at each element below the outer folder with lstat, which reports a link itself and not
    // its target. When both folders are the same the relative path is "." and the loop passes.
    // Errors other than ENOENT give false, since then nothing is known about the element.
    for (const auto& element : relative) {
        if (element.empty() || element == ".") continue;
        if (element == "..") return false;
        at /= element;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // What doesn't exist can't lead anywhere else.
            return errno == ENOENT;
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

std::string journalRelativeText(const fs::path& neighborhoods, const fs::path& path) {
    return utf8FromPath(path.lexically_relative(neighborhoods));
}

std::string writeSaveJournal(const fs::path& neighborhoods, const std::vector<SaveJournalEntry>& entries) {
    // One replaced package gives the header, "replace N001/a.package" and "end", each closed by a
    // line feed. The "end" line shows that the list is whole; parseSaveJournal treats a journal
    // without it as a save that had moved nothing.
    std::string text(kJournalHeader);
    for (const auto& entry : entries) {
        text += entry.create ? "create " : "replace ";
        text += journalRelativeText(neighborhoods, entry.path);
        text += '\n';
    }
    text += "end\n";
    return text;
}

JournalState parseSaveJournal(std::span<const std::byte> bytes, const fs::path& neighborhoods,
                              std::vector<SaveJournalEntry>& entries) {
    const std::string_view text = textOf(bytes);
    // A journal cut off inside its header, down to an empty file, is the start of an interrupted
    // write and so Incomplete. Other short text is Unreadable.
    if (text.size() < kJournalHeader.size())
        return kJournalHeader.starts_with(text) ? JournalState::Incomplete : JournalState::Unreadable;
    if (!text.starts_with(kJournalHeader)) return JournalState::Unreadable;

    std::vector<std::string_view> lines;
    std::size_t pos = kJournalHeader.size();
    // Only text closed by a line feed becomes a line; the rest is the tail. An "end" cut off
    // before its line feed therefore stays in the tail and doesn't count.
    for (std::size_t lf; (lf = text.find('\n', pos)) != std::string_view::npos; pos = lf + 1)
        lines.push_back(text.substr(pos, lf - pos));
    const std::string_view tail = text.substr(pos);

    std::size_t end = 0;
    while (end < lines.size() && lines[end] != "end") ++end;
    // Without "end" the entry lines aren't checked at all, because no package was moved and none
    // of them will be used.
    if (end == lines.size()) return JournalState::Incomplete;

    std::vector<SaveJournalEntry> found;
    for (std::size_t i = 0; i < end; ++i) {
        SaveJournalEntry entry;
        std::string_view rest;
        if (lines[i].starts_with("replace ")) {
            rest = lines[i].substr(8);
        } else if (lines[i].starts_with("create ")) {
            entry.create = true;
            rest = lines[i].substr(7);
        } else {
            return JournalState::Unreadable;
        }
        // One bad line spoils the whole journal: undoing only the entries that can be understood
        // would leave a mix of old and new packages.
        if (!entryPath(rest, neighborhoods, entry.path)) return JournalState::Unreadable;
        found.push_back(std::move(entry));
    }

    JournalState state = JournalState::Unreadable;
    // Counts the whole lines after "end". With the lines "replace a.package", "end", "done" the
    // size is 3 and `end` is 1, so `after` is 1 and the state is Done. If the last line was cut to
    // "do", `after` is 0 and the tail is a beginning of "done", so the save is Unfinished and gets
    // undone. Even "done" without its line feed counts as Unfinished. Anything else after "end"
    // stays Unreadable.
    const std::size_t after = lines.size() - end - 1;
    if (after == 0 && tail.empty()) state = JournalState::Unfinished;
    else if (after == 1 && lines[end + 1] == "done" && tail.empty()) state = JournalState::Done;
    else if (after == 0 && tail.size() <= 4 && std::string_view("done").starts_with(tail))
        state = JournalState::Unfinished;
    // The caller's list is touched only for a journal that was accepted, so an Unreadable result
    // never leaves half a list behind.
    if (state != JournalState::Unreadable)
        entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return state;
}

JournalState readSaveJournal(const fs::path& journal, const fs::path& neighborhoods,
                             std::vector<SaveJournalEntry>& entries, platform::SaveFileOps& ops) {
    // A journal that is there but can't be read could still be the only record of which
    // packages to put back: it is never taken for an empty one.
    std::vector<std::byte> bytes;
    if (ops.readFile(journal, bytes, kMaxJournalBytes) != 0) return JournalState::Unreadable;
    return parseSaveJournal(bytes, neighborhoods, entries);
}

JournalState readSaveJournal(const fs::path& journal, const fs::path& neighborhoods,
                             std::vector<SaveJournalEntry>& entries) {
    platform::SaveFileOps ops;
    return readSaveJournal(journal, neighborhoods, entries, ops);
}

bool pathExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool removeAndCheck(const fs::path& path, platform::SaveFileOps& ops) {
    return ops.removeFile(path) == 0 && !pathExists(path);
}

namespace {

// Removes the package and flushes its folder, so that the removal is on the disk before the
// journal that called for it goes.
bool removePackage(const fs::path& path, platform::SaveFileOps& ops) {
    return platform::removeDurably(ops, path) && !pathExists(path);
}

} // namespace

// For a replaced package the old copy is the evidence: while it exists, the previous content has
// yet to go back. Without one, the package is left as it is, so running this again after a
// completed rename does no harm.
bool putBackEntry(const SaveJournalEntry& entry, int& putBack, int& removed, platform::SaveFileOps& ops) {
    bool ok = true;
    const fs::path staged = stagedName(entry.path);
    if (!entry.create) {
        const fs::path old = oldCopyName(entry.path);
        if (pathExists(old)) {
            // The old copy stays in place until the rename, so a stop after the removal loses
            // nothing: the next run finds the old copy and finishes. A failure returns at once and
            // keeps the staged copy too.
            if (pathExists(entry.path) && !removePackage(entry.path, ops)) return false;
            if (!platform::renameDurably(ops, old, entry.path)) return false;
            ++putBack;
        }
    } else if (pathExists(entry.path)) {
        // A rename done as link and removal may have stopped with both names on the new file:
        // the swap had happened then, too.
        if (!pathExists(staged) || sameFile(staged, entry.path)) {
            ok = removePackage(entry.path, ops);
            if (ok) ++putBack;
        }
    }
    // The staged copy goes last because the test for a new package above relies on whether it is
    // still there.
    if (pathExists(staged)) {
        const bool gone = removeAndCheck(staged, ops);
        ok = ok && gone;
        if (gone) ++removed;
    }
    return ok;
}

int removeLeftoverWorkFiles(const fs::path& neighborhoods, platform::SaveFileOps& ops) {
    int count = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(neighborhoods, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code sec;
        const fs::file_status own = it->symlink_status(sec);
        // The status is the entry's own, so links are passed over even when their names match, as
        // are folders.
        if (sec || !fs::is_regular_file(own)) continue;
        const std::string name = paths::lowerAscii(utf8Name(it->path().filename()));
        if (!name.ends_with(kStagedSuffix) && !name.ends_with(kOldSuffix)) continue;
        if (removeAndCheck(it->path(), ops)) ++count;
    }
    return count;
}

SaveRecovery recoverInterruptedSave(const paths::SaveFolder& folder, platform::SaveFileOps& ops) {
    SaveRecovery result;
    // Both the flag and an open lock are required, since everything below renames and removes
    // files in the folder.
    if (!folder.held || !folder.lock.isOpen()) {
        result.message = kNotHeld;
        return result;
    }
    const fs::path neighborhoods = neighborhoodsFolder(folder.folder);
    std::error_code ec;
    // Without a Neighborhoods folder there is nothing to put back, and a journal that may lie
    // beside the save folder is left alone.
    if (!fs::is_directory(neighborhoods, ec)) return result;

    const fs::path journal = journalPath(folder.folder);
    const std::string journalName = utf8Name(journal.filename());
    auto unreadable = [&] {
        result.message = kUnreadable;
        log::write(log::Level::error,
                   fmt::format("save recovery: the journal {} can't be read, nothing changed", journalName));
        return result;
    };

    struct stat st {};
    const int statusError = ops.linkStatus(journal, st);
    if (statusError == 0) {
        std::vector<SaveJournalEntry> entries;
        if (!S_ISREG(st.st_mode)) return unreadable();
        const JournalState state = readSaveJournal(journal, neighborhoods, entries, ops);
        if (state == JournalState::Unreadable) return unreadable();
        if (state == JournalState::Unfinished) {
            bool failed = false;
            // Entries are undone in the reverse of their journal order. A failure doesn't stop the
            // loop, so as many packages as possible go back.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                if (!putBackEntry(*it, result.putBack, result.removed, ops)) {
                    failed = true;
                    log::write(log::Level::error,
                               fmt::format("save recovery: could not put back {}", utf8Name(it->path.filename())));
                }
            }
            // Returning here keeps the journal and skips the sweep, so the remaining old copies
            // survive and a later recovery can try again.
            if (failed) {
                result.message = kNotUndone;
                return result;
            }
            log::write(log::Level::warning,
                       fmt::format("save recovery: a save that stopped part way was undone, {} packages put back",
                                   result.putBack));
        }
        // Done and Incomplete journals come straight here, as neither needs a package put back.
        // The sweep below runs only once the journal is confirmed gone.
        const bool removedJournal = static_cast<bool>(platform::removeDurably(ops, journal));
        if (!removedJournal || pathExists(journal)) {
            result.message = kJournalStays;
            return result;
        }
    } else if (statusError != ENOENT) {
        // Only a journal that is surely missing lets the sweep go: the old copies it would
        // remove may be the only copies of the previous packages.
        return unreadable();
    }

    // Adds to the staged copies that putBackEntry has already counted.
    result.removed += removeLeftoverWorkFiles(neighborhoods, ops);
    if (result.removed > 0)
        log::write(log::Level::info, fmt::format("save recovery: removed {} leftover save work files", result.removed));
    return result;
}

SaveRecovery recoverInterruptedSave(const paths::SaveFolder& folder) {
    platform::SaveFileOps ops;
    return recoverInterruptedSave(folder, ops);
}

SaveRecovery recoverSaveFolderAtStartUp(paths::SaveFolder& folder) {
    if (!folder.held) return {};
    SaveRecovery result;
    try {
        result = recoverInterruptedSave(folder);
    } catch (const std::system_error& e) {
        log::write(log::Level::error, fmt::format("save recovery: the journal {} can't be read, nothing changed ({})",
                                                  utf8Name(journalPath(folder.folder).filename()), e.what()));
        // Drops the partial result, so no counts are reported beside the message.
        result = {};
        result.message = kUnreadable;
    }
    // Giving up the lock and clearing `held` also makes any later recovery call on this folder
    // stop at its first check.
    if (!result.message.empty()) {
        folder.problem = result.message;
        folder.lock.release();
        folder.held = false;
    }
    return result;
}

} // namespace ts2::content

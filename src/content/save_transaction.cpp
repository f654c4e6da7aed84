/*
 * Stages, swaps in and, where needed, undoes a set of package files so that they reach the disk
 * together or not at all. `add` validates a package and keeps its bytes in memory; `commit` then
 * works through the kept entries in fixed phases: stage, journal, rename, flush, verify, mark
 * done, clean up. The journal divides the phases: before it is on the disk a failure only deletes
 * staged copies, after it `rollBack` reverses the renames. File changes go through the shared
 * `ops_` object, and failures reach the caller as `SaveError` with text built by the helpers here.
 */
#include "content/save_transaction.hpp"

#include "content/save_journal.hpp"
#include "diagnostics/log.hpp"
#include "formats/package_writer.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_name.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

std::string nameOf(const fs::path& path) { return utf8Name(path.filename()); }

bool holdsLock(const paths::SaveFolder& folder) { return folder.held && folder.lock.isOpen(); }

// The package path as it lies below the Neighborhoods folder, element by element as written;
// a path that reaches the folder by another way (a link above it) is rewritten to go through it,
// so that the journal can name it. Empty when it doesn't lie below.
fs::path belowNeighborhoods(const fs::path& path, const fs::path& neighborhoods) {
    // This comparison is purely textual. An empty result or one that starts with ".." means the
    // text leads elsewhere, and only then are links resolved on disk.
    fs::path relative = path.lexically_relative(neighborhoods);
    const auto leadsOut = [](const fs::path& r) { return r.empty() || *r.begin() == ".."; };
    if (leadsOut(relative)) {
        std::error_code e1, e2;
        const fs::path parent = fs::weakly_canonical(path.parent_path(), e1);
        const fs::path base = fs::canonical(neighborhoods, e2);
        if (e1 || e2) return {};
        // Only the parent is resolved and the file name is put back as given, so a package that
        // doesn't exist yet can be handled and a link in the last element isn't followed.
        relative = parent.lexically_relative(base) / path.filename();
        if (leadsOut(relative)) return {};
    }
    return (neighborhoods / relative).lexically_normal();
}

// Journal lines are cut at LF, and a backslash is an ordinary name byte here: names holding
// either, or other control bytes, or names that aren't UTF-8, can't be recorded faithfully.
bool journalCanName(const fs::path& neighborhoods, const fs::path& path) {
    try {
        const std::string text = journalRelativeText(neighborhoods, path);
        // The cast matters: where char is signed, the bytes of a multi-byte UTF-8 character are
        // negative and would count as control bytes.
        return std::none_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\\'; });
    } catch (const std::system_error&) {
        return false;
    }
}

bool beginsWithDbpf(const fs::path& path) {
    // A named pipe put in place of the checked file must not hold the save: the open never waits,
    // and only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    char magic[4] = {};
    std::size_t got = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal, so it repeats until
    // four bytes are there. A file shorter than that ends the loop with `got` below 4 and is
    // refused.
    while (got < sizeof magic) {
        const ssize_t n = ::read(fd, magic + got, sizeof magic - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == 4 && std::memcmp(magic, "DBPF", 4) == 0;
}

bool isRegularFile(const fs::path& path) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a package doesn't count as a regular
    // file.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

// Turns an errno value into the tail of a sentence. The callers put the file names in front, so
// these texts start in lower case and carry no full stop.
std::string moveFailureReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "Linux refused access to it";
    case EBUSY:
    case ETXTBSY: return "another program has it open, such as the game";
    case EEXIST:
    case ENOTEMPTY: return "the new name is already taken";
    default: return std::generic_category().message(error);
    }
}

void writeNewFile(const fs::path& path, std::span<const std::byte> bytes, platform::SaveFileOps& ops) {
    const platform::FileResult result = platform::createDurably(ops, path, bytes);
    if (result) return;
    // A failure at the create step gets the rename texts, so EEXIST reads as "the new name is
    // already taken". Later steps are reported as a write that didn't reach the disk.
    if (result.step == platform::FileStep::create)
        throw SaveError(fmt::format("could not make {}: {}", nameOf(path), moveFailureReason(result.error)));
    throw SaveError(
        fmt::format("could not write {} to the disk: {}", nameOf(path), std::generic_category().message(result.error)));
}

namespace {

// Sorts errors into those that mean the file couldn't be opened and the rest, which count as a
// failed read. It always throws, so callers need no return path after it.
[[noreturn]] void failRead(const fs::path& path, int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
    case EINVAL:
    case EMFILE:
    case ENFILE: throw SaveError(fmt::format("could not open {} to read it", nameOf(path)));
    default: throw SaveError(fmt::format("could not read {}", nameOf(path)));
    }
}

// Whether the file holds exactly the bytes; throws the texts of readWholeFile.
bool readsBackAs(const fs::path& path, std::span<const std::byte> bytes, platform::SaveFileOps& ops) {
    bool same = false;
    // `same` carries meaning only when the call returns 0; an error throws instead of being taken
    // for a mismatch.
    if (const int err = ops.readMatches(path, bytes, same)) failRead(path, err);
    return same;
}

} // namespace

std::vector<std::byte> readWholeFile(const fs::path& path, platform::SaveFileOps& ops) {
    std::vector<std::byte> bytes;
    if (const int err = ops.readFile(path, bytes)) failRead(path, err);
    return bytes;
}

SaveTransaction::SaveTransaction(const paths::SaveFolder& folder) : folder_(folder), ops_(&ownOps_) {}

SaveTransaction::SaveTransaction(const paths::SaveFolder& folder, platform::SaveFileOps& ops)
    : folder_(folder), ops_(&ops) {}

// The checks run from cheap to costly and from path to content. `entries_` changes only at the
// end, so a refused package leaves the transaction as it was.
void SaveTransaction::add(const fs::path& package, std::vector<std::byte> bytes, bool create) {
    if (!holdsLock(folder_)) throw SaveError("Orvane does not hold the save folder");

    fs::path path = paths::normalize(package);
    // normalize can give back an empty path; the message then names the package as the caller
    // wrote it.
    const std::string name = nameOf(path.empty() ? package : path);
    if (path.empty() || !isSavePackageName(path) || paths::hasWorkSuffix(path.filename()))
        throw SaveError("not a package a save can write: " + name);

    const fs::path neighborhoods = neighborhoodsFolder(folder_.folder);
    // Taken before `path` is rewritten below. The duplicate check further down compares this
    // parent with those of the stored, rewritten paths.
    const fs::path parent = path.parent_path();
    if (!isFolder(neighborhoods) || !isFolder(parent) || !isPlainlyInside(parent, neighborhoods))
        throw SaveError(name + " is not inside the save folder's Neighborhoods");
    path = belowNeighborhoods(path, neighborhoods);
    if (path.empty()) throw SaveError(name + " is not inside the save folder's Neighborhoods");
    if (!journalCanName(neighborhoods, path)) throw SaveError("not a package a save can write: " + name);

    // The two modes demand opposite states: a replacement needs a regular file that starts with
    // the DBPF magic, a new package needs a name nobody uses. `commit` checks presence again,
    // since time passes in between.
    if (!create) {
        if (!isRegularFile(path) || !beginsWithDbpf(path))
            throw SaveError(name + " is not an existing package to replace");
    } else if (pathExists(path)) {
        throw SaveError(name + " already exists");
    }

    // Two spellings that differ only in letter case, such as "A.package" and "a.package", count as
    // one package when they share a folder. The folders are the same when each lies inside the
    // other, which doesn't depend on how either path is written.
    const std::string lowered = paths::lowerAscii(name);
    for (const Entry& entry : entries_) {
        if (paths::lowerAscii(nameOf(entry.path)) != lowered) continue;
        const fs::path other = entry.path.parent_path();
        if (paths::isInside(other, parent) && paths::isInside(parent, other))
            throw SaveError(name + " is in this save twice");
    }

    try {
        // The bytes are parsed and checked as a package while they are still in memory, so a
        // malformed one is refused before the disk is touched.
        const dbpf::PackageImage image(bytes);
        dbpf::checkWritten(bytes, image);
    } catch (const std::exception& e) {
        throw SaveError(name + " failed its check: " + e.what());
    }

    // The first entry fixes the base folder that `commit` later hands to the journal writer.
    if (entries_.empty()) neighborhoods_ = neighborhoods;
    entries_.push_back({std::move(path), std::move(bytes), create});
}

void SaveTransaction::moveFile(const fs::path& from, const fs::path& to) {
    const std::string what = fmt::format("could not move {} to {}", nameOf(from), nameOf(to));
    // The folders are flushed once for all renames (see commit): recovery undoes any prefix of
    // them, and the done mark is written only after the flush.
    if (const int err = ops_->renameNoReplace(from, to)) throw SaveError(what + ": " + moveFailureReason(err));
}

// `begun` counts the entries whose renames were started, including one that failed halfway. Those
// are put back; the later ones have only a staged copy to delete. With three entries and `begun`
// 2, index 2 loses its staged copy, then 1 and 0 are put back.
void SaveTransaction::rollBack(std::size_t begun) {
    bool ok = true;
    int putBack = 0;
    int removed = 0;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (i < begun) {
            // The call stands before `&& ok` so that it still runs after an earlier failure; the
            // other way round, one failed entry would leave the remaining ones untouched.
            ok = putBackEntry({entries_[i].create, entries_[i].path}, putBack, removed, *ops_) && ok;
            continue;
        }
        const fs::path staged = stagedName(entries_[i].path);
        if (pathExists(staged)) ok = removeAndCheck(staged, *ops_) && ok;
    }
    const fs::path journal = journalPath(folder_.folder);
    // The journal goes only when every entry was undone. Otherwise it stays as the record that the
    // recovery works from.
    if (ok && pathExists(journal)) ok = platform::removeDurably(*ops_, journal) && !pathExists(journal);
    if (!ok)
        log::write(log::Level::error, "save: undoing a failed save left files behind, the next start puts them right");
}

void SaveTransaction::commit() {
    if (entries_.empty()) return;

    // An earlier interrupted save is settled first, because its leftovers use the same journal
    // path. Any message from the recovery stops this save.
    const SaveRecovery recovery = recoverInterruptedSave(folder_, *ops_);
    if (!recovery.message.empty()) throw SaveError(recovery.message);

    for (const Entry& entry : entries_) {
        const bool present = pathExists(entry.path);
        // `present == entry.create` catches both wrong states: a new package whose name is now
        // taken and a replacement whose original is gone. The staged and old names must be free
        // too, since the renames don't replace anything.
        if (present == entry.create || pathExists(stagedName(entry.path)) || pathExists(oldCopyName(entry.path)))
            throw SaveError(nameOf(entry.path) + " changed since the save began");
    }

    const fs::path journal = journalPath(folder_.folder);
    std::size_t staged = 0;
    try {
        for (const Entry& entry : entries_) {
            const fs::path copy = stagedName(entry.path);
            writeNewFile(copy, entry.bytes, *ops_);
            // Counted before the read-back, so a copy that reads back wrongly is among those
            // deleted in the handler below.
            ++staged;
            if (!readsBackAs(copy, entry.bytes, *ops_))
                throw SaveError(nameOf(copy) + " reads back differently from what was written");
        }
        std::vector<SaveJournalEntry> lines;
        for (const Entry& entry : entries_) lines.push_back({entry.create, entry.path});
        const std::string text = writeSaveJournal(neighborhoods_, lines);
        writeNewFile(journal, std::as_bytes(std::span(text)), *ops_);
        // The journal must be found after a power cut before any package is moved.
        if (ops_->syncFolder(journal.parent_path()) != 0) {
            // No package has moved yet, so the journal can simply be dropped; the throw then leads
            // to the staged copies being deleted.
            ops_->removeFile(journal);
            throw SaveError(fmt::format("could not write {} to the disk", nameOf(journal)));
        }
    } catch (...) {
        for (std::size_t i = 0; i < staged; ++i) ops_->removeFile(stagedName(entries_[i].path));
        throw;
    }

    std::size_t begun = 0;
    try {
        for (const Entry& entry : entries_) {
            // Raised before the first rename, so an entry that fails between its two renames, with
            // its name empty for the moment, is put back by `rollBack`.
            ++begun;
            // A replaced package is moved aside first because the second rename won't overwrite
            // it. A new package needs only the second rename.
            if (!entry.create) moveFile(entry.path, oldCopyName(entry.path));
            moveFile(stagedName(entry.path), entry.path);
        }
        std::vector<fs::path> folders;
        for (const Entry& entry : entries_) {
            const fs::path folder = entry.path.parent_path();
            // Several packages may share a folder; each distinct folder is flushed once, after all
            // the renames.
            if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
            folders.push_back(folder);
            if (const int err = ops_->syncFolder(folder))
                throw SaveError(fmt::format("could not write the folder {} to the disk ({})", nameOf(folder),
                                            std::generic_category().message(err)));
        }
        for (const Entry& entry : entries_) {
            // The old copies still exist at this point, so a package that reads back wrongly can
            // still be undone.
            if (!readsBackAs(entry.path, entry.bytes, *ops_))
                throw SaveError(nameOf(entry.path) + " reads back differently after the swap");
        }
    } catch (const std::exception& e) {
        log::write(log::Level::error, std::string("save failed, undoing it: ") + e.what());
        rollBack(begun);
        // Thrown again as `SaveError`, so other standard exceptions from the steps above reach the
        // caller as the same type.
        throw SaveError(e.what());
    }

    static constexpr char kDone[] = "done\n";
    // The length 5 leaves out the string's terminating zero, which must not end up in the journal.
    const bool marked = static_cast<bool>(platform::appendDurably(*ops_, journal, std::as_bytes(std::span(kDone, 5))));
    // Once "done" is on the disk, the removal need not be: a journal that comes back reads as done.
    if (marked) ops_->removeFile(journal);
    else platform::removeDurably(*ops_, journal);
    // Undoing needs the journal: once it is gone, every new package is in place and was read
    // back, so the save stands.
    if (pathExists(journal) && !marked) {
        log::write(log::Level::error, "save: the journal could not be marked done or removed, undoing the save");
        // Every entry has been swapped in by now, so all of them count as begun.
        rollBack(entries_.size());
        throw SaveError("the save could not be finished, so it was undone");
    }

    // Old copies go last, once no undo can need them. One that can't be removed earns only a
    // warning, because the new packages already stand.
    for (const Entry& entry : entries_) {
        if (entry.create) continue;
        const fs::path old = oldCopyName(entry.path);
        if (!removeAndCheck(old, *ops_))
            log::write(log::Level::warning, "save: an old package could not be removed: " + nameOf(old));
    }
    log::write(log::Level::info, fmt::format("saved {} packages", entries_.size()));
    entries_.clear();
}

} // namespace ts2::content

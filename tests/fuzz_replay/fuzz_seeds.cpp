// orvane-fuzz-seeds: the fuzz targets' seeds, from the sample-install maker's files and records and
// from the project's own writers, so that they can be made again byte for byte.
//
//   orvane-fuzz-seeds <sample-install maker> <seeds folder>          writes fuzz/seeds/<target>/*
//   orvane-fuzz-seeds --check <sample-install maker> <seeds folder>  fails when they differ
//
// A target whose first input byte chooses a reader gets that byte before the record. Each seed is
// a few hundred bytes to a few kilobytes: small enough to keep in the repository, whole enough to
// pass the reader's first size checks.

#include "audio/shuffle.hpp"
#include "content/downloads_index.hpp"
#include "content/save_journal.hpp"
#include "formats/anim.hpp"
#include "formats/behavior.hpp"
#include "formats/cobject.hpp"
#include "formats/luascript.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/qfs.hpp"
#include "formats/roofs.hpp"
#include "launcher/launcher.hpp"
#include "scene/imposter_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

// Target name to its seeds by file name.
using Seeds = std::map<std::string, std::map<std::string, Bytes>>;

// Runs the sample-install maker in a temporary folder, collects seeds for the fuzz targets from
// the files it made, and either writes them to the seeds folder or compares them with what is
// there. Sample owns the temporary install and reads files and package resources from it; Maker
// goes through its groups of targets and gathers the results in one map of target, file name and
// bytes. The map is finished before writeSeeds or checkSeeds looks at the seeds folder, so a
// failure while making seeds leaves that folder untouched. The same bytes have to come out on
// every run: resources are picked in a sorted order, the temporary path is rewritten, and times
// and paths in written records are fixed values.
constexpr std::size_t kLargestResource = 4096;

// Throws when the file can't be opened, so a wrong sample path stops the run; a file that opens
// but is empty gives an empty vector. The bytes are copied out of the local string before it goes
// away.
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("fuzz seeds: can't read {}", path.string()));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

// The length comes from the view, so NULs inside the text are kept and no terminator is added.
Bytes textBytes(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

// Puts one byte in front of a copy of the rest: 2 before FF D8 gives 02 FF D8. An empty rest gives
// that one byte alone.
Bytes prefixed(std::uint8_t first, const Bytes& rest) {
    Bytes out(rest.size() + 1);
    out[0] = std::byte{first};
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

// Low byte first whatever the host's own order is, so the seeds are the same on every machine: 4
// becomes 04 00 00 00.
void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(v >> (8 * i)));
}
// The cast to a byte keeps the low eight bits, so 216 becomes D8 00.
void putU16(Bytes& out, std::uint16_t v) {
    out.push_back(std::byte(v));
    out.push_back(std::byte(v >> 8));
}
void putFloat(Bytes& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

// The sample install made by its maker in a folder of its own, removed at the end.
class Sample {
public:
    // The process id in the folder's name keeps two runs at the same time apart, and the removal
    // clears what an earlier process with the same id may have left. The maker gets the folder as
    // its one argument; its standard output is dropped while its errors still show. Both paths are
    // quoted because they may hold spaces.
    explicit Sample(const fs::path& maker) {
        root_ = fs::temp_directory_path() / fmt::format("orvane-fuzz-seeds-{}", ::getpid());
        fs::remove_all(root_);
        const std::string command = fmt::format("\"{}\" \"{}\" >/dev/null", maker.string(), root_.string());
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(fmt::format("fuzz seeds: {} failed", maker.string()));
    }
    // Uses the overload with an error code because an exception leaving a destructor would end the
    // program; a folder that can't be removed is left behind without a message.
    ~Sample() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Not copyable: the first copy to be destroyed would remove the folder the other one still
    // reads from.
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    fs::path path(std::string_view relative) const { return root_ / relative; }
    // A file's bytes; in a text, the folder the sample was made in reads "/sample" (also as the
    // Windows registry writes it), so that the seeds don't depend on where it was made.
    Bytes file(std::string_view relative) const {
        // Nothing checks that the file is a text. The bytes are searched as they stand, and a file
        // that doesn't hold the folder's path comes back unchanged.
        const Bytes bytes = fileBytes(path(relative));
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::string posix = root_.string();
        std::string windows;
        // Each slash becomes two backslashes, the escaped form of one: /tmp/x turns into \\tmp\\x.
        for (const char c : posix) windows += c == '/' ? std::string("\\\\") : std::string(1, c);
        // Both spellings are replaced in turn. The search goes on after the text just put in, not
        // from its start, so a replacement is not searched again and the loop ends.
        for (const auto& [from, to] : {std::pair{posix, std::string("/sample")}, {windows, std::string("\\\\sample")}})
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return textBytes(text);
    }

    // The package's resources of one type up to kLargestResource bytes, largest first (then by key);
    // the smallest one when all are larger.
    std::vector<Bytes> resources(std::string_view package, std::uint32_t type, std::size_t most = 2) const {
        // Opens the package in place and not through file(), so the path rewriting does not touch
        // resources.
        ts2::dbpf::Package p(path(package));
        // Every entry of the type is read up front, since the choice below goes by the size of the
        // bytes that read() returns and not by a size from the index.
        std::vector<std::pair<ts2::dbpf::IndexEntry, Bytes>> found;
        for (const auto& entry : p.entries)
            if (entry.key.type == type) found.emplace_back(entry, p.read(entry));
        // The key decides between equal sizes, and the stable sort keeps index order where the
        // keys are equal too, so the same package gives the same choice on each run.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            if (a.second.size() != b.second.size()) return a.second.size() > b.second.size();
            return a.first.key < b.first.key;
        });
        std::vector<Bytes> out;
        // With sizes 5000, 3000, 900 and 40 and most at 2 this takes 3000 and 900: 5000 is over
        // kLargestResource and 40 comes too late. Empty resources are passed over. The bytes are
        // moved out of found, which is used again below only when nothing was taken here.
        for (auto& [entry, bytes] : found)
            if (bytes.size() <= kLargestResource && !bytes.empty() && out.size() < most)
                out.push_back(std::move(bytes));
        // None that small: the smallest there is.
        if (out.empty() && !found.empty() && most > 0) out.push_back(std::move(found.back().second));
        // A type the package doesn't have stops the run here, so a target can't quietly lose its
        // seeds when the sample changes. Callers may therefore use front() on the result without a
        // check.
        if (out.empty())
            throw std::runtime_error(fmt::format("fuzz seeds: no resource of type {:08X} in {}", type, package));
        return out;
    }
    Bytes resource(std::string_view package, std::uint32_t type) const { return resources(package, type, 1).front(); }

private:
    // Besides being the base of every relative path, this is the text that file() looks for and
    // replaces.
    fs::path root_;
};

// Relative to the sample's folder. It ends in a slash because res() joins by plain text.
constexpr std::string_view kRes = "install/The Sims 2/TSData/Res/";
// The bytes of a literal that may hold NULs, without its terminator: its length comes from the
// literal itself, never from a count written beside it.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the terminator the compiler adds, so "\x00\x60" has an N of 3 and gives 2 bytes. A
    // string made from the bare pointer would stop at the first NUL.
    return std::string(literal, N - 1);
}

std::string res(std::string_view rest) { return std::string(kRes) + std::string(rest); }
std::string save(std::string_view rest) { return "save/The Sims 2/" + std::string(rest); }

// These strings are built before main runs. They can rely on kRes at that point because it is a
// constant expression.
const std::string kObjects = res("Objects/objects.package");
const std::string kLot1 = save("Neighborhoods/N001/Lots/N001_Lot1.package");
const std::string kLot2 = save("Neighborhoods/N001/Lots/N001_Lot2.package");
const std::string kLot3 = save("Neighborhoods/N001/Lots/N001_Lot3.package");
const std::string kHood = save("Neighborhoods/N001/N001_Neighborhood.package");
const std::string kCharacter = save("Neighborhoods/N001/Characters/N001_User00001.package");

// Collects the seeds group by group. It holds the sample by reference, so the Sample has to
// outlive it.
class Maker {
public:
    explicit Maker(const Sample& sample) : s(sample) {}

    // Moves the finished map out, which leaves this Maker without its seeds: one Maker serves one
    // call. The files come out sorted by target and name, whatever order the groups add them in.
    Seeds make() {
        formats();
        objects();
        lotAndNeighborhood();
        scenegraph();
        texts();
        programs();
        lotPanels();
        sounds();
        faces();
        return std::move(seeds);
    }

private:
    const Sample& s;
    Seeds seeds;

    // A second seed with the same target and name replaces the first without a message, so names
    // must differ within a target.
    void add(const std::string& target, const std::string& name, Bytes bytes) {
        seeds[target][name + ".bin"] = std::move(bytes);
    }
    // Numbers the names by position in the list: want_trees_0.bin for the first. As resources()
    // puts the largest first, _0 is the largest one taken.
    void addAll(const std::string& target, const std::string& name, const std::vector<Bytes>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) add(target, fmt::format("{}_{}", name, i), list[i]);
    }
    void addText(const std::string& target, const std::string& name, std::string_view text) {
        seeds[target][name + ".txt"] = textBytes(text);
    }
    // Here the caller's name is the whole file name, with its own extension. The bytes go through
    // Sample::file, so the temporary path is rewritten in them.
    void addFile(const std::string& target, const std::string& name, std::string_view relative) {
        seeds[target][name] = s.file(relative);
    }

    void formats() {
        // The same resource also comes out as text_list's str_0: one is asked for here, up to two
        // there, and both calls start with the largest that fits.
        addAll("binary_reader", "text_list", s.resources(kObjects, 0x53545223, 1));
        addAll("text_list", "str", s.resources(kObjects, 0x53545223));
        addAll("text_list", "ctss", s.resources(kObjects, 0x43545353, 1));
        // Kept in a variable because the first clip is used again below. front() is valid there
        // since resources() throws rather than return nothing.
        const auto clips = s.resources(res("Sims3D/WalkClips.package"), 0xFB00791E);
        addAll("animation", "walk_clip", clips);
        // The target samples at the time its input's last four bytes spell: here one that is not a number.
        Bytes notANumber = clips.front();
        // Appended after the whole clip, so the clip itself stays intact and the four new bytes
        // become the last of the input. A quiet NaN is written as 00 00 C0 7F.
        putFloat(notANumber, std::numeric_limits<float>::quiet_NaN());
        add("animation", "walk_clip_nan_time", std::move(notANumber));
        addAll("effects", "effects", s.resources(res("Effects/effects.package"), 0xEA5118B0, 1));
        addAll("faceshape", "face_shape", s.resources(kCharacter, 0xCCCEF852, 1));
        addAll("reference_list", "character", s.resources(kCharacter, 0xAC506764, 1));
        addAll("want_trees", "want_trees", s.resources(res("Wants/wanttrees.package"), 0x6D814AFE, 1));
        // Script resources (word, name, chunk) and their bare compiled chunks.
        const std::string scripts = res("ObjectScripts/objectscripts.package");
        // Filled in the order of the two types in the loop, which decides which chunk becomes
        // chunk_0 and which chunk_1 for both targets that get the list.
        std::vector<Bytes> chunks;
        for (const std::uint32_t type : {0x9012468Au, 0x9012468Bu})
            for (const auto& b : s.resources(scripts, type, 1)) {
                add("luascript", fmt::format("resource_{:08X}", type), b);
                // Takes the compiled chunk out of the whole resource, so luascript is fed both the
                // wrapped and the bare form and lua_translate the bare one.
                chunks.push_back(ts2::luascript::checkChunk(b).chunk);
            }
        addAll("luascript", "chunk", chunks);
        addAll("lua_translate", "chunk", chunks);
        add("package_reader", "tutorial", s.file(res("UserData/Neighborhoods/Tutorial/Tutorial_Neighborhood.package")));
        add("package_reader", "neighborhood_manager", s.file(save("Neighborhoods/NeighborhoodManager.package")));
        add("package_reader", "download", s.file(save("Downloads/Objects/Living Room/sample_rug.package")));
        // A compressed stream made by the packer, and one of a text that repeats.
        const Bytes lighting = s.file(res("Lights/Lighting.txt"));
        // This one goes through the project's packer, so a change in what the packer writes shows
        // up as a difference under --check. terrain_text goes in as the file stands.
        add("qfs_decompress", "lighting_packed", ts2::qfs::compress(lighting));
        add("qfs_decompress", "terrain_text", s.file("install/The Sims 2/TSData/Sys/Terrain.ini"));
        // Binary property sets, and the same sets written as XML.
        auto sets = s.resources(kCharacter, 0xEBCF3E27, 1);
        // Added after the character's set, so binary_0 comes from the character package and
        // binary_1 from the skins package.
        for (const auto& b : s.resources(res("Catalog/Skins/Skins.package"), 0x4C158081, 1)) sets.push_back(b);
        addAll("property_set", "binary", sets);
        // The index runs over the binary sets, so xml_1 is the text form of binary_1. A set that
        // read() gives nothing for leaves a gap in the numbers instead of stopping the run.
        for (std::size_t i = 0; i < sets.size(); ++i)
            if (const auto set = ts2::propertyset::read(sets[i]))
                add("property_set_text", fmt::format("xml_{}", i), ts2::propertyset::writeXml(*set));
        addAll("property_set_text", "want", s.resources(res("Wants/wants.package"), 0xED7D7B4D, 1));
        // Pictures, by the reader their first bytes call for.
        add("pictures", "png", prefixed(0, s.file(save("Neighborhoods/N001/N001_Neighborhood.png"))));
        // Looks at up to eight resources, largest first. The file names are fixed, so a later
        // match replaces an earlier one and the smallest JPEG and the smallest other picture stay.
        // FF D8 opens a JPEG; what starts with 89, the first byte of a PNG, is left out, as is
        // anything of three bytes or fewer. Without a match the target simply keeps fewer seeds.
        for (const auto& b : s.resources(res("UI/ui.package"), 0x856DDBAC, 8)) {
            if (b.size() > 3 && b[0] == std::byte{0xFF} && b[1] == std::byte{0xD8})
                seeds["pictures"]["jpeg.bin"] = prefixed(2, b);
            else if (b.size() > 3 && b[0] != std::byte{0x89}) seeds["pictures"]["tga.bin"] = prefixed(1, b);
        }
        // Cursors: the static reader and the animated one.
        add("cursor", "arrow", prefixed(1, s.file(res("UI/Cursors/arrow.cur"))));
        // The first byte goes with the kind of file: 1 for the .cur file above, 0 for this .ani
        // file.
        add("cursor", "hourglass", prefixed(0, s.file(res("UI/Cursors/hourglass_8.ani"))));
        // Movies: a Reia video and a MAD video.
        add("movie", "reia", prefixed(1, s.file(save("Neighborhoods/N001/N001_Neighborhood.reia"))));
        add("movie", "mad", prefixed(0, s.file(res("Movies/Commercials/sample_ad.movie"))));
    }

    // Most targets here get resources exactly as the objects package holds them. The vm seeds are
    // the exception: they are rebuilt from parsed behaviour trees in a plain layout of their own.
    void objects() {
        addAll("behavior", "bhav", s.resources(kObjects, 0x42484156, 3));
        addAll("constant_table", "bcon", s.resources(kObjects, 0x42434F4E));
        addAll("function_table", "objf", s.resources(kObjects, 0x4F424A66));
        addAll("interaction_table", "ttab", s.resources(kObjects, 0x54544142));
        addAll("object_definition", "objd", s.resources(kObjects, 0x4F424A44));
        addAll("semi_global", "glob", s.resources(kObjects, 0x474C4F42, 1));
        addAll("slot", "slot", s.resources(kObjects, 0x534C4F54));
        addAll("tuning_constants", "fcns", s.resources(kObjects, 0x46434E53, 1));
        // The behaviour machine's input: a sample tree's instructions, 24 bytes each.
        for (std::size_t t = 0; const auto& b : s.resources(kObjects, 0x42484156, 3)) {
            const auto tree = ts2::bhav::readBehavior(b);
            // At most 64 instructions are kept, which limits a seed to 64 x 24 = 1536 bytes.
            // Targets that point past the cut are handled by raw().
            const std::size_t count = std::min<std::size_t>(tree.instructions.size(), 64);
            // Skipped before t is counted up, so trees without instructions leave no gap in the
            // tree_N names.
            if (count == 0) continue;
            Bytes out;
            // A target among the kept instructions stays as it is. The four highest values are
            // folded to just after the last instruction: with a count of 10, 0xFFFC becomes 10,
            // 0xFFFD 11, 0xFFFE 12 and 0xFFFF 13.
            auto raw = [&](std::uint16_t target) -> std::uint16_t {
                return target < count ? target : static_cast<std::uint16_t>(count + (target - 0xFFFC) % 4);
            };
            for (std::size_t i = 0; i < count; ++i) {
                const auto& in = tree.instructions[i];
                // The 24 bytes are the opcode, the true target and the false target at 2 bytes
                // each, 1 for the node version, 16 operands and 1 closing byte. The order and
                // widths are fixed by this loop alone, so a change here changes every vm seed.
                putU16(out, in.opcode);
                putU16(out, raw(in.trueTarget));
                putU16(out, raw(in.falseTarget));
                out.push_back(std::byte{in.nodeVersion});
                for (std::size_t k = 0; k < 16; ++k) out.push_back(std::byte{in.operands[k]});
                // The closing byte carries two numbers of the whole tree: the argument count in
                // the first instruction and the local count in the last, with 0 between them. In a
                // tree of one instruction the test for the first wins, so the argument count is
                // stored.
                out.push_back(std::byte(i == 0 ? tree.argumentCount : i + 1 == count ? tree.localCount : 0));
            }
            add("vm", fmt::format("tree_{}", t++), out);
        }
    }

    void lotAndNeighborhood() {
        // Whole lot packages.
        for (const auto& target : {"lot_package", "route_world", "lot_objects", "lot_save", "lot_light"}) {
            // Files are taken whole: kLargestResource limits resources() and not file(). The five
            // targets each get their own copy of the same two lots.
            add(target, "lot3", s.file(kLot3));
            add(target, "lot2", s.file(kLot2));
        }
        add("neighborhood_load", "n001", s.file(kHood));
        // A lot's imposter by its own textures, and turned with the baker's pictures.
        add("lot_imposter", "lot3", prefixed(0x00, s.file(kLot3)));
        add("lot_imposter", "lot2_turned_pictures", prefixed(0x97, s.file(kLot2)));
        // The panels' data: each file of the neighborhood folder on its own.
        add("neighborhood_panels", "neighborhood", prefixed(0x01, s.file(kHood)));
        // The first bytes of this target's four seeds, 0x01, 0x02, 0x04 and 0x08, have one bit set
        // each, a different one for each kind of file.
        add("neighborhood_panels", "family_pictures",
            prefixed(0x02, s.file(save("Neighborhoods/N001/Thumbnails/N001_FamilyThumbnails.package"))));
        add("neighborhood_panels", "lot", prefixed(0x04, s.file(kLot3)));
        add("neighborhood_panels", "catalog_lot", prefixed(0x08, s.file(save("LotCatalog/cx_00000010.package"))));
        // One character package serves three targets, so a change to that file in the sample
        // changes a seed in each of them.
        add("character_face_update", "user1", s.file(kCharacter));
        add("character_look_update", "user1", s.file(kCharacter));
        add("character_look", "user1", s.file(kCharacter));
        add("skin_catalog", "skins", s.file(res("Catalog/Skins/Skins.package")));
        add("skin_catalog", "bins", s.file(res("Catalog/Bins/sample_bins.package")));
        addAll("face_model", "skeleton", s.resources(res("Sims3D/SimFaces.package"), 0xE519C933, 1));
        // A lot package's build-state records, by their reader's number.
        const std::pair<std::uint8_t, std::uint32_t> lotRecords[] = {
            {0, 0x2A51171B}, {2, 0x6B943B43}, {3, 0x6B943B43}, {4, 0x4B58975B},  {5, 0x2A51171B}, {6, 0x0A284D0B},
            {7, 0xCAC4FC40}, {8, 0xAB4BA572}, {9, 0x8A84D7B0}, {10, 0xAB9406AA}, {1, 0x2A51171B},
        };
        // The name holds both the reader's number and the type because neither is unique in the
        // table: readers 2 and 3 share one type, and readers 0, 1 and 5 another.
        for (const auto& [which, type] : lotRecords)
            add("lot_records", fmt::format("{:02}_{:08X}", which, type), prefixed(which, s.resource(kLot1, type)));
        // The neighborhood's records.
        const std::tuple<std::uint8_t, std::string, std::uint32_t> hoodRecords[] = {
            {0, kHood, 0x4E474248}, {0, save("Neighborhoods/NeighborhoodManager.package"), 0x0ABA73AF},
            {1, kHood, 0xCC364C2A}, {2, kHood, 0xCD95548E},
            {3, kHood, 0x2C310F46}, {3, kHood, 0xCC2A6A34},
            {3, kHood, 0x8C870743}, {3, kLot2, 0x916DA14D},
            {4, kHood, 0x3053CF74}, {5, kHood, 0xABCB5DA4},
            {6, kHood, 0xABD0DC63},
        };
        // The package is not part of the name, so two rows that differ only in their package would
        // overwrite each other.
        for (const auto& [which, package, type] : hoodRecords)
            add("nhood_records", fmt::format("{}_{:08X}", which, type), prefixed(which, s.resource(package, type)));
        // Readers 7, 8 and 9 get the same resource of the first lot and differ in the first byte
        // alone; 2 and 3 share one in the same way.
        const std::tuple<std::uint8_t, std::string, std::uint32_t> simRecords[] = {
            {0, kHood, 0xAC8A7A2E}, {1, kHood, 0x46414D49}, {2, kHood, 0x0BF999E7},
            {3, kHood, 0x0BF999E7}, {4, kLot1, 0x6C589723}, {5, kHood, 0xAACE2EFB},
            {7, kLot1, 0x53494D49}, {8, kLot1, 0x53494D49}, {9, kLot1, 0x53494D49},
        };
        for (const auto& [which, package, type] : simRecords)
            add("nhood_sim_records", fmt::format("{}_{:08X}", which, type), prefixed(which, s.resource(package, type)));
        // The next line gives the same archive to a second target; both seeds hold the same bytes.
        addAll("object_archive", "archive", s.resources(kHood, 0x4F6FD33D, 1));
        addAll("archive_restore", "archive", s.resources(kHood, 0x4F6FD33D, 1));
        addAll("object_module", "objm", s.resources(kLot1, 0x4F626A4D, 1));
        addAll("object_types", "objt", s.resources(kLot1, 0x6F626A74, 1));
        // Scene object records: the lot loader, the stored and the embedded forms, the camera view.
        const Bytes object = s.resource(kLot1, ts2::cobject::kObjectClassId);
        add("scene_objects", "0_lot_objects", prefixed(0, object));
        add("scene_objects", "1_record", prefixed(1, object));
        // The embedded form is not stored in the sample: the stored record is parsed and written
        // again by the project's writer. If the record can't be parsed, this seed is left out
        // without an error.
        if (const auto record = ts2::cobject::readRecord(object))
            add("scene_objects", "2_embedded", prefixed(2, ts2::cobject::writeEmbeddedRecord(*record)));
        add("scene_objects", "3_camera", prefixed(3, s.resource(kLot1, 0xEC44BDDC)));
        // Object records: kind, version 216, the record; and each one's archived form.
        const std::pair<std::uint8_t, std::uint32_t> xobjKinds[] = {{0, 0x584F424A}, {2, 0x50455253}};
        for (const auto& [kind, type] : xobjKinds) {
            // Three bytes come before the record: the kind, then 216 as D8 00. A first byte of 2
            // thus gives 02 D8 00 and the record.
            Bytes head{std::byte{kind}};
            putU16(head, 216);
            Bytes record = s.resource(kLot1, type);
            head.insert(head.end(), record.begin(), record.end());
            add("xobj", fmt::format("{}_record", kind), head);
        }
        // Roofs for the roof builders: corners, slope, kind, level, style and id, from the lot's
        // roofs and a few more kinds on the same corners.
        auto roofs = ts2::lotrecords::readRoofs(s.resource(kLot3, 0xAB9406AA));
        // The check is needed because front() has no meaning on an empty list. A lot without roofs
        // gives no roof_builders seeds at all.
        if (!roofs.empty())
            for (const std::uint32_t kind : {1u, 4u, 7u, 11u, 15u}) {
                // A copy and not a reference: push_back may move the vector's storage, and the
                // first roof has to stay as it was for the next kind.
                auto more = roofs.front();
                more.kind = kind;
                roofs.push_back(more);
            }
        for (std::size_t i = 0; i < roofs.size(); ++i) {
            const auto& r = roofs[i];
            Bytes b;
            // A slope of 0 is replaced by 1, so no seed carries a flat slope. The five floats take
            // 20 bytes and the four single bytes after them bring a seed to 24.
            for (const float f : {r.x1, r.y1, r.x2, r.y2, r.slope == 0 ? 1.0f : r.slope}) putFloat(b, f);
            // A cast to a byte keeps the low eight bits of a field; the kinds added above, up to
            // 15, fit.
            b.push_back(std::byte(r.kind));
            b.push_back(std::byte(r.level));
            b.push_back(std::byte(r.style));
            b.push_back(std::byte(r.id));
            add("roof_builders", fmt::format("roof_{}", i), b);
        }
    }

    // The face data of Sims born or made on the lot: the face record, region and base face
    // meshes, and a parent's face shape.
    void faces() {
        addAll("face_record", "face_record", s.resources(res("Catalog/Skins/SkinsFaces.package"), 0x46414345, 1));
        addAll("face_geometry", "gmdc", s.resources(res("Sims3D/SimFaces.package"), 0xAC4F8687, 2));
        // The same resource as faceshape's seed in formats(), here for another target.
        addAll("newborn_face_shape", "face_shape", s.resources(kCharacter, 0xCCCEF852, 1));
    }

    // Combines three sources: posing inputs put together from a skeleton and clips, single records
    // behind their reader's number, and whole packages. Two small textures are written by hand.
    void scenegraph() {
        // The posing target: a flags byte (bit 0 mirrored), the skeleton's size, the skeleton, a clip.
        {
            const std::string skeletons = res("Sims3D/SimSkeletons.package");
            ts2::dbpf::Package p(s.path(skeletons));
            Bytes skeleton;
            std::vector<std::pair<std::string, Bytes>> clips;
            for (const auto& entry : p.entries) {
                // With more than one skeleton in the package, the last in index order is used.
                // Skeletons and clips are read straight from the package, so kLargestResource does
                // not apply to them.
                if (entry.key.type == 0xE519C933) skeleton = p.read(entry);
                if (entry.key.type == 0xFB00791E) {
                    auto bytes = p.read(entry);
                    // The name has to be read before the bytes are moved into the list.
                    const auto name = ts2::anim::readAnimation(bytes).name;
                    // Cuts the name at "_anim". When that isn't found, find() returns npos and
                    // substr keeps the whole name.
                    clips.emplace_back(name.substr(0, name.find("_anim")), std::move(bytes));
                }
            }
            // Every posing seed needs both parts, so either one lacking in the sample stops the
            // run.
            if (skeleton.empty() || clips.empty()) throw std::runtime_error("fuzz seeds: no sample skeleton");
            // Sorts by name and then by bytes. Clips with the same name end up under the same file
            // name, where the last one stays, so the sort settles which one that is.
            std::sort(clips.begin(), clips.end());
            for (const auto& [name, clip] : clips)
                for (const std::uint8_t flags : {0, 1}) {
                    // The size written before the skeleton marks where the clip starts. The clip
                    // needs no size of its own: it runs to the end of the input.
                    Bytes seed{std::byte{flags}};
                    putU32(seed, static_cast<std::uint32_t>(skeleton.size()));
                    seed.insert(seed.end(), skeleton.begin(), skeleton.end());
                    seed.insert(seed.end(), clip.begin(), clip.end());
                    add("rig_posing", fmt::format("auskel_{}{}", name, flags ? "_mirrored" : ""), std::move(seed));
                }
        }
        const std::string chair = res("Sims3D/DiningChair.package");
        const std::string objects = res("Sims3D/Objects01.package");
        // Numbers 8 and 9 are not in this table because their seeds are built by hand below.
        const std::tuple<std::uint8_t, std::string, std::uint32_t> records[] = {
            {2, chair, 0xAC4F8687}, {3, chair, 0xE519C933},   {4, chair, 0xFC6EB1F7},    {5, chair, 0x49596978},
            {6, chair, 0x1C4A276C}, {7, objects, 0xED534136}, {10, objects, 0xC9C81BAD}, {12, objects, 0x4E6D6150},
        };
        for (const auto& [which, package, type] : records)
            add("scenegraph", fmt::format("{:02}_{:08X}", which, type), prefixed(which, s.resource(package, type)));
        // A 4 x 4 texture of one DXT1 block, then the same block as DXT5's colour half.
        for (const auto& [which, format] : {std::pair{8, 4u}, {9, 4u}}) {
            // Three words of 4 bytes and a block of 8 make 20 bytes, 21 with the reader's number.
            // The first word of the block holds two 16-bit end colours, 0x001F in its low half and
            // 0xF800 in its high half; the second holds sixteen picks of two bits, one for each
            // pixel.
            Bytes b;
            putU32(b, 4);
            putU32(b, 4);
            putU32(b, format);
            for (std::uint32_t word : {0xF800001Fu, 0x1B1B4E4Eu}) putU32(b, word);
            add("scenegraph", fmt::format("{:02}_dxt", which), prefixed(static_cast<std::uint8_t>(which), b));
        }
        // These three are the resources that scenegraph gets with the numbers 3, 4 and 5, here
        // without a byte before them.
        add("scenegraph_record", "cres", s.resource(chair, 0xE519C933));
        add("scenegraph_record", "shpe", s.resource(chair, 0xFC6EB1F7));
        add("scenegraph_record", "txmt", s.resource(chair, 0x49596978));
        add("scene_model", "objects01", s.file(objects));
        add("scene_model", "dining_chair", s.file(chair));
    }

    // Whole text files from the sample keep their own names and extensions; the short inputs after
    // them are literals. Several files go to more than one target, so one change in the sample can
    // touch several seeds.
    void texts() {
        const std::string scripts = res("Catalog/Scripts/");
        for (const char* name : {"walls", "fences", "fencearches", "deckfoundations", "fireplaces", "modularstairs",
                                 "terrainSculptBrushes", "userToolProxies", "floorPatterns", "roofPatterns"})
            addFile("build_scripts", fmt::format("{}.txt", name), scripts + name + ".txt");
        addFile("broadcast_ini", "Broadcast.ini", res("UserData/Config/Broadcast.ini"));
        addFile("camera_settings", "GameCameras.txt", res("UserData/Cameras/GameCameras.txt"));
        addFile("camera_settings", "BuildCameras.txt", res("UserData/Cameras/BuildCameras.txt"));
        addFile("graphics_rules", "graphics_rules.sgr", res("Config/Graphics Rules.sgr"));
        addFile("lighting", "Lighting.txt", res("Lights/Lighting.txt"));
        addFile("lighting", "lighting_extra.txt", res("Lights/lighting_extra.txt"));
        addFile("terrain_tunables", "Terrain.ini", "install/The Sims 2/TSData/Sys/Terrain.ini");
        addFile("water_look", "Terrain.ini", "install/The Sims 2/TSData/Sys/Terrain.ini");
        addFile("user_props", "userProps.xml", save("Config/userProps.xml"));
        addFile("font_styles", "FontStyle.ini", res("UI/Fonts/FontStyle.ini"));
        addFile("key_values", "libraryfolders.vdf", "home/.steam/steam/steamapps/libraryfolders.vdf");
        addFile("key_values", "appmanifest.acf", "steamlibrary/steamapps/appmanifest_3314070.acf");
        // The registry files are where the second replacement in Sample::file matters, as Wine
        // writes the backslashes of a path doubled in them.
        addFile("wine_registry", "system.reg", "wineprefix/system.reg");
        addFile("wine_registry", "user.reg", "wineprefix/user.reg");
        addAll("want_tuning", "tuning", s.resources(res("Wants/wanttuning.package"), 0, 1));
        addAll("want_tuning", "want", s.resources(res("Wants/wants.package"), 0xED7D7B4D, 1));
        // The next line takes the same two resources for screen_script.
        addAll("ui_script", "ui", s.resources(res("UI/ui.package"), 0, 2));
        addAll("screen_script", "ui", s.resources(res("UI/ui.package"), 0, 2));
        addText("content_texts", "animation", "a2o-chair-sit-start");
        addText("content_texts", "guid", "0x7F000001");
        addText("content_texts", "number", "12.5 tiles");
        addText("json_string", "report",
                R"({"id": 7, "url": "https:\/\/example.invalid\/report?id=7&q=\"a\u00e9\"", "note": ""})");
        // Each line is one byte followed by the entry's text. The literal is split after \x40
        // because a hex escape takes in every hex digit that follows, and the next letter is an a.
        addText("pie_menu", "sub_menus",
                "\x10Sit/Dining\n\x15Sit/Lounge\n\x12Watch TV\n\x11Greyed\n\x40"
                "a/b/c/d/e/f/g/h/i\n");
        {
            std::string many;
            // Fourteen entries whose first bytes go up in steps of 4, from 0x20 for entry 0 to
            // 0x54 for entry 13.
            for (int i = 0; i < 14; ++i) {
                many += static_cast<char>(0x20 + 4 * i);
                many += fmt::format("Entry {}\n", i);
            }
            addText("pie_menu", "pages", many);
        }
        // Mixes encodings on purpose: a lone E9 as Latin-1 has it, then the valid UTF-8 sequences
        // C3 A9 and E2 82 AC, then C3 without its second byte and FF, which UTF-8 does not use.
        addText("ui_text", "latin1", "Caf\xe9 \xab\xbb, UTF-8: \xc3\xa9t\xc3\xa9 \xe2\x82\xac, broken: \xc3(\xff");
        addText("crash_event_data", "event",
                "<Event><System><Provider Name='Application Error'/></System><EventData>"
                "<Data Name='AppName'>Sims2EP9.exe</Data><Data Name='ExceptionCode'>c0000005</Data>"
                "<Data Name='FaultOffset'>0x0012ab30</Data><Data Name='ModuleName'>d3d9.dll</Data>"
                "</EventData></Event>");
        // The text starts with eight 16-bit values, 1 to 8, low byte first. Their high bytes are
        // NULs, so the literal needs bytes(): as a plain C string it would end after the first
        // byte.
        addText("text_tokens", "tokens",
                bytes("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x08\x00") +
                    "$Me and $Local:0 go to $Param:1; $DynamicStringLocal:2:0:1 at $Temp:3, $Object");
    }

    // The lot panels' windows in small scripts of their ids, cheat lines and console keystrokes.
    void lotPanels() {
        // Writes one window line, followed by a CHILDREN block when inner holds something. Calls
        // are nested to build a tree, and siblings are joined with +. The area and the visible
        // flag are the same for every window; only class, id and children vary.
        const auto win = [](const char* iid, std::uint32_t id, const std::string& inner = "") {
            std::string e = fmt::format("<LEGACY iid={} id=0x{:08X} area=(0,0,40,30) winflag_visible=yes>\n", iid, id);
            if (!inner.empty()) e += "<CHILDREN>\n" + inner + "</CHILDREN>\n";
            return e;
        };
        // One row of five buttons, placed twice in the live panel under two different parents.
        std::string tabs;
        for (const std::uint32_t id : {0x0D8AB291u, 0x17DEFBF5u, 0x57DEFBF4u, 0x47DEFBF2u, 0x8B85BA4Eu})
            tabs += win("IGZWinBtn", id);
        addText("lot_panels", "live_panel",
                win("IGZWinGen", 0x49060005,
                    win("IGZWinGen", 0xA94E97E8, tabs) + win("IGZWinGen", 0xA94E97EA) + win("IGZWinBMP", 0xA94E97F5) +
                        win("IGZWinBMP", 0xA94E97EC) + win("IGZWinGen", 0xCD8B8B10, win("IGZWinBtn", 1)) +
                        win("IGZWinBtn", 0xBB0001) + win("IGZWinGen", 0x49064803, win("IGZWinBMP", 3)) +
                        win("IGZWinGen", 0x2E9AF844, win("IGZWinGen", 0xAD8A9F0E, win("IGZWinGen", 1))) +
                        win("IGZWinGen", 0x31D5BA3A, tabs)));
        // Some ids occur more than once: 0xA000 stands under both 0x0A00 and 168. The latter is
        // printed as 0x000000A8, since all ids go through the same hex format.
        addText("lot_panels", "catalogs",
                win("IGZWinGen", 0x49060004,
                    win("IGZWinGen", 0x0A00,
                        win("IGZWinGen", 0xA000, win("IGZWinBtn", 0xA100)) +
                            win("IGZWinGen", 0xB100, win("IGZWinBtn", 0xB120) + win("IGZWinBtn", 0xB110))) +
                        win("IGZWinGen", 0x898F42CD,
                            win("IGZWinGen", 0x1000, win("IGZWinGen", 0x1006) + win("IGZWinBtn", 0x1005))) +
                        win("IGZWinGen", 168, win("IGZWinGen", 0xA000, win("IGZWinBtn", 0xA300))) +
                        win("IGZWinGen", 0x4BDEFFAB, win("IGZWinBMP", 0xA002) + win("IGZWinBMP", 0xA004))));
        // The first of each pair is the file name, the second the line itself. The lines vary in
        // letter case, zero padding, a surplus word and a quote that isn't closed.
        for (const auto& [name, line] :
             std::initializer_list<std::pair<const char*, const char*>>{{"max_motives", "maxMotives"},
                                                                        {"set_hour", "setHour 0018"},
                                                                        {"bool_prop", "boolProp \"testing Cheats\" ON"},
                                                                        {"decay", "motiveDecay off extra"},
                                                                        {"help", "HELP -all"},
                                                                        {"unknown", "nonsense \"open"}})
            addText("cheat_commands", name, line);
        // Open, type "help" and "\xC3\xA9", step left and erase, Return, scroll, press and drag.
        addText("cheat_console", "help", bytes("\x00\x60\x03\x04help\x03\x02\xC3\xA9\x41\x09\x19\x41\x07\x10"));
        // In both console seeds typed text is 03, a count and that many bytes: 06 before expand,
        // 01 before x. The count has to follow any change of the text. The literal is split before
        // expand because its e would be read as part of the hex escape.
        addText("cheat_console", "history",
                bytes("\x00\x80\x03\x06"
                      "expand\x19\x03\x01x\x19\x31\x31\x39\x0c\x30\x15\x50\x16\x50\x07\x40"));
    }

    // The first seeds come from the project's own writers, so a change in one of their formats
    // shows up under --check. The later ones are byte lists put together here for the editing,
    // building and walking targets.
    void programs() {
        launcher::Settings settings;
        // Fixed paths that need not exist, so nothing of the machine gets into the seed.
        settings.install = "/games/The Sims 2";
        settings.saveFolder = "/home/player/Documents/EA Games/The Sims 2";
        settings.addedInstalls = {"/games/University"};
        settings.renderer = "vulkan";
        settings.smoothFollow = true;
        addText("launcher_settings", "settings", settings.toText());

        std::vector<ts2::content::ScannedPackage> scanned(2);
        // Path, size and write time are set by hand because the real ones would depend on where
        // and when the sample was made. The index entries do come from the sample's packages.
        scanned[0].path = "/save/Downloads/sample_sofa.package";
        scanned[0].fileSize = 252;
        scanned[0].writeTime = 133000000000000000;
        scanned[0].usable = true;
        scanned[0].entries = ts2::dbpf::Package(s.path(save("Downloads/sample_sofa.package"))).entries;
        scanned[1].path = "/save/Downloads/Objects/Living Room/sample_rug.package";
        scanned[1].fileSize = 183;
        scanned[1].writeTime = 133000000000000001;
        scanned[1].usable = true;
        scanned[1].entries =
            ts2::dbpf::Package(s.path(save("Downloads/Objects/Living Room/sample_rug.package"))).entries;
        add("downloads_index", "two_packages", ts2::content::writeDownloadsIndex(scanned));

        const fs::path neighborhoods = "/save/Neighborhoods";
        // One entry with the flag off and one with it on, so the journal text holds both cases.
        const std::vector<ts2::content::SaveJournalEntry> journal{
            {false, neighborhoods / "N001" / "N001_Neighborhood.package"},
            {true, neighborhoods / "N001" / "Lots" / "N001_Lot4.package"}};
        addText("save_journal", "two_packages", ts2::content::writeSaveJournal(neighborhoods, journal));

        ts2::scene::ImposterPictures pictures;
        ts2::scene::Image picture;
        picture.width = picture.height = 4;
        picture.compressedFormat = 8;
        picture.compressedLevels.push_back(std::vector<std::uint8_t>(16, 0x5A));
        pictures["lot_1_imposter_0"] = picture;
        // The cache writer is given a path, so the seed goes through a file of its own and is read
        // back. The process id keeps runs at the same time apart.
        const fs::path cache = fs::temp_directory_path() / fmt::format("orvane-fuzz-seeds-imposter-{}", ::getpid());
        // A fixed size and time in place of a real file's stamp, so the cache comes out the same
        // on every run.
        const ts2::scene::FileStamp stamp{13610, 133000000000000000};
        // When the writer reports failure there is no seed for this target, and the run goes on.
        if (ts2::scene::writeImposterCache(cache, stamp, pictures))
            add("imposter_cache", "one_picture", fileBytes(cache));
        // The cache file lies outside the Sample's folder and is not removed with it. A failed
        // removal is ignored so that it doesn't cost the seeds.
        std::error_code ignored;
        fs::remove(cache, ignored);

        // Wall edits: every wall layer with one shared graph, then adds, paints and removals.
        Bytes walls{std::byte{0xFF}, std::byte{1}};
        // The two leading bytes, this table and the edits go into the seed as one run with nothing
        // between them, so adding or dropping a byte moves all that follow.
        const std::uint8_t graph[] = {0, 1, 2, 4, 3, 2, 1, 1, 1, 2, 5, 1, 3, 5, 5, 4, 1, 5, 7, 9,
                                      1, 1, 0, 2, 0, 2, 1, 2, 0, 3, 7, 0, 3, 0, 1, 0, 4, 1, 4, 0};
        for (const std::uint8_t b : graph) walls.push_back(std::byte{b});
        const std::uint8_t edits[] = {0, 2, 2, 6, 2, 0, 0, 1, 2, 6, 6, 6, 0, 2, 5, 2, 2, 2, 6,
                                      0, 0, 6, 3, 3, 3, 6, 0, 1, 3, 6, 3, 3, 0, 2, 8, 3, 3, 4,
                                      4, 0, 0, 7, 3, 3, 3, 3, 0, 0, 2, 2, 2, 6, 2, 0, 0};
        for (const std::uint8_t b : edits) walls.push_back(std::byte{b});
        add("wall_edits", "walls", walls);

        // Build rules: a lot of 6 x 4 tiles on levels -1 .. 2 with every grid, a pond, a raised
        // corner, walls, a fence, an arch and objects; then height edits and checks, or wall
        // pieces of every kind. The bare lot has no grids and no bounds.
        const auto buildLot = [](std::uint8_t grids, std::uint8_t options) {
            // The lot that the terrain_heights and wall_rules seeds start with. Only the two
            // arguments vary; the tables after them are the same in each seed, so a change to one
            // changes all five. The casts are needed because a braced list in a range-for must
            // have a single type.
            Bytes lot;
            for (const std::uint8_t b :
                 {std::uint8_t(4), std::uint8_t(2), std::uint8_t(1), std::uint8_t(2), grids, options})
                lot.push_back(std::byte{b});
            // Writes: (grid choice, cell, value): ground heights, pond water, floor, outside and
            // platform bytes.
            const std::uint8_t writes[] = {8,  0, 52, 140, 0, 53, 124, 0, 47, 140, 1, 17, 130, 1, 18, 130, 2,
                                           40, 1, 5,  41,  3, 8,  42,  0, 2,  4,   1, 11, 60,  5, 14, 16,  3};
            for (const std::uint8_t b : writes) lot.push_back(std::byte{b});
            const std::uint8_t wallsOfLot[] = {5, 0, 4, 4, 5, 4, 0, 2, 5, 4, 6, 4, 2, 0, 6,  2, 7,  2, 2,
                                               3, 3, 5, 3, 6, 2, 5, 7, 5, 8, 5, 2, 4, 4, 10, 5, 10, 6, 2};
            for (const std::uint8_t b : wallsOfLot) lot.push_back(std::byte{b});
            const std::uint8_t objects[] = {2, 5, 4, 2, 0, 8, 0, 0x10, 1, 1, 2, 1, 2, 128, 0, 1,   6, 5,
                                            8, 9, 4, 4, 2, 1, 0, 12,   1, 0, 0, 2, 2, 3,   0, 130, 1, 0};
            for (const std::uint8_t b : objects) lot.push_back(std::byte{b});
            return lot;
        };
        Bytes heights = buildLot(0x7F, 0x30);
        // Used for two seeds, the one on the full lot and wrong_cell_sizes. These differ in the
        // two bytes given to buildLot and in nothing else.
        const std::uint8_t heightOps[] = {0, 5, 4,   3, 140,  0xB7, 0x2B, 10,   5,    4, 3,    240, 0xB7, 0x2B, 2,   5,
                                          4, 3, 136, 3, 5,    4,    3,    120,  4,    6, 4,    2,   136,  5,    6,   3,
                                          2, 2, 136, 8, 5,    6,    4,    2,    5,    4, 8,    4,   2,    132,  5,   2,
                                          7, 5, 4,   4, 132,  8,    5,    4,    3,    0, 9,    5,   4,    2,    131, 16,
                                          5, 3, 2,   2, 0xFF, 0,    0,    0xC0, 0x7F, 1, 0xFF, 0xFF};
        for (const std::uint8_t b : heightOps) heights.push_back(std::byte{b});
        add("terrain_heights", "pond_walls_objects", heights);
        // The same lot as in the bare wall_rules seed below, followed by height operations instead
        // of wall pieces.
        Bytes bareHeights = buildLot(0, 1);
        for (const std::uint8_t b : {0, 5, 4, 2, 140, 0xB7, 0x2B, 2, 5, 4, 2, 136, 5, 1, 1, 2, 136, 9, 9})
            bareHeights.push_back(std::byte{std::uint8_t(b)});
        add("terrain_heights", "bare", bareHeights);
        Bytes wrongHeights = buildLot(0xFF, 0x22);
        for (const std::uint8_t b : heightOps) wrongHeights.push_back(std::byte{b});
        add("terrain_heights", "wrong_cell_sizes", wrongHeights);

        // Each call of buildLot gives a new vector, so what is appended for one seed doesn't reach
        // another.
        Bytes wallRules = buildLot(0x7F, 0x10);
        const std::uint8_t pieces[] = {31, 4, 3,  5, 3,  2, 0,  31,   5, 4,  6,    4,    2, 2, 30, 4, 3,  5, 4,
                                       2,  0, 31, 2, 2,  2, 3,  2,    3, 15, 4,    5,    5, 5, 3,  0, 29, 0, 0,
                                       1,  0, 2,  1, 27, 6, 2,  7,    2, 2,  5,    23,   5, 4, 6,  5, 2,  4, 0,
                                       4,  4, 5,  3, 2,  6, 31, 0xFF, 0, 0,  0xC0, 0x7F, 4, 4, 4,  2, 0};
        for (const std::uint8_t b : pieces) wallRules.push_back(std::byte{b});
        add("wall_rules", "every_kind", wallRules);
        Bytes bareWalls = buildLot(0, 1);
        for (const std::uint8_t b : {31, 4, 3, 5, 3, 2, 0, 31, 4, 3, 5, 4, 2, 1})
            bareWalls.push_back(std::byte{std::uint8_t(b)});
        add("wall_rules", "bare", bareWalls);

        // Walking: a walk plan of a start, a stop and two strides; a short step and a path; ray hits.
        Bytes walk{std::byte{0}};
        // The first byte tells the three walking seeds apart: 0 for the plan, 1 for the short step
        // and path, 2 for the ray hits.
        putFloat(walk, 6.0f);
        // Appends 25 bytes: six floats and the kind. Duration, distance and kind come from the
        // caller; the other four floats are the same for every clip.
        auto clip = [](Bytes& b, float duration, float distance, std::uint8_t kind) {
            for (const float f : {duration, distance, 0.5f, 1.2f, 1.0f, 0.0f}) putFloat(b, f);
            b.push_back(std::byte{kind});
        };
        // A 1 stands before the start clip and another before the stop clip, and two zero bytes
        // follow each clip.
        walk.push_back(std::byte{1});
        clip(walk, 0.8f, 0.6f, 1);
        walk.push_back(std::byte{0});
        walk.push_back(std::byte{0});
        walk.push_back(std::byte{1});
        clip(walk, 0.7f, 0.5f, 2);
        walk.push_back(std::byte{0});
        walk.push_back(std::byte{0});
        walk.push_back(std::byte{0});
        // Matches the two strides of the loop below and has to change with it.
        walk.push_back(std::byte{2});
        for (int i = 0; i < 2; ++i) {
            // A stride is 31 bytes: the clip's 25, two single bytes and a float. The second of
            // those bytes is the stride's number, 0 or 1.
            clip(walk, 1.0f, 1.4f, 0);
            walk.push_back(std::byte{0});
            walk.push_back(std::byte(i));
            putFloat(walk, 1.0f);
        }
        // These five floats end the plan and bring it to 145 bytes.
        for (const float f : {1.2f, 1.2f, 0.6f, 1.0f, 2.5f}) putFloat(walk, f);
        add("walking", "walk_plan", walk);
        Bytes step{std::byte{1}, std::byte{1}};
        clip(step, 0.5f, 0.3f, 3);
        step.push_back(std::byte{0});
        step.push_back(std::byte{0});
        putFloat(step, 0.3f);
        step.push_back(std::byte{0});
        for (const float f : {0.3f, 1.0f, 0.5f}) putFloat(step, f);
        // Matches the four pairs that open the next list, (0.5, 0.5) to (4.5, 3.5). The last two
        // values of that list stand apart from them.
        step.push_back(std::byte{4});
        for (const float f : {0.5f, 0.5f, 2.5f, 0.5f, 2.5f, 3.5f, 4.5f, 3.5f, 0.2f, 1.0f}) putFloat(step, f);
        step.push_back(std::byte{1});
        for (const float f : {1.0f, 0.5f, 1.0f, 0.1f, 1.0f, 1.0f, 1.0f}) putFloat(step, f);
        add("walking", "short_step_and_path", step);
        // The 3 matches the three hits added by the loop.
        Bytes rays{std::byte{2}, std::byte{3}};
        // Seven bytes for each hit, with the values 0.25, 0.5 and 0.75 for objects 1, 2 and 3.
        for (const std::uint8_t object : {1, 2, 3}) {
            rays.push_back(std::byte{1});
            rays.push_back(std::byte{object});
            putFloat(rays, 0.25f * object);
            rays.push_back(std::byte{0});
        }
        for (const std::uint8_t b : {1, 3, 4}) rays.push_back(std::byte{b});
        add("walking", "ray_hits", rays);
    }

    void sounds() {
        addFile("audio_lists", "TSAudioPacked.ini", "install/The Sims 2/TSData/Sys/TSAudioPacked.ini");
        addAll("audio_lists", "sample_list", s.resources(res("Sound/Sounds.package"), 0x7B1ACFCD, 1));
        // One station on and one off, so both states are in the encoded settings.
        const auto station = ts2::audio::encodeStationSettings({{0x4D555301, true}, {0x4D555302, false}});
        add("audio_lists", "station_settings",
            Bytes(reinterpret_cast<const std::byte*>(station.data()),
                  reinterpret_cast<const std::byte*>(station.data()) + station.size()));
        // The sounds by their own first bytes: XA, Speex or MP3.
        for (const std::string& package : {res("Sound/Sounds.package"), res("Sound/Music.package")}) {
            // Reads the entries directly instead of through resources(), because the target
            // depends on the bytes and not on the type, which all these sounds share.
            ts2::dbpf::Package p(s.path(package));
            for (const auto& entry : p.entries) {
                if (entry.key.type != 0x2026960B) continue;
                const Bytes b = p.read(entry);
                // The tests below look at up to three bytes, which the lower limit covers. The
                // upper limit of 10000 is this loop's own and larger than kLargestResource.
                if (b.size() < 4 || b.size() > 10000) continue;
                const auto c = [&](std::size_t i) { return static_cast<char>(b[i]); };
                std::string target;
                // XA and Speex sounds are known by their letters, MP3 by an ID3 tag or by the FF
                // that starts a frame. The FF is compared as a byte because a char may be signed
                // and then would not equal 0xFF. Other sounds are skipped.
                if (c(0) == 'X' && c(1) == 'A') target = "audio_xa";
                else if (c(0) == 'S' && c(1) == 'P' && c(2) == 'X') target = "audio_speex";
                else if ((c(0) == 'I' && c(1) == 'D' && c(2) == '3') || b[0] == std::byte{0xFF}) target = "audio_mp3";
                else continue;
                // Keeps the first two sounds of each kind in index order, those of Sounds.package
                // before those of Music.package; further ones are dropped.
                if (seeds[target].size() < 2)
                    add(target, fmt::format("{:08X}_{:08X}", entry.key.group, entry.key.instance), b);
            }
        }
    }
};

// Empties and refills the folder of each target that has seeds, so a seed that was renamed or
// dropped doesn't stay behind. Folders of other names are left alone. An error part of the way
// leaves the targets before it already replaced.
int writeSeeds(const Seeds& seeds, const fs::path& folder) {
    for (const auto& [target, files] : seeds) {
        fs::remove_all(folder / target);
        fs::create_directories(folder / target);
        for (const auto& [name, bytes] : files) {
            std::ofstream out(folder / target / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out)
                throw std::runtime_error(fmt::format("fuzz seeds: can't write {}", (folder / target / name).string()));
        }
    }
    return 0;
}

// Returns 0 when all is equal and 1 otherwise, reporting every difference instead of stopping at
// the first. It goes by the targets just made, so a folder of another name is not looked at.
int checkSeeds(const Seeds& seeds, const fs::path& folder) {
    int differences = 0;
    for (const auto& [target, files] : seeds) {
        std::size_t present = 0;
        // With the error code a folder that isn't there gives no entries instead of an exception,
        // and present stays 0.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder / target, ec)) present += entry.is_regular_file();
        // The count finds files that are no longer made, which the loop below doesn't look for.
        // One cause can count more than once: an absent folder with two seeds due gives three
        // differences, one for the number and one for each file.
        if (present != files.size()) {
            std::fprintf(stderr, "%s: %zu seeds checked in, %zu made\n", target.c_str(), present, files.size());
            ++differences;
        }
        for (const auto& [name, bytes] : files) {
            const fs::path path = folder / target / name;
            // Existence is tested first because fileBytes throws on a file it can't open, which
            // would end the check early.
            if (!fs::exists(path) || fileBytes(path) != bytes) {
                std::fprintf(stderr, "%s differs from what the writers make now\n", path.string().c_str());
                ++differences;
            }
        }
    }
    if (differences > 0)
        std::fprintf(stderr, "%d differences: run orvane-fuzz-seeds <sample-install maker> %s\n", differences,
                     folder.string().c_str());
    return differences == 0 ? 0 : 1;
}

} // namespace

// The exit code is 0 when the seeds were written or agree, 1 when they differ or something failed,
// and 2 for wrong arguments.
int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is there to be read. Four arguments without --check in
    // that place end in the usage message.
    const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "Usage: orvane-fuzz-seeds [--check] <sample-install maker> <seeds folder>\n");
        return 2;
    }
    try {
        const fs::path maker = argv[check ? 2 : 1];
        const fs::path folder = argv[check ? 3 : 2];
        // Declared before the Maker that refers to it and inside the try block, so the temporary
        // install is removed both on a normal return and when a later step throws.
        const Sample sample(maker);
        const Seeds seeds = Maker(sample).make();
        return check ? checkSeeds(seeds, folder) : writeSeeds(seeds, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-fuzz-seeds: %s\n", e.what());
        return 1;
    }
}

// The packs beside the base game, as a player's copy might hold them: an expansion pack and a
// stuff pack with folder names in mixed case, their object packages, catalog bundles and sound
// settings files, and a small Wine prefix whose registry names the base game and both packs.

#include "sample_install.hpp"

#include "formats/text_list.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTextList = 0x53545223; // STR#
constexpr std::uint32_t kLocalGroup = 0x7F000001;

void writeSmallPackage(const fs::path& path, std::string_view label, std::uint32_t resources) {
    ts2::dbpf::PackageImage image;
    for (std::uint32_t i = 0; i < resources; ++i) {
        ts2::str::TextList list;
        list.name = std::string(label);
        list.entries.push_back({1, std::string(label) + " text " + std::to_string(i), ""});
        image.put({kTextList, kLocalGroup, 0x100 + i, 0}, ts2::str::writeTextList(list));
    }
    writePackage(path, image);
}

// A host path as the prefix's Z: drive (the host's root) spells it, escaped for a .reg file.
std::string regPathOf(const fs::path& host) {
    std::string out = "Z:";
    for (char c : fs::absolute(host).lexically_normal().string())
        out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
}

} // namespace

void writeInstallProducts(const SampleInstall& s) {
    const fs::path products = s.install.parent_path();

    // Expansion pack 1, named by its folder; the copy lowered some names on the way.
    const fs::path university = products / "The Sims 2 UNIVERSITY";
    writeSmallPackage(university / "tsdata" / "Res" / "objects" / "Objects.package", "university", 6);
    writeSmallPackage(university / "tsdata" / "Res" / "CATALOG" / "Bins" / "ep1_walls.bundle.package", "ep1 walls", 2);
    writeText(university / "tsdata" / "sys" / "TSAudioPackedEP1.ini", "; sound settings of the pack\n");
    writeText(university / "tsdata" / "Res" / "Config" / "globalProps.xml", "<?xml version=\"1.0\"?>\n<properties/>\n");

    // Stuff pack 8, whose folder name says nothing: its sound settings file and the registry
    // tell what it is.
    const fs::path stuff = products / "Stuff Pack 8";
    writeSmallPackage(stuff / "TSData" / "Res" / "StuffPack" / "Objects" / "spobjects.package", "ikea", 3);
    writeSmallPackage(stuff / "TSData" / "Res" / "Catalog" / "Bins" / "sp8_furniture.bundle.package", "sp8", 2);
    writeText(stuff / "TSData" / "Sys" / "TSAudioPackedSP8.ini", "; sound settings of the pack\n");

    // A 64-bit Wine prefix; the game, a 32-bit program, finds its keys under Wow6432Node.
    const fs::path prefix = s.root / "wineprefix";
    fs::create_directories(prefix / "drive_c" / "windows");
    fs::create_directories(prefix / "dosdevices");
    for (const auto& [link, target] : {std::pair<const char*, const char*>{"c:", "../drive_c"}, {"z:", "/"}}) {
        const fs::path at = prefix / "dosdevices" / link;
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) fs::create_directory_symlink(target, at);
    }
    const std::string appPaths = "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\";
    std::string system = "WINE REGISTRY Version 2\n"
                         ";; All keys relative to \\\\Machine\n\n"
                         "#arch=win64\n\n" +
                         appPaths +
                         "Sims2.exe] 1700000000\n"
                         "@=\"" +
                         regPathOf(s.install) +
                         "\\\\TSBin\\\\Sims2.exe\"\n"
                         "\"Game Registry\"=\"Software\\\\EA GAMES\\\\The Sims 2\"\n"
                         "\"Path\"=\"" +
                         regPathOf(s.install) + "\"\n\n" +
                         "[Software\\\\Wow6432Node\\\\EA GAMES\\\\The Sims 2] 1700000000\n"
                         "\"DisplayName\"=\"The Sims 2\"\n";
    // The n-th entry is the pack of release number n; only two of them are installed here.
    std::string entries;
    for (int n = 1; n <= 15; ++n) {
        if (n > 1) entries += ",";
        entries += n == 1 ? "Sims2EP1.exe" : n == 15 ? "Sims2SP8.exe" : "Sims2Pack" + std::to_string(n) + ".exe";
    }
    system += "\"EPsInstalled\"=\"" + entries + "\"\n\n";
    system += appPaths +
              "Sims2EP1.exe] 1700000000\n"
              "\"Installed\"=dword:00000001\n"
              "\"Path\"=\"" +
              regPathOf(university) + "\"\n\n";
    system += appPaths +
              "Sims2SP8.exe] 1700000000\n"
              "\"Installed\"=dword:00000001\n"
              "\"Path\"=\"" +
              regPathOf(stuff) + "\"\n";
    writeText(prefix / "system.reg", system);
    writeText(prefix / "user.reg", "WINE REGISTRY Version 2\n"
                                   ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                                   "[Software\\\\Wine] 1700000000\n");
}

} // namespace sample

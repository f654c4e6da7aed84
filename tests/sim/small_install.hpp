#pragma once
// A small install and save folder written to a temporary folder: an object package with a lamp
// and a Sim definition, their function tables and trees, and an empty lot 1 of N001.

#include "sim_test_support.hpp"

#include "formats/package_writer.hpp"

#include <filesystem>
#include <fstream>

namespace ts2::test {

constexpr std::uint32_t kGroup = 0x7F000100;
constexpr std::uint32_t kLampGuid = 0x0A0B0C01;
constexpr std::uint32_t kSimGuid = 0x0A0B0C02;

inline dbpf::ResourceKey k(std::uint32_t type, std::uint32_t group, std::uint32_t instance) {
    return {type, group, instance, 0};
}

inline constexpr std::uint16_t kTrue = bhav::kReturnTrue;

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint16_t> definitionWords(std::uint32_t guid, bool person) {
    std::vector<std::uint16_t> words(80, 0);
    if (person) words[9] = 2;
    words[14] = static_cast<std::uint16_t>(guid);
    words[15] = static_cast<std::uint16_t>(guid >> 16);
    return words;
}

struct SmallInstall {
    TempFolder folder;
    std::filesystem::path install = folder.path() / "Game";
    std::filesystem::path lot;

    // A lamp whose main tree sleeps and counts in a temp, and whose function 3 sets its
    // object data 10; a Sim whose main tree idles; one tree that fails.
    explicit SmallInstall(bool failingMain = false, std::uint16_t lampSleep = 3, std::uint16_t simSleep = 1) {
        dbpf::PackageImage image;
        const auto put = [&](std::uint32_t type, std::uint32_t group, std::uint32_t instance,
                             std::vector<std::byte> bytes) { image.put(k(type, group, instance), bytes); };
        put(kObjdType, kGroup, 0x80, definitionBytes("lamp", definitionWords(kLampGuid, false)));
        put(kObjdType, kGroup, 0x81, definitionBytes("sim", definitionWords(kSimGuid, true)));
        put(kObjfType, kGroup, 0x80, functionTableBytes({{0, 0}, {0, 0x1001}, {0, 0}, {0, 0x1003}}));
        put(kObjfType, kGroup, 0x81, functionTableBytes({{0, 0}, {0, 0x1002}}));
        // 0x1001: temp 0 += 1; param 0 := 3; sleep for param 0 ticks; again.
        std::vector<bhav::Instruction> main{
            expr(8, 0, 3, 7, 1, 1, 1),         // temp 0 += literal 1
            expr(9, 0, 5, 7, lampSleep, 2, 2), // param 0 := the sleep
            op(0, 0, 0, {0, 0}),               // sleep param 0, then back to 0
        };
        if (failingMain) main[0] = op(0x0FFF, kTrue, kTrue); // a call of a tree that is not there
        put(kBhavType, kGroup, 0x1001, behaviorBytes(tree("lamp main", main, 4)));
        put(kBhavType, kGroup, 0x1002,
            behaviorBytes(tree("sim main", {expr(9, 0, 5, 7, simSleep, 1, 1), op(0, 0, 0, {0, 0})}, 4)));
        put(kBhavType, kGroup, 0x1003, behaviorBytes(tree("lamp reset", {expr(3, 10, 5, 7, 7, kTrue, kTrue)})));
        writeBytes(install / "TSData" / "Res" / "Objects" / "objects.package", image.toBytes());
        lot = folder.path() / "Save" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        writeBytes(lot, dbpf::PackageImage().toBytes());
    }
};

} // namespace ts2::test

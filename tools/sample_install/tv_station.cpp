// Movies of the sample install's sports station: tiny MAD movies of grey key frames; and the
// lot's build and ceiling cameras.

#include "sample_install.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

void putU16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void putU32(std::string& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// One 16 x 16 key frame whose six blocks hold only a DC value: 8 bits of value and the end of
// block, packed most significant first into 16-bit little-endian words.
std::string greyKeyFrame(std::uint8_t dc) {
    std::vector<bool> bits;
    for (int block = 0; block < 6; ++block) {
        for (int i = 7; i >= 0; --i) bits.push_back(((dc >> i) & 1) != 0);
        bits.push_back(true);
        bits.push_back(false);
    }
    std::string stream;
    for (std::size_t w = 0; w < (bits.size() + 15) / 16; ++w) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            const std::size_t at = w * 16 + i;
            word = (word << 1) | (at < bits.size() && bits[at] ? 1u : 0u);
        }
        putU16(stream, word);
    }
    std::string chunk = "MADk";
    putU32(chunk, static_cast<std::uint32_t>(8 + 16 + stream.size()));
    chunk.append(6, '\0');
    putU16(chunk, 40); // ms per frame
    putU16(chunk, 16);
    putU16(chunk, 16);
    chunk += '\0';
    chunk += static_cast<char>(8); // quantiser
    chunk.append(2, '\0');
    return chunk + stream;
}

} // namespace

void writeTvStationAndLotCameras(const SampleInstall& s) {
    const auto res = s.install / "TSData" / "Res";
    // The sports station of the sample's "Broadcast.ini": a programme and a commercial.
    std::string movie, commercial;
    for (int frame = 0; frame < 50; ++frame) movie += greyKeyFrame(static_cast<std::uint8_t>(frame * 5));
    for (int frame = 0; frame < 10; ++frame) commercial += greyKeyFrame(200);
    writeText(res / "Movies" / "Sports" / "sample_match.movie", movie);
    writeText(res / "Movies" / "Commercials" / "sample_ad.movie", commercial);
    writeText(res / "UserData" / "Cameras" / "BuildCameras.txt", "camera Build free\n"
                                                                 "zoom 0 (120 60 30 15) (30 32 34 36) (2 1 0.5 0.25)\n"
                                                                 "pitch (50 45 40 35) (60 55 50 45)\n"
                                                                 "setparam PivotHeightAboveFloor 0\n"
                                                                 "setparam ConstraintWidth 4\n"
                                                                 "camera Ceiling free\n"
                                                                 "zoom 0 (60 30 15) (32 34 36) (1 0.5 0.25)\n"
                                                                 "pitch (70 65 60) (80 75 70)\n"
                                                                 "setparam PivotHeightAboveFloor 2.5\n"
                                                                 "setparam ConstraintWidth 4\n");
}

} // namespace sample

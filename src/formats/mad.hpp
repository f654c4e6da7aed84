#pragma once
// MAD videos (television programmes): key and predicted frames of 16 x 16
// macroblocks coded much like MPEG-1 intra pictures, with audio chunks between them.

#include "formats/tga.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ts2::movie {

struct MadFrame {
    std::uint8_t kind = 0;    // 0 key "MADk", 1 predicted "MADm", 2 predicted "MADe" (not a reference)
    std::uint32_t offset = 0; // payload, into the file bytes
    std::uint32_t size = 0;
};

struct MadAudio {
    std::int32_t channels = 0; // 0: no usable audio
    std::int32_t sampleRate = 0;
    std::int32_t sampleCount = 0;
};

class MadVideo {
public:
    // Indexes the file; throws std::runtime_error "movie: ..." when it can't be played.
    explicit MadVideo(std::span<const std::byte> bytes);

    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t frameDuration = 0;
    std::vector<MadFrame> frames;
    MadAudio audio;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> audioChunks; // payload offset and size
};

// Decodes frames one after another from a key frame on, in planar YCbCr 4:2:0.
class MadDecoder {
public:
    // True when the whole frame decoded; never throws.
    bool decodeFrame(std::span<const std::byte> file, const MadVideo& video, const MadFrame& frame);
    // The frame to show as RGBA, deblocked; sets the picture's size and bytes.
    void picture(tga::Pixels& out);
    // Back to the empty state, for another video.
    void reset() { *this = MadDecoder{}; }

    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t quantiser = 0;

private:
    bool decodeMacroblock(int mx, int my);
    bool codedBlock(std::int32_t* out, int stride);
    void predictedBlock(std::int32_t* out, int stride, int plane, int x0, int y0, int step);
    void storeMacroblock(int mx, int my);
    std::uint32_t peek(int n) const;
    void skip(int n) { bitPos_ += static_cast<std::uint64_t>(n); }
    std::uint32_t get(int n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
    int step();

    std::array<std::vector<std::uint8_t>, 2> buffers_;
    int show_ = 0;
    int reference_ = 0;
    int current_ = 1;
    std::array<std::int32_t, 64> dequant_{};
    bool inter_ = false;
    std::int32_t mvx_ = 0, mvy_ = 0;
    const std::uint8_t* bits_ = nullptr;
    std::size_t bitBytes_ = 0;
    std::uint64_t bitPos_ = 0;
    std::array<std::int32_t, 256> luma_{};
    std::array<std::int32_t, 64> cb_{}, cr_{};
    std::vector<std::uint8_t> work_;
};

} // namespace ts2::movie

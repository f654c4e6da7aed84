#pragma once
// The three encodings the game stores its sounds in (an ADPCM format with an "XA" header,
// MP3 streams and Speex speech with an "SPX1" header), each decoded to one block of 16-bit PCM.
// Pure functions: no state, no files, no logging; each throws std::runtime_error on bad data.
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::audio {

// One decoded sound; never changed after decoding.
struct Pcm {
    std::int32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples; // channels interleaved, left first
};

// The largest PCM that an XA or Speex header may claim, in bytes, and the largest MP3 total in
// samples.
inline constexpr std::uint32_t kMaxDecodedBytes = 0x4000000;
inline constexpr std::uint64_t kMaxMp3Samples = 0x8000000;

// Which decoder a resource goes to, by its first bytes: "XA", "SPX1", an ID3 tag or an MPEG
// frame sync; anything else non-empty is unsupported.
enum class SampleFormat { empty, xa, speex, mp3, unsupported };
SampleFormat sampleFormat(std::span<const std::uint8_t> bytes);

// Texts begin "XA: ".
Pcm decodeXa(std::span<const std::uint8_t> bytes);
// Texts are "MP3: not a decodable stream" and "MP3: unusable stream".
Pcm decodeMp3(std::span<const std::uint8_t> bytes);
// Texts begin "SPX: ".
Pcm decodeSpeex(std::span<const std::uint8_t> bytes);

} // namespace ts2::audio

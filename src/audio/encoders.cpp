/*
 * Turns PCM into two kinds of sound resource, each a little-endian header followed by coded
 * blocks. The ADPCM path works by trial: for each block and channel it runs the coefficient pairs
 * and shifts through the decoder's own arithmetic, keeps the closest result and carries that
 * decoded history into the next block. The Speex path sets up one encoder, checks that its rate
 * matches the sound, then writes packets that each begin with a length byte. Bad input throws, so
 * a caller gets no partial resource.
 */
#include "audio/encoders.hpp"

#include <speex/speex.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ts2::audio {

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Weights of the last two decoded samples in 1/256 units: {460, -208} predicts about 1.80 times
// the previous sample minus 0.81 times the one before. The row index is written into each block's
// header byte, so the order of the rows is part of the format.
constexpr std::array<std::array<std::int32_t, 2>, 4> kCoefficients{{{0, 0}, {240, 0}, {460, -208}, {392, -220}}};

// The decoder's step for one nibble.
std::int32_t decodeNibble(std::int32_t nibble, int shift, std::int32_t c1, std::int32_t c2, std::int32_t p1,
                          std::int32_t p2) {
    // Moving the nibble to the top bits and shifting back sign-extends it and scales it by 2^(20 -
    // shift), in 1/256 sample units. Nibble 9 means -7; at shift 8 that is -28672, and without
    // prediction (-28672 + 128) >> 8 gives -112.
    const std::int32_t t = static_cast<std::int32_t>(static_cast<std::uint32_t>(nibble & 0xF) << 28) >> (shift + 8);
    return std::clamp((c1 * p1 + c2 * p2 + t + 128) >> 8, -32768, 32767);
}

} // namespace

std::vector<std::uint8_t> encodeXa(const Pcm& pcm) {
    const std::size_t c = pcm.channels;
    if (c != 1 && c != 2) throw std::runtime_error("XA: unsupported channel count " + std::to_string(c));
    if (pcm.sampleRate < 1 || pcm.sampleRate > 192000)
        throw std::runtime_error("XA: unsupported sample rate " + std::to_string(pcm.sampleRate));
    const std::size_t frames = pcm.samples.size() / c;
    if (frames * c * 2 > kMaxDecodedBytes) throw std::runtime_error("XA: bad decoded size");
    std::vector<std::uint8_t> out;
    out.reserve(24 + (frames + 27) / 28 * 15 * c);
    out.push_back('X');
    out.push_back('A');
    putU16(out, 0);
    // Counts the real frames only, without block padding: 30 mono frames claim 60 bytes although
    // their two blocks hold 56 samples.
    putU32(out, static_cast<std::uint32_t>(frames * c * 2));
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(c));
    putU32(out, static_cast<std::uint32_t>(pcm.sampleRate));
    putU32(out, static_cast<std::uint32_t>(pcm.sampleRate) * static_cast<std::uint32_t>(c) * 2);
    putU16(out, static_cast<std::uint32_t>(c * 2));
    putU16(out, 16);

    std::array<std::int32_t, 2> p1{0, 0};
    std::array<std::int32_t, 2> p2{0, 0};
    for (std::size_t start = 0; start < frames; start += 28) {
        std::vector<std::uint8_t> block(15 * c, 0);
        for (std::size_t ch = 0; ch < c; ++ch) {
            std::array<std::int32_t, 28> input{};
            for (std::size_t n = 0; n < 28 && start + n < frames; ++n) input[n] = pcm.samples[(start + n) * c + ch];
            std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
            std::array<std::uint8_t, 28> bestNibbles{};
            int bestFilter = 0;
            int bestShift = 0;
            std::int32_t bestP1 = 0;
            std::int32_t bestP2 = 0;
            for (int filter = 0; filter < 4; ++filter) {
                for (int shift = 0; shift < 16; ++shift) {
                    const auto [c1, c2] = kCoefficients[filter];
                    std::int32_t q1 = p1[ch];
                    std::int32_t q2 = p2[ch];
                    std::uint64_t error = 0;
                    std::array<std::uint8_t, 28> nibbles{};
                    const double unit = static_cast<double>(1 << (20 - shift));
                    // Gives up once the error reaches the best so far, as the test after the loop
                    // needs a strictly smaller one. Ties therefore keep the earlier filter and
                    // shift.
                    for (std::size_t n = 0; n < 28 && error < bestError; ++n) {
                        const double prediction = static_cast<double>(c1 * q1 + c2 * q2);
                        // Inverts decodeNibble. For sample 100 at shift 8 with no prediction,
                        // 25600 / 4096 = 6.25 picks nibble 6, which decodes to 96.
                        const double want = (static_cast<double>(input[n]) * 256.0 - prediction) / unit;
                        std::int32_t nibble = static_cast<std::int32_t>(std::clamp(std::floor(want + 0.5), -8.0, 7.0));
                        // The rounding inside the decoder may favour a neighbour.
                        std::int32_t best = nibble;
                        std::int64_t bestDiff = std::numeric_limits<std::int64_t>::max();
                        for (std::int32_t candidate : {nibble - 1, nibble, nibble + 1}) {
                            if (candidate < -8 || candidate > 7) continue;
                            const std::int64_t d = decodeNibble(candidate, shift, c1, c2, q1, q2) - input[n];
                            if (d * d < bestDiff) {
                                bestDiff = d * d;
                                best = candidate;
                            }
                        }
                        const std::int32_t x = decodeNibble(best, shift, c1, c2, q1, q2);
                        error += static_cast<std::uint64_t>(bestDiff);
                        nibbles[n] = static_cast<std::uint8_t>(best & 0xF);
                        // The history takes the decoded sample, not the input, so that it matches
                        // what the decoder will have and later nibbles can make up for earlier
                        // coding errors.
                        q2 = q1;
                        q1 = x;
                    }
                    if (error < bestError) {
                        bestError = error;
                        bestNibbles = nibbles;
                        bestFilter = filter;
                        bestShift = shift;
                        bestP1 = q1;
                        bestP2 = q2;
                    }
                }
            }
            // Channels alternate byte by byte: in stereo, bytes 0 and 1 are the left and right
            // headers, then left data sits at 2, 4, 6 and right data at 3, 5, 7 and so on. The
            // earlier sample of a pair is in the high nibble.
            block[ch] = static_cast<std::uint8_t>((bestFilter << 4) | bestShift);
            for (std::size_t j = 1; j <= 14; ++j)
                block[ch + c * j] = static_cast<std::uint8_t>((bestNibbles[2 * j - 2] << 4) | bestNibbles[2 * j - 1]);
            p1[ch] = bestP1;
            p2[ch] = bestP2;
        }
        // The last block is stored whole; the decoded size cuts the padding off.
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

namespace {

// Frees the Speex objects on every way out of encodeSpeex, throws included. bitsReady is needed
// because the bit buffer is set up later than the state, and a throw can come in between.
struct SpeexEncoder {
    void* state = nullptr;
    SpeexBits bits{};
    bool bitsReady = false;
    ~SpeexEncoder() {
        if (bitsReady) speex_bits_destroy(&bits);
        if (state != nullptr) speex_encoder_destroy(state);
    }
};

} // namespace

std::vector<std::uint8_t> encodeSpeex(const Pcm& pcm, int mode, int quality) {
    if (pcm.channels != 1) throw std::runtime_error("SPX: " + std::to_string(pcm.channels) + " channels");
    if (pcm.samples.size() * 2 > kMaxDecodedBytes) throw std::runtime_error("SPX: decoded size is too large");
    if (mode < 0 || mode > 2) throw std::runtime_error("SPX: unknown Speex mode " + std::to_string(mode));
    SpeexEncoder e;
    e.state = speex_encoder_init(speex_lib_get_mode(mode));
    if (e.state == nullptr) throw std::runtime_error("SPX: the encoder could not be made");
    speex_encoder_ctl(e.state, SPEEX_SET_QUALITY, &quality);
    int frameSize = 0;
    int rate = 0;
    speex_encoder_ctl(e.state, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_encoder_ctl(e.state, SPEEX_GET_SAMPLING_RATE, &rate);
    // Nothing is resampled here, so a sound at another rate would play back at the wrong speed.
    if (rate != pcm.sampleRate)
        throw std::runtime_error("SPX: the sound's rate " + std::to_string(pcm.sampleRate) + " is not the mode's " +
                                 std::to_string(rate));
    speex_bits_init(&e.bits);
    e.bitsReady = true;

    std::vector<std::uint8_t> out{'S', 'P', 'X', '1', 1};
    putU32(out, static_cast<std::uint32_t>(pcm.samples.size() * 2));
    putU32(out, static_cast<std::uint32_t>(mode));
    putU16(out, static_cast<std::uint32_t>(frameSize));
    std::vector<spx_int16_t> frame(static_cast<std::size_t>(frameSize));
    std::array<char, 256> packed{};
    for (std::size_t start = 0; start < pcm.samples.size(); start += frame.size()) {
        // Speex takes whole frames, so a short last one is filled up with zeros; the size in the
        // header leaves them out.
        std::fill(frame.begin(), frame.end(), 0);
        const std::size_t n = std::min(frame.size(), pcm.samples.size() - start);
        std::copy_n(pcm.samples.begin() + static_cast<std::ptrdiff_t>(start), n, frame.begin());
        // Each packet starts with an empty bit buffer, while the encoder state runs on because
        // Speex predicts from earlier frames.
        speex_bits_reset(&e.bits);
        speex_encode_int(e.state, frame.data(), &e.bits);
        // The length has to fit one byte. This check comes before the write because
        // speex_bits_write would cut a longer frame off without an error.
        if (speex_bits_nbytes(&e.bits) > 255) throw std::runtime_error("SPX: a frame is longer than 255 bytes");
        const int bytes = speex_bits_write(&e.bits, packed.data(), 255);
        out.push_back(static_cast<std::uint8_t>(bytes));
        out.insert(out.end(), packed.begin(), packed.begin() + bytes);
    }
    return out;
}

} // namespace ts2::audio

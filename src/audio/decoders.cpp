/*
 * Turns sound resources held in memory into 16-bit PCM. sampleFormat picks the format from the
 * leading bytes, and each decoder then checks its input again and decodes the whole resource in
 * one call. XA is computed here, while MP3 and Speex go through mpg123 and libspeex, whose handles
 * sit in small structs that release them when an error is thrown. Input that cannot be used ends
 * in a std::runtime_error whose text begins with the format's name. The calls share no mutable
 * state of their own.
 */
#include "audio/decoders.hpp"

#include <fmt/format.h>
#include <mpg123.h>
#include <speex/speex.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace ts2::audio {

namespace {

// Little-endian whatever the host, and without alignment needs. There is no bounds check, so
// callers test the header size first.
std::uint16_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

[[noreturn]] void failXa(const std::string& text) { throw std::runtime_error("XA: " + text); }
[[noreturn]] void failSpx(const std::string& text) { throw std::runtime_error("SPX: " + text); }

// Predictor weights in 1/256 steps, as decodeXa shifts the sum right by 8: 240 means 0.9375 and
// -208 means -0.8125.
constexpr std::array<std::array<std::int32_t, 2>, 4> kXaCoefficients{{{0, 0}, {240, 0}, {460, -208}, {392, -220}}};

} // namespace

SampleFormat sampleFormat(std::span<const std::uint8_t> b) {
    if (b.empty()) return SampleFormat::empty;
    if (b.size() >= 2 && b[0] == 'X' && b[1] == 'A') return SampleFormat::xa;
    if (b.size() >= 4 && b[0] == 'S' && b[1] == 'P' && b[2] == 'X' && b[3] == '1') return SampleFormat::speex;
    // Either an ID3 tag or a frame sync, which is eleven set bits: 0xFF followed by a byte of at
    // least 0xE0.
    if ((b.size() >= 3 && b[0] == 0x49 && b[1] == 0x44 && b[2] == 0x33) ||
        (b.size() >= 2 && b[0] == 0xFF && b[1] >= 0xE0))
        return SampleFormat::mp3;
    return SampleFormat::unsupported;
}

// After a 24-byte header come blocks of 15 bytes per channel: one head byte and 14 data bytes,
// which hold 28 samples of 4 bits.
Pcm decodeXa(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 24;
    if (bytes.size() < kHeader) failXa("resource is smaller than its header");
    if (bytes[0] != 'X' || bytes[1] != 'A') failXa("missing XA signature");
    if (u16At(bytes, 8) != 1) failXa("not PCM");
    const std::uint16_t channels = u16At(bytes, 10);
    if (channels != 1 && channels != 2) failXa(fmt::format("unsupported channel count {}", channels));
    const std::uint16_t bits = u16At(bytes, 22);
    if (bits != 16) failXa(fmt::format("unsupported sample size {}", bits));
    // As a signed value, a rate of 0x80000000 or more turns negative and fails the lower bound.
    const auto rate = static_cast<std::int32_t>(u32At(bytes, 12));
    if (rate < 1 || rate > 192000) failXa(fmt::format("unsupported sample rate {}", rate));
    const std::uint32_t decodedSize = u32At(bytes, 4);
    if (decodedSize > kMaxDecodedBytes || decodedSize % 2 != 0) failXa(fmt::format("bad decoded size {}", decodedSize));

    const std::size_t c = channels;
    const std::size_t wantedSamples = decodedSize / 2;
    const std::size_t blockBytes = 15 * c;
    // Rounds up to whole blocks: 400 decoded bytes in stereo are 200 samples, and (200 + 55) / 56
    // gives 4 blocks, or 224 samples, which the resize at the end cuts back to 200.
    const std::size_t blocksWanted = (wantedSamples + 28 * c - 1) / (28 * c);
    const std::size_t blocksPresent = (bytes.size() - kHeader + blockBytes - 1) / blockBytes;
    // Taking the smaller count keeps the allocation in line with the data really there, whatever
    // size the header claims.
    const std::size_t blocks = std::min(blocksWanted, blocksPresent);

    Pcm pcm;
    pcm.sampleRate = rate;
    pcm.channels = channels;
    pcm.samples.assign(28 * c * blocks, 0);

    // The last two outputs of each channel carry over from block to block, so blocks must be
    // decoded in order.
    std::array<std::int32_t, 2> p1{0, 0};
    std::array<std::int32_t, 2> p2{0, 0};
    std::array<std::uint8_t, 30> padded{};
    std::size_t offset = kHeader;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::uint8_t* data = bytes.data() + offset;
        const std::size_t left = bytes.size() - offset;
        // A cut-off last block is completed with zeros, so the loops below can read a full block
        // without passing the end of the resource.
        if (left < blockBytes) {
            padded.fill(0);
            std::memcpy(padded.data(), data, left);
            data = padded.data();
        }
        std::int16_t* out = pcm.samples.data() + block * 28 * c;
        for (std::size_t ch = 0; ch < c; ++ch) {
            const std::uint8_t head = data[ch];
            const auto& coef = kXaCoefficients[(head >> 4) & 3];
            const int shift = (head & 0x0F) + 8;
            for (std::size_t n = 0; n < 28; ++n) {
                // Channels alternate byte by byte and the upper nibble comes first: in stereo,
                // sample 5 of channel 1 is the lower nibble of byte 1 + 2 * 3 = 7.
                const std::uint8_t byte = data[ch + c * (n / 2 + 1)];
                const std::uint32_t nibble = (n % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
                // Moving the nibble to the top puts its sign bit in place, and the right shift
                // then extends it: 0xF with shift 8 gives -1048576, which is -4096 after the final
                // shift by 8.
                const std::int32_t t = static_cast<std::int32_t>(nibble << 28) >> shift;
                std::int32_t x = (coef[0] * p1[ch] + coef[1] * p2[ch] + t + 128) >> 8;
                // The clamped value, not the raw one, must enter the history, since later samples
                // are predicted from it.
                x = std::clamp(x, -32768, 32767);
                out[n * c + ch] = static_cast<std::int16_t>(x);
                p2[ch] = p1[ch];
                p1[ch] = x;
            }
        }
        offset += std::min(blockBytes, left);
    }
    // Cuts the filler of the last block and keeps whole frames: 201 wanted samples in stereo
    // become 200. Output that is already shorter stays as it is.
    if (wantedSamples < pcm.samples.size()) pcm.samples.resize(wantedSamples - wantedSamples % c);
    return pcm;
}

namespace {

// The MP3 library reads the resource through these, straight from memory.
struct MemoryStream {
    std::span<const std::uint8_t> bytes;
    // Never exceeds bytes.size(); otherwise the subtraction in memoryRead would wrap.
    std::size_t position = 0;
};

ssize_t memoryRead(void* handle, void* buffer, size_t count) {
    auto* s = static_cast<MemoryStream*>(handle);
    const std::size_t n = std::min(count, s->bytes.size() - s->position);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
    return static_cast<ssize_t>(n);
}

// Returns the new absolute position, or -1 with the position unchanged. The exact end is a valid
// target, after which memoryRead returns 0.
off_t memorySeek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(s->position);
    else if (whence == SEEK_END) base = static_cast<off_t>(s->bytes.size());
    else if (whence != SEEK_SET) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(s->bytes.size())) return -1;
    s->position = static_cast<std::size_t>(target);
    return target;
}

struct Mpg123Handle {
    mpg123_handle* handle = nullptr;
    // Set only after a successful open, so that the destructor closes just what was opened.
    bool opened = false;
    ~Mpg123Handle() {
        if (handle == nullptr) return;
        if (opened) mpg123_close(handle);
        mpg123_delete(handle);
    }
};

[[noreturn]] void notDecodable() { throw std::runtime_error("MP3: not a decodable stream"); }

} // namespace

Pcm decodeMp3(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) notDecodable();
    // Declared before h, so it is destroyed after the handle that reads through it.
    MemoryStream stream{bytes, 0};
    Mpg123Handle h;
    int error = MPG123_OK;
    h.handle = mpg123_new(nullptr, &error);
    if (h.handle == nullptr) notDecodable();
    // Quiet; gapless (the encoder's delay and padding are cut, so a sound keeps its own length);
    // without read-ahead, so that a lone frame decodes too; and always signed 16-bit output at
    // the stream's own rate and channel count.
    mpg123_param(h.handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_READAHEAD, 0.0);
    mpg123_format_none(h.handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(h.handle, memoryRead, memorySeek, nullptr) != MPG123_OK) notDecodable();
    if (mpg123_open_handle(h.handle, &stream) != MPG123_OK) notDecodable();
    h.opened = true;
    // The full scan makes the length exact, which the buffer size below relies on.
    if (mpg123_scan(h.handle) != MPG123_OK) notDecodable();
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h.handle, &rate, &channels, &encoding) != MPG123_OK) notDecodable();
    const off_t frames = mpg123_length(h.handle);
    if (frames <= 0) notDecodable();
    if (channels <= 0 || rate <= 0) throw std::runtime_error("MP3: unusable stream");
    // Counts samples over all channels: 44100 stereo frames make 88200.
    const std::uint64_t total = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels);
    if (total == 0) notDecodable();
    if (total > kMaxMp3Samples) throw std::runtime_error("MP3: unusable stream");

    Pcm pcm;
    pcm.sampleRate = static_cast<std::int32_t>(rate);
    pcm.channels = static_cast<std::uint16_t>(channels);
    pcm.samples.assign(total, 0);
    std::size_t got = 0;
    while (got < total) {
        std::size_t done = 0;
        const int r = mpg123_read(h.handle, pcm.samples.data() + got, (total - got) * sizeof(std::int16_t), &done);
        // Counted before the result is checked, because a read can deliver samples together with
        // an end or error code.
        got += done / sizeof(std::int16_t);
        if (r == MPG123_NEW_FORMAT && done == 0) continue;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
        // Without progress the loop would spin forever; samples decoded so far are kept.
        if (done == 0 && r == MPG123_OK) break;
    }
    if (got == 0) notDecodable();
    pcm.samples.resize(got);
    return pcm;
}

namespace {

struct SpeexDecoder {
    void* state = nullptr;
    SpeexBits bits{};
    // The header checks can throw before speex_bits_init has run, and bits may only be destroyed
    // after it.
    bool bitsReady = false;
    ~SpeexDecoder() {
        if (bitsReady) speex_bits_destroy(&bits);
        if (state != nullptr) speex_decoder_destroy(state);
    }
};

} // namespace

// The 15-byte header holds the signature, channel count, decoded size, mode and frame size. Frames
// follow, each led by one length byte.
Pcm decodeSpeex(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 15;
    if (bytes.size() < kHeader) failSpx("resource is smaller than its header");
    if (std::memcmp(bytes.data(), "SPX1", 4) != 0) failSpx("missing SPX1 signature");
    if (bytes[4] != 1) failSpx(fmt::format("{} channels", bytes[4]));
    const std::uint32_t decodedSize = u32At(bytes, 5);
    if (decodedSize > kMaxDecodedBytes) failSpx("decoded size is too large");
    const std::uint32_t mode = u32At(bytes, 9);
    if (mode > 2) failSpx(fmt::format("unknown Speex mode {}", mode));
    const std::uint16_t headerFrameSize = u16At(bytes, 13);

    SpeexDecoder d;
    const SpeexMode* speexMode = speex_lib_get_mode(static_cast<int>(mode));
    if (speexMode != nullptr) d.state = speex_decoder_init(speexMode);
    if (d.state == nullptr) failSpx("the decoder could not be made");
    int frameSize = 0;
    int rate = 0;
    int enhance = 0;
    speex_decoder_ctl(d.state, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_decoder_ctl(d.state, SPEEX_GET_SAMPLING_RATE, &rate);
    speex_decoder_ctl(d.state, SPEEX_SET_ENH, &enhance);
    // A header frame size of 0 is accepted and means that the mode's own size is used.
    if (frameSize <= 0 || (headerFrameSize != 0 && headerFrameSize != frameSize))
        failSpx(fmt::format("frame size {} is not the mode's {}", headerFrameSize, frameSize));

    const std::size_t wanted = decodedSize / 2;
    const auto g = static_cast<std::size_t>(frameSize);
    // The header's size alone never decides the allocation: a few bytes may claim 64 MiB.
    // Room is reserved for the frames that are really there (counted by their length bytes).
    std::size_t framesPresent = 0;
    // A bad length only ends the count here; the decoding loop reports it. With 500 samples wanted
    // and frames of 160, counting stops at 4 frames and 500 samples are reserved.
    for (std::size_t at = kHeader; at < bytes.size() && framesPresent * g < wanted;) {
        const std::size_t length = bytes[at];
        if (length == 0 || at + 1 + length > bytes.size()) break;
        ++framesPresent;
        at += 1 + length;
    }
    Pcm pcm;
    pcm.sampleRate = std::max(rate, 0);
    pcm.channels = 1;
    pcm.samples.reserve(std::min(wanted, framesPresent * g));

    speex_bits_init(&d.bits);
    d.bitsReady = true;
    std::vector<spx_int16_t> frame(g);
    std::size_t offset = kHeader;
    while (offset < bytes.size() && pcm.samples.size() < wanted) {
        const std::size_t length = bytes[offset];
        // A frame must lie wholly inside the resource: at offset 15 with length 38, at least 54
        // bytes are needed.
        if (length == 0 || offset + 1 + length > bytes.size()) failSpx(fmt::format("truncated frame at {}", offset));
        speex_bits_read_from(&d.bits, reinterpret_cast<const char*>(bytes.data() + offset + 1),
                             static_cast<int>(length));
        speex_decode_int(d.state, &d.bits, frame.data());
        pcm.samples.insert(pcm.samples.end(), frame.begin(), frame.end());
        offset += 1 + length;
    }
    // Frames are decoded whole, so the surplus goes: 4 frames of 160 give 640 samples, cut to 500
    // if that many were wanted. Data that ends early at a frame boundary gives a shorter sound.
    if (pcm.samples.size() > wanted) pcm.samples.resize(wanted);
    return pcm;
}

} // namespace ts2::audio

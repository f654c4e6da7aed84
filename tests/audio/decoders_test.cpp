/*
 * Pins the format detection and the XA, MP3 and Speex decoders, by hand-built bytes where exact
 * samples or error texts matter and by encoding a tone and decoding it again where quality
 * matters. The header builders produce a valid header, and a test then damages a single field or
 * appends frame data, so each failure has one cause. Lossy results are judged by signal-to-noise
 * ratio or by power at chosen frequencies, never sample by sample.
 */
#include "audio/decoders.hpp"
#include "audio/encoders.hpp"

#include "alloc_probe.hpp"
#include "support/error_text.hpp"
#include "support/lame_encode.hpp"
#include "tone.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts2::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::errorOf;

// Writes the low 16 bits of v in little-endian order and drops the rest. The buffer must already
// reach at + 1, as nothing here grows it.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Builds the 24-byte header without sound data: size at 4, format tag at 8, channels at 10, rate
// at 12 and bits per sample at 22. decodedSize counts bytes of 16-bit output, so 4 means two mono
// samples. Bytes that are not set stay zero, which the decoder accepts.
Bytes xaHeader(std::uint32_t decodedSize, std::uint32_t channels = 1, std::uint32_t rate = 22050) {
    Bytes b(24, 0);
    b[0] = 'X';
    b[1] = 'A';
    put32(b, 4, decodedSize);
    put16(b, 8, 1);
    put16(b, 10, channels);
    put32(b, 12, rate);
    put16(b, 22, 16);
    return b;
}

// Signatures must be complete: "ID" or "SPX" alone is unsupported. The MP3 sync needs the top
// three bits of the second byte set, which 0xFB has and 0xDF (binary 11011111) lacks.
TEST(SampleFormats, ChosenByTheFirstBytes) {
    const std::vector<std::pair<Bytes, SampleFormat>> cases{
        {{}, SampleFormat::empty},
        {{0xFF, 0xFB}, SampleFormat::mp3},
        {{0xFF, 0xDF}, SampleFormat::unsupported},
        {{0x49, 0x44}, SampleFormat::unsupported},
        {{0x49, 0x44, 0x33}, SampleFormat::mp3},
        {{0x53, 0x50, 0x58}, SampleFormat::unsupported},
        {{0x53, 0x50, 0x58, 0x31}, SampleFormat::speex},
        {{'X', 'A'}, SampleFormat::xa},
        {{'X'}, SampleFormat::unsupported},
    };
    for (const auto& [bytes, format] : cases) EXPECT_EQ(sampleFormat(bytes), format) << bytes.size();
}

TEST(XaDecoder, RefusesBadHeadersWithTheirTexts) {
    struct Case {
        std::size_t at;
        int width;
        std::uint32_t value;
        std::string text;
    };
    // Most values sit just past a limit. 192001 is one above the highest rate, and 0xFFFFFFFF is
    // reported as -1 because the rate is shown signed. Size 7 is no whole number of 16-bit
    // samples; 67108866 is even, so it fails for exceeding 64 MiB (67108864) and not for being
    // odd.
    const std::vector<Case> cases{
        {0, 1, 'Y', "XA: missing XA signature"},
        {8, 2, 2, "XA: not PCM"},
        {10, 2, 0, "XA: unsupported channel count 0"},
        {10, 2, 3, "XA: unsupported channel count 3"},
        {22, 2, 8, "XA: unsupported sample size 8"},
        {12, 4, 0, "XA: unsupported sample rate 0"},
        {12, 4, 192001, "XA: unsupported sample rate 192001"},
        {12, 4, 0xFFFFFFFF, "XA: unsupported sample rate -1"},
        {4, 4, 7, "XA: bad decoded size 7"},
        {4, 4, 0x4000002, "XA: bad decoded size 67108866"},
    };
    for (const auto& c : cases) {
        // A decoded size of zero needs no blocks, so an undamaged header would decode without
        // error and the altered field alone causes the message.
        Bytes b = xaHeader(0);
        if (c.width == 1) b[c.at] = static_cast<std::uint8_t>(c.value);
        else if (c.width == 2) put16(b, c.at, c.value);
        else put32(b, c.at, c.value);
        EXPECT_EQ(errorOf([&] { decodeXa(b); }), c.text) << c.text;
    }
    EXPECT_EQ(errorOf([] { decodeXa(Bytes(23, 0)); }), "XA: resource is smaller than its header");
}

TEST(XaDecoder, EmptySoundKeepsRateAndChannels) {
    const Pcm pcm = decodeXa(xaHeader(0, 2, 44100));
    EXPECT_EQ(pcm.sampleRate, 44100);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_TRUE(pcm.samples.empty());
}

// The low four bits of the head byte are a right shift applied after the signed nibble is moved up
// by 12 bits. With shift 0, nibble 7 gives 7 x 4096 = 28672 and nibble 8, meaning -8, gives
// -32768. With shift 12 the two moves cancel, leaving 7 and -8. The head's upper four bits are
// zero, so the second sample does not build on the first.
TEST(XaDecoder, NibblesByShift) {
    struct Case {
        std::uint8_t head;
        std::uint8_t nibbles; // first sample high, second low
        std::int16_t first;
        std::int16_t second;
    };
    const std::vector<Case> cases{
        {0x00, 0x78, 28672, -32768},
        {0x0C, 0x78, 7, -8},
        {0x0C, 0xF0, -1, 0},
    };
    for (const auto& c : cases) {
        Bytes b = xaHeader(4);
        // A mono block is one head byte and 14 data bytes, 28 samples; the header's size of 4
        // bytes keeps only the first two.
        Bytes block(15, 0);
        block[0] = c.head;
        block[1] = c.nibbles;
        b.insert(b.end(), block.begin(), block.end());
        const Pcm pcm = decodeXa(b);
        ASSERT_EQ(pcm.samples.size(), 2u);
        EXPECT_EQ(pcm.samples[0], c.first);
        EXPECT_EQ(pcm.samples[1], c.second);
    }
}

TEST(XaDecoder, ShortLastBlockIsZeroPaddedAndSizeCutToFrames) {
    // Stereo, two blocks wanted, the second cut to 3 bytes: decoded from zero padding.
    Bytes b = xaHeader(2 * 2 * 56, 2);
    // A stereo block is twice the mono one: two head bytes, then data bytes alternating left and
    // right. It carries 28 frames, so the 56 frames asked for need two blocks, and output value 56
    // is the left sample of frame 28.
    Bytes block(30, 0);
    block[0] = 0x0C;
    block[1] = 0x0C;
    block[2] = 0x10; // left: 1, 0
    block[3] = 0x20; // right: 2, 0
    b.insert(b.end(), block.begin(), block.end());
    b.insert(b.end(), {0x0C, 0x0C, 0x30});
    Pcm pcm = decodeXa(b);
    ASSERT_EQ(pcm.samples.size(), 112u);
    EXPECT_EQ(pcm.samples[0], 1);
    EXPECT_EQ(pcm.samples[1], 2);
    EXPECT_EQ(pcm.samples[56], 3); // second block's first left sample
    EXPECT_EQ(pcm.samples[57], 0); // its right row byte was missing
    // A decoded size of 7 frames and one odd sample is cut to 7 whole frames.
    Bytes odd = xaHeader(2 * 15, 2);
    odd.insert(odd.end(), block.begin(), block.end());
    EXPECT_EQ(decodeXa(odd).samples.size(), 14u);
}

TEST(XaDecoder, OwnEncoderRoundTripsATone) {
    for (int channels : {1, 2}) {
        // 5512 frames are 196 blocks of 28 and 24 frames over, so the equal lengths below also
        // show that the padding of the last block is cut off.
        Pcm tone{22050, static_cast<std::uint16_t>(channels), test::sineTone(440.0, 22050, 22050 / 4, channels)};
        const Pcm back = decodeXa(encodeXa(tone));
        EXPECT_EQ(back.sampleRate, 22050);
        EXPECT_EQ(back.channels, channels);
        ASSERT_EQ(back.samples.size(), tone.samples.size());
        EXPECT_GT(test::snrDb(tone.samples, back.samples), 25.0);
    }
}

// 22050 frames are 19 MP3 frames of 1152 and 162 samples over. Equal lengths therefore require the
// encoder's delay and padding to be trimmed, and a shifted start would ruin the signal-to-noise
// ratio.
TEST(Mp3Decoder, LameToneDecodesToItsOwnLength) {
    for (int channels : {1, 2}) {
        const auto tone = test::sineTone(440.0, 44100, 44100 / 2, channels);
        const auto mp3 = test::encodeMp3(tone, channels, 44100);
        const Pcm pcm = decodeMp3(mp3);
        EXPECT_EQ(pcm.sampleRate, 44100);
        EXPECT_EQ(pcm.channels, channels);
        EXPECT_EQ(pcm.samples.size(), tone.size());
        EXPECT_GT(test::snrDb(tone, pcm.samples), 15.0);
    }
}

TEST(Mp3Decoder, JunkAndEmptyAreNotDecodable) {
    Bytes junk(4000);
    std::uint32_t state = 1;
    for (auto& b : junk) {
        // A fixed start value makes the same junk in every run. Unsigned arithmetic wraps by
        // definition, and the bytes come from the higher bits, since the lowest bits of such a
        // generator repeat quickly.
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    EXPECT_EQ(errorOf([&] { decodeMp3(junk); }), "MP3: not a decodable stream");
    EXPECT_EQ(errorOf([] { decodeMp3({}); }), "MP3: not a decodable stream");
    // These two bytes are enough for sampleFormat to answer mp3, but they hold no frame, so
    // decoding still has to fail.
    EXPECT_EQ(errorOf([] { decodeMp3(Bytes{0xFF, 0xFB}); }), "MP3: not a decodable stream");
}

TEST(Mp3Decoder, SingleFrameDecodes) {
    const auto mp3 = test::encodeMp3(test::sineTone(440.0, 44100, 4000), 1, 44100);
    // The info frame comes first; the next frame's length follows from its header (MPEG-1
    // layer III at 128 kbit/s and 44100 Hz: 144 x 128000 / 44100 bytes plus the padding bit).
    const auto frameLength = [&](std::size_t at) {
        // Integer division gives 417 bytes, and bit 1 of the third header byte, the padding bit,
        // makes it 418 when set.
        return std::size_t(144 * 128000 / 44100) + ((mp3[at + 2] >> 1) & 1);
    };
    const std::size_t second = frameLength(0);
    // Stops the test if the computed length does not land on the next frame's sync byte, before a
    // wrong slice is decoded.
    ASSERT_EQ(mp3[second], 0xFF);
    const Bytes one(mp3.begin() + static_cast<long>(second),
                    mp3.begin() + static_cast<long>(second + frameLength(second)));
    // Without the info frame there are no trim values, so the whole frame of 1152 samples comes
    // out.
    const Pcm pcm = decodeMp3(one);
    EXPECT_EQ(pcm.samples.size(), 1152u);
}

// Builds the 15-byte header: channels at 4, decoded size in bytes at 5, mode at 9 and frame size
// at 13. A frame size of 0 is accepted and leaves the size to the mode.
Bytes spxHeader(std::uint32_t decodedSize, std::uint32_t mode = 0, std::uint32_t frameSize = 0,
                std::uint8_t channels = 1) {
    Bytes b(15, 0);
    b[0] = 'S';
    b[1] = 'P';
    b[2] = 'X';
    b[3] = '1';
    b[4] = channels;
    put32(b, 5, decodedSize);
    put32(b, 9, mode);
    put16(b, 13, frameSize);
    return b;
}

// Each frame starts with a length byte. A length of 0, or 5 with only two bytes left, is reported
// at offset 15, where the first frame begins right after the header.
TEST(SpeexDecoder, RefusesBadInputWithTheirTexts) {
    Bytes noSig = spxHeader(0);
    noSig[0] = 'Q';
    Bytes zeroLength = spxHeader(100);
    zeroLength.push_back(0);
    Bytes pastEnd = spxHeader(100);
    pastEnd.insert(pastEnd.end(), {5, 1, 2});
    const std::vector<std::pair<Bytes, std::string>> cases{
        {Bytes(14, 0), "SPX: resource is smaller than its header"},
        {noSig, "SPX: missing SPX1 signature"},
        {spxHeader(0, 0, 0, 2), "SPX: 2 channels"},
        {spxHeader(0x4000001), "SPX: decoded size is too large"},
        {spxHeader(0, 3), "SPX: unknown Speex mode 3"},
        {spxHeader(0, 1, 160), "SPX: frame size 160 is not the mode's 320"},
        {zeroLength, "SPX: truncated frame at 15"},
        {pastEnd, "SPX: truncated frame at 15"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(errorOf([&] { decodeSpeex(bytes); }), text) << text;
}

TEST(SpeexDecoder, EveryModeRoundTripsAndCutsToTheDecodedSize) {
    for (int mode : {0, 1, 2}) {
        // The modes run at 8000, 16000 and 32000 Hz. A quarter second is 12.5 frames in each, so
        // the last frame is only partly sound and has to be cut.
        const int rate = 8000 << mode;
        Pcm tone{rate, 1, test::sineTone(440.0, rate, static_cast<std::size_t>(rate / 4))};
        auto bytes = encodeSpeex(tone, mode, 8);
        const Pcm back = decodeSpeex(bytes);
        EXPECT_EQ(back.sampleRate, rate);
        EXPECT_EQ(back.samples.size(), tone.samples.size());
        // Speex does not keep the waveform, so the test asks for the tone's frequency to stand out
        // against 1000 Hz instead of comparing samples.
        EXPECT_GT(test::goertzelPower(back.samples, 1, 0, 440.0, rate),
                  50.0 * test::goertzelPower(back.samples, 1, 0, 1000.0, rate));
        // A smaller decoded size stops after the frame that reaches it and cuts there.
        put32(bytes, 5, 2 * 100);
        EXPECT_EQ(decodeSpeex(bytes).samples.size(), 100u);
    }
}

TEST(SpeexDecoder, ReservesOnlyForTheFramesPresent) {
    const int rate = 8000;
    Pcm tone{rate, 1, test::sineTone(440.0, rate, 160)};
    auto bytes = encodeSpeex(tone, 0, 8);
    put32(bytes, 5, 0x4000000); // claims 64 MiB of PCM for one frame
    // Reset after encoding, so that the encoder's own allocations do not count. The decoded frame
    // needs 320 bytes, far below the 1 MiB bound, while trusting the header would ask for 64 MiB
    // in one piece.
    test::AllocProbe::reset();
    const Pcm pcm = decodeSpeex(bytes);
    EXPECT_EQ(pcm.samples.size(), 160u);
    if (test::kAllocProbeActive) {
        EXPECT_LT(test::AllocProbe::largest.load(), 1u << 20);
    }
}

} // namespace
} // namespace ts2::audio

#pragma once
// MP3 streams for tests and sample installs, written by LAME with its info frame (which carries
// the encoder's delay and padding, so a gapless decoder gives back exactly the input's length).
#include <lame/lame.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ts2::test {

// Interleaved 16-bit PCM of one or two channels to an MP3 stream at the given bit rate.
inline std::vector<std::uint8_t> encodeMp3(const std::vector<std::int16_t>& samples, int channels, int rate,
                                           int kbps = 128) {
    lame_global_flags* gf = lame_init();
    if (gf == nullptr) throw std::runtime_error("LAME could not be started");
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, channels);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME refused the parameters");
    }
    const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    std::vector<short> left(static_cast<std::size_t>(frames));
    std::vector<short> right(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[i] = samples[static_cast<std::size_t>(i * channels)];
        right[i] = samples[static_cast<std::size_t>(i * channels + channels - 1)];
    }
    int n = lame_encode_buffer(gf, left.data(), right.data(), frames, out.data(), static_cast<int>(out.size()));
    if (n < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME could not encode");
    }
    const int m = lame_encode_flush(gf, out.data() + n, static_cast<int>(out.size()) - n);
    if (m < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME could not flush");
    }
    out.resize(static_cast<std::size_t>(n + m));
    // The first frame was written as a placeholder; the finished info frame replaces it.
    std::vector<std::uint8_t> tag(4096);
    const std::size_t tagSize = lame_get_lametag_frame(gf, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size())
        std::copy(tag.begin(), tag.begin() + static_cast<long>(tagSize), out.begin());
    lame_close(gf);
    return out;
}

} // namespace ts2::test

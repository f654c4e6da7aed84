/*
 * Makes sine tones and measures level, noise and the power at one frequency. The functions share
 * no state and work on interleaved 16-bit samples, where a channel's sample stands at frame *
 * channels + channel.
 */
#pragma once
// Sine tones and their measures for the sound tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::test {

// Puts the same value into all channels of a frame. At 1000 Hz and a rate of 4000 the frames are
// 0, 12000, 0, -12000.
inline std::vector<std::int16_t> sineTone(double hz, int rate, std::size_t frames, int channels = 1,
                                          double amplitude = 12000.0) {
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The amplitude must stay within the 16-bit range, as nothing clamps it.
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate)));
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

// RMS of one channel of interleaved samples, frames [from, to).
inline double rms(std::span<const std::int16_t> s, int channels, int channel, std::size_t from, std::size_t to) {
    double sum = 0.0;
    std::size_t n = 0;
    // Also stops at the end of the samples, and the mean is taken over the frames really read.
    for (std::size_t i = from; i < to && i * channels + channel < s.size(); ++i, ++n) {
        const double v = s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

// Signal-to-noise ratio of a decoded copy against its source, in dB.
inline double snrDb(std::span<const std::int16_t> source, std::span<const std::int16_t> copy, std::size_t from = 0) {
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = from; i < source.size() && i < copy.size(); ++i) {
        signal += double(source[i]) * source[i];
        noise += (double(source[i]) - copy[i]) * (double(source[i]) - copy[i]);
    }
    // The floor of 1 keeps an exact copy from dividing by zero.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// The strongest frequency near the guesses, by Goertzel power.
inline double goertzelPower(std::span<const std::int16_t> s, int channels, int channel, double hz, int rate) {
    const double w = 2.0 * M_PI * hz / rate;
    const double k = 2.0 * std::cos(w);
    double a = 0.0;
    double b = 0.0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < s.size(); i += static_cast<std::size_t>(channels)) {
        // Goertzel's recurrence: a and b hold the last two states.
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    // This is the squared magnitude without scaling for length, so compare results from spans of
    // equal length.
    return a * a + b * b - k * a * b;
}

} // namespace ts2::test

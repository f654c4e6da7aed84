#pragma once
// Writers of the game's XA and Speex sound resources, for making sounds the decoders read back
// (sample installs, tests). They refuse what the game would not store.
#include "audio/decoders.hpp"

#include <cstdint>
#include <vector>

namespace ts2::audio {

// An XA resource of the PCM (1 or 2 channels, rate 1..192000); each 28-frame block per channel
// gets the coefficient pair and shift that decode closest to the input. Throws
// std::runtime_error "XA: ..." for what the decoder would refuse.
std::vector<std::uint8_t> encodeXa(const Pcm& pcm);
// An SPX1 resource of mono PCM at the mode's rate (0 narrowband 8000 Hz, 1 wideband 16000 Hz,
// 2 ultra-wideband 32000 Hz), at the given quality 0..10. Throws std::runtime_error "SPX: ...".
std::vector<std::uint8_t> encodeSpeex(const Pcm& pcm, int mode, int quality);

} // namespace ts2::audio

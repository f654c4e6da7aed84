#pragma once
// Names the scene layer caches by are lowered byte by byte (only A..Z change).

#include "platform/lowercase.hpp"

namespace ts2::scene {
using ts2::lowercase;
} // namespace ts2::scene

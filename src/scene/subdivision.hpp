#pragma once
// One level of Loop-style subdivision of a mesh part, for the smoothed bodies of Sims, and the
// process-wide switch that turns it on.

#include "scene/scene.hpp"

namespace ts2::scene {

// Every triangle becomes four; the part is left as it was when it is not a usable triangle list.
void subdivideMeshPart(MeshPart& part);

// Set once at start-up from "--smooth-sims"; read from any thread.
void setSmoothSims(bool on);
bool smoothSims();

} // namespace ts2::scene

#pragma once
// The sample install's settings files: the player's options in the save folder, and the
// install's graphics rules, lighting settings and TV stations.

#include "sample_install.hpp"

namespace sample {

// Writes Config/userProps.xml (CRLF endings) in the save folder, and TSData/Res/Config/Graphics
// Rules.sgr, TSData/Res/Lights/Lighting.txt and TSData/Res/UserData/Config/Broadcast.ini in the
// base game's folder, with a second Lighting.txt in the University pack's folder.
void writeSettingsFiles(const SampleInstall& s);

} // namespace sample

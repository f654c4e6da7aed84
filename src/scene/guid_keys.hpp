#pragma once
// GUID texts of the Sims' looks compared by their digits: hair tones, makeup and parts are named
// by texts such as "00000003-0000-0000-0000-000000000000", written with or without braces,
// dashes or capitals. The outfit catalog keeps the key form (guidKey); the look edits know the
// five standard hair tones (isHairToneGuid).

#include "scene/made_looks.hpp"
#include "scene/outfit_catalog.hpp"

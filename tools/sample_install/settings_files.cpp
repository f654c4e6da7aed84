// The settings files a player's install and save folder hold, small but in the games' own line
// languages: the options file as the game writes it (CRLF, with elements this program doesn't
// know), graphics rules with variables and option blocks, lighting settings with macros,
// conditions and an include, and a Broadcast.ini with a games station.

#include "settings_files.hpp"

#include <string>
#include <string_view>

namespace sample {

namespace {

namespace fs = std::filesystem;

std::string withCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

constexpr std::string_view kUserProps = R"text(<?xml version="1.0" encoding="UTF-8"?>
<cGZPropertySetString>
  <AnyBoolean key="showTips" type="0xcba908e1">true</AnyBoolean>
  <AnyUint32 key="optionShadows" type="0xeb61e4f7">3</AnyUint32>
  <AnyUint32 key="optionLightingQuality" type="0xeb61e4f7">2</AnyUint32>
  <AnyUint32 key="rotateCameraSims1Mode" type="0xeb61e4f7">0</AnyUint32>
  <AnyString key="lastVersion" type="0x0b8bea18">1.17.0.66</AnyString>
  <AnyFloat32 key="soundVolume" type="0xabc78708">0.75</AnyFloat32>
</cGZPropertySetString>
)text";

constexpr std::string_view kGraphicsRules = R"text(# Graphics rules of the sample install
seti Off    0
seti Low    1
seti Medium 2
seti High   3

option Shadows
   setting $Low
      boolProp  simShadows        false
      boolProp  objectShadows     false
      boolProp  guob              false
      boolProp  heightMapShadows  false
   setting $Medium
      boolProp  simShadows        true
      boolProp  objectShadows     false
      boolProp  guob              true
   setting $High
      boolProp  simShadows        true
      boolProp  objectShadows     true
      uintProp  shadowTextureSize 512
end

option LightingQuality   # lights, light maps
   setting $Low
      boolProp  lightingEnabled   false
      boolProp  specHighlights    false
      boolProp  floorAndWallNormalMapping false
   setting $Medium
      boolProp  lightingEnabled   true
      floatProp bounceLight       0.5
   setting $High
      boolProp  lightingEnabled   true
      floatProp bounceLight       1.0
end

option EffectsQuality
   setting $Low
      uintProp  effectPriorityLevel 1
      uintProp  maxParticlesTarget  1000
      boolProp  enableOceanReflection false
   setting $Medium
      uintProp  effectPriorityLevel 2
      uintProp  maxParticlesTarget  5000
   setting $High
      uintProp  effectPriorityLevel 3
      uintProp  maxParticlesTarget  10000
end

option ObjectDetail
   setting $Medium
      uintProp  objectDetail 1
   setting $High
      uintProp  objectDetail 2
end

option ObjectHiding
   setting $Off
      boolProp  objectHiding false
   setting $Low
      boolProp  objectHiding true
end

option SnowOnGround
   setting $Off
      boolProp  snowOnGround false
   setting $Low
      boolProp  snowOnGround true
end

option MaterialDetail
   setting $Low
      boolProp  bumpMapping false
   setting $Medium
      boolProp  bumpMapping true
   setting $High
      boolProp  bumpMapping true
end

option Reflection
   setting $Off
      boolProp  reflectionWithExtraViewer false
   setting $Low
      boolProp  reflectionWithExtraViewer true
end

option OpaqueUI
   setting $Off
      boolProp  opaqueUI false
   setting $Low
      boolProp  opaqueUI true
end

option LotSkirtSizeIncrease   # the view distance around a lot
   setting $Off
      uintProp  lotSkirtSizeIncrease 4
   setting $Low
      uintProp  lotSkirtSizeIncrease 8
   setting $Medium
      uintProp  lotSkirtSizeIncrease 16
   setting $High
      uintProp  lotSkirtSizeIncrease 32
end

option EnableLotImpostersInLot
   setting $Off
      boolProp  enableLotImpostersInLot false
   setting $Low
      boolProp  enableLotImpostersInLot true
end
)text";

constexpr std::string_view kBaseLighting = R"text(# Lighting settings of the sample install
set  sunIntensity 1.2
setf portalScale  0.8
seti lightMapDay  0x12

define timeOfDay (t)
   lightingState &{t}
      portalSaturation $portalScale
      projectiveShadowStrength 0.6
      environment (1, 1, 1) 0.9
   end
enddef

create timeOfDay (morning)
create timeOfDay (evening)

lightingState day
   light Sun (0.3, 0.4, -1) (1, 0.95, 0.9) $sunIntensity
   light Fill "(0, 0, 1)" (0.2, 0.2, 0.3) 0.4
   skylight (0.2, 0.3, 0.5) 2
   lightMap $lightMapDay -strength 0.8 -tint (1, 1, 0.9)
   modifiers wall 0.5 0.5
   unlitRoomColor (0.1, 0.1, 0.15) -threshold 0.2
   diffParam spread 1.5
   diffParam tint (0.9, 0.9, 1)
   transitionTimes 6 18
   light sun (0.3, 0.4, 1) (1, 0.95, 0.9) $sunIntensity
   light sky (0, 0, 1) (0.45, 0.55, 0.75) 0.5
   light fill1 (-0.5, -0.3, 0.6) (0.3, 0.3, 0.35) 0.3
   light simFill1 (0.5, -0.5, 0.5) (0.3, 0.3, 0.3) 0.3
   light simFill2 (-0.5, 0.5, 0.5) (0.2, 0.2, 0.25) 0.2
   modifiers insideObjects 1 1 1 1
   modifiers outsideObjects 0.8 0.8 1 1
   modifiers insidePortals 1 1.2 1 1
   modifiers outsidePortals 0.5 0.6 1 1
   modifiers insidePortalSpills 0.6 0.8 1 1
   modifiers outsidePortalSpills 0.3 0.4 1 1
   diffParam insideFloorAmbient 0.12
   diffParam insideWallAmbient 0.12
   diffParam insideAmbientColor (0.95, 0.95, 1)
   diffParam floorThreshold 0.35
   diffParam wallThreshold 0.35
end

lightingState night : day
   skylight (0.05, 0.05, 0.1)
   lightMap 0
   light sun (0.3, 0.4, 1) (0.3, 0.3, 0.5) 0.05
   light sky (0, 0, 1) (0.05, 0.05, 0.12) 0.3
   diffParam insideFloorAmbient 0.04
   diffParam insideWallAmbient 0.04
end

# The game's own states for lots drawn without window light and for the neighborhood's far lots.
lightingState dayNoPortals : day
   modifiers insidePortals 0 0 1 1
   modifiers outsidePortals 0 0 1 1
   modifiers insidePortalSpills 0 0 1 1
   modifiers outsidePortalSpills 0 0 1 1
end

lightingState neighbourhoodImposter : day
   portalSaturation 1
end

# The neighborhood by day and at night: their light maps and tints.
lightingState neighbourhood : day
   lightMap 0x20 -tint (1, 1, 1)
   environment (1, 1, 1) 1
end

lightingState neighborhoodnight : night
   lightMap 0x21 -tint (0.45, 0.45, 0.6)
   environment (0.5, 0.5, 0.7) 1
end

set outsideFloorAmbient 0.3
set outsideWallAmbient 0.3
set outsideDiffusionAmbientColor (1, 1, 0.95)
set insideDiffusionAmbientColor (1, 0.95, 0.9)
set floorDiffusionThreshold 0.4
set wallDiffusionThreshold 0.4
set wallPropagationSteps 50
set brightWallFloorContribution 1
set darkWallFloorContribution 0.5
set outdoorStrength 1
set doorOrArchDirectMultiplier 0.5
set portalSuppressionRadius 4
set portalSuppressionAmount 0.2
set portalCornerSuppressionAmount 0.2
set roomSaturation 0.5
set roomCeilingStrength 1
set roomPortalStrength 0.75
set terrainStrength 1
set incidenceMapScale 20
set incidenceMapHeightClamp 1
set spillPlaneOffset 0.3
set roomSideSlope 0.7
set object:roomLightingType 4
set sim:roomLightingType 5
set wall:roomLightingType 2
set wall:roomSideSlope 0.9

lightAttribOverride samplefloorlamp_light diffusionSourceIntensity 1.2
lightAttribOverride samplefloorlamp_light diffusionSourceMin (-2.5, -2.5)
lightAttribOverride samplefloorlamp_light diffusionSourceMax (2.5, 2.5)
lightAttribOverride samplefloorlamp_light diffusionSourceColor (1, 0.9, 0.75)
lightAttribOverride samplefloorlamp_light diffusionSourceFalloff 1
lightAttribOverride samplefloorlamp_light diffusionSourceWallIntensityScale 1
lightAttribOverride samplefloorlamp_light diffusionSourceFloorIntensityScale 1
lightAttribOverride samplefloorlamp_light coneAngle 60
lightAttribOverride samplefloorlamp_light conePenumbra 20
lightAttribOverride samplewindow_light diffusionSourceIntensity 0.8
lightAttribOverride samplewindow_light diffusionSourceMin (-1, 0)
lightAttribOverride samplewindow_light diffusionSourceMax (1, 2)
# The picture stages: the portrait's rim light dimmed, the family picture's key light warmed.
lightAttribOverride casthumb_rim intensity 0.6
lightAttribOverride casNeighborhood_key color (1, 0.95, 0.85)

if $nightLightsOff
   lightAttribOverride LampLight intensity 0
else
   lightAttribOverride LampLight intensity 1.5
   lightAttribOverride LampLight color (1, 0.9, 0.7)
   lightAttribOverride LampLight diffusionSourceIsDirectional true
endif

include "lighting_extra.txt"
)text";

constexpr std::string_view kExtraLighting = R"text(# Tuning variables the lot lighting reads
set roomBounce 0.35
set windowStrength 1.1
)text";

constexpr std::string_view kPackLighting =
    R"text(# The University pack's additions: a campus state built from the base game's macro
create timeOfDay (campus)
lightingState day
   portalSaturation 0.9
end
)text";

constexpr std::string_view kBroadcast = R"text(; TV stations of the sample install
[Broadcasts]
Station1 = Sports
Station2 = Action
Station3 = Arcade

[Sports]
Folder = Movies\Sports\
CommercialFolder = Movies\Commercials
DontRestart = 1

[Action]
Folder = Movies\Action

[Arcade]
IsGames = 1
Folder = Movies\Games
File = Pong.movie
)text";

} // namespace

void writeSettingsFiles(const SampleInstall& s) {
    writeText(s.saveFolder / "Config" / "userProps.xml", withCrLf(kUserProps));
    const fs::path res = s.install / "TSData" / "Res";
    writeText(res / "Config" / "Graphics Rules.sgr", kGraphicsRules);
    writeText(res / "Lights" / "Lighting.txt", kBaseLighting);
    writeText(res / "Lights" / "lighting_extra.txt", kExtraLighting);
    writeText(res / "UserData" / "Config" / "Broadcast.ini", withCrLf(kBroadcast));
    const fs::path university = s.install.parent_path() / "The Sims 2 UNIVERSITY" / "tsdata" / "Res";
    writeText(university / "Lights" / "Lighting.txt", kPackLighting);
}

} // namespace sample

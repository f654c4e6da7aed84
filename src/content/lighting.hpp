#pragma once
// The game's lighting settings: every product's "Lighting.txt" (a small line language with
// comments, variables, conditions, includes and macros) read into one record of named lighting
// states, per-light attribute overrides and tuning variables; and the light-map pictures that
// states name, from the products' "lighting.package".

#include "content/install_products.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::content {

struct Lighting {
    struct Vector {
        float x = 0, y = 0, z = 0;
        bool operator==(const Vector&) const = default;
    };
    struct Light {
        Vector direction; // not normalized here
        Vector color;
        float value = 0;
    };
    struct UnlitRoomColor {
        Vector color;
        float threshold = 0;
    };
    struct State {
        std::map<std::string, Light> lights;
        std::optional<Vector> skylight;
        float portalSaturation = 1;
        float projectiveShadowStrength = 1;
        Vector environment{1, 1, 1};
        std::optional<std::uint32_t> lightMap; // picture instance
        float lightMapStrength = 1;
        Vector lightMapTint{1, 1, 1};
        std::map<std::string, std::array<float, 4>> modifiers;
        std::map<std::string, std::vector<float>> diffParams; // one or three numbers
        std::optional<UnlitRoomColor> unlitRoomColor;
        std::optional<std::pair<float, float>> transitionTimes;
    };
    struct AttribOverride {
        std::optional<float> intensity;
        std::optional<float> falloffRate;
        std::optional<float> relSpecIntensity;
        std::optional<float> range;
        std::optional<float> coneAngle;
        std::optional<float> conePenumbra;
        std::optional<Vector> color;
        std::optional<std::array<float, 2>> diffusionSourceMin;
        std::optional<std::array<float, 2>> diffusionSourceMax;
        std::optional<float> diffusionSourceIntensity;
        std::optional<float> diffusionSourceFalloff;
        std::optional<float> diffusionSourceDirectionalFalloff;
        std::optional<float> diffusionSourceWallIntensityScale;
        std::optional<float> diffusionSourceFloorIntensityScale;
        std::optional<float> diffusionSourceInterFloorFalloff;
        std::optional<Vector> diffusionSourceColor;
        std::optional<bool> diffusionSourceIsDirectional;
    };

    std::map<std::string, std::string> variables;
    std::map<std::string, State> states;
    std::map<std::string, AttribOverride> overrides; // by lower-case light name

    // The state of that exact name, else the first in name order whose name matches in any
    // letter case, or null; the found state's own name goes to foundName when one is given.
    const State* stateOf(std::string_view name, std::string* foundName = nullptr) const;
    // The override of the light name lower-cased, or null.
    const AttribOverride* attribOverride(std::string_view lightName) const;
};

inline constexpr std::uint64_t kLightingLineLimit = 1048576;
inline constexpr std::uint64_t kLightingCharLimit = 67108864;
inline constexpr std::size_t kMacroLineLimit = 65536;
inline constexpr std::size_t kMacroBodyLimit = 4096;
inline constexpr int kLightingDepthLimit = 16;
inline constexpr std::uint32_t kLightMapType = 0x856DDBAC;

// Reads every product's Res/Lights/Lighting.txt, oldest product first, into one record. Throws
// std::filesystem::filesystem_error ("status") when a settings file can't be examined for a
// reason other than its absence.
Lighting loadLighting(const std::vector<InstallProduct>& products);
// The light map of that instance from the newest product's lighting.package that holds a
// decodable one; none otherwise. Throws like loadLighting, and when a package can't be opened.
std::optional<tga::Pixels> readLightingPackage(const std::vector<InstallProduct>& products, std::uint32_t instance);
// The variable as a float (0 when it is no finite number); the fallback when it is not set.
float settingFloat(const Lighting& lighting, std::string_view name, float fallback);

// One reading run: the record being filled and the state the settings files share with each
// other and with the files they include.
class LightingReader {
public:
    Lighting lighting;

    // Reads the lines of one file; stops once the run has read too much.
    void readLightingLines(std::istream& in, const std::filesystem::path& file, int depth);
    void readLightingLine(std::string_view line, const std::filesystem::path& file, int depth);
    void includeLightingFile(const std::filesystem::path& path, int depth);
    void expandMacro(std::string_view name, std::string_view argument, const std::filesystem::path& file, int depth);
    // Reads a top-level settings file unless it is being read already.
    void readSettingsFile(const std::filesystem::path& path);

    std::uint64_t linesRead() const { return lines_; }
    std::uint64_t charsRead() const { return chars_; }

private:
    struct Macro {
        std::string parameter;
        std::vector<std::string> lines;
    };
    struct Recording {
        std::string name;
        Macro macro;
    };
    struct Condition {
        bool active = false;
        bool taken = false;
    };

    bool overLimits() const { return lines_ >= kLightingLineLimit || chars_ >= kLightingCharLimit; }
    bool anyInactive() const;
    bool testCondition(std::string_view token) const;
    void runStatement(const std::vector<std::string>& tokens, const std::filesystem::path& file, int depth);
    void readFileGuarded(const std::filesystem::path& path, int depth);

    std::set<std::filesystem::path> reading_;
    std::map<std::string, Macro> macros_;
    std::optional<Recording> recording_;
    Lighting::State* current_ = nullptr;
    std::vector<Condition> conditions_;
    std::uint64_t lines_ = 0;
    std::uint64_t chars_ = 0;
};

// Tokens of a line: blank-separated; "(...)" is one token with its brackets; "..." is one token
// without its quotes.
std::vector<std::string> splitLightingTokens(std::string_view line);
// "$name" -> the variable's text (empty when unset); anything else unchanged.
std::string resolveLightingValue(const Lighting& lighting, std::string_view text);
// The C library's reading of a float; 0 for no number or a value that isn't finite.
float parseLightingFloat(std::string_view text);
// Three floats, with '(', ')' and ',' counted as blanks; missing parts are 0.
Lighting::Vector parseLightingVector(std::string_view text);
// "true" in any case, or a finite number that is not 0.
bool isLightingTrue(std::string_view text);
// The text without one pair of outer brackets.
std::string_view stripParens(std::string_view text);
// Replaces every occurrence of the needle, left to right, without rescanning what was put in;
// false (text unchanged) when the result would be longer than the limit.
bool replaceAllWithin(std::string& text, std::string_view needle, std::string_view replacement, std::size_t limit);
// The nearest folder above the file named TSData (any case); the path's root when none is.
std::filesystem::path tsDataFolder(const std::filesystem::path& file);
void setAttribute(Lighting::AttribOverride& target, std::string_view key, std::string_view value);

} // namespace ts2::content

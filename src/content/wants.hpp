#pragma once
// The wants and fears a Sim can have: the want definitions (one property set per want), the want
// tuning text (aspiration meter levels, want categories with their icons, the influence curve)
// and the want trees, each found in a "wants" folder of the install. Read once per lot and then
// shared read-only.

#include "formats/want_trees.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::content {

// The kind of a want's argument (also the argument types of saved wants).
enum class WantSubject : std::uint8_t { None = 0, Sim = 1, Guid = 2, Category = 3, Skill = 4, Career = 5, Badge = 6 };

enum class WantOperator : std::uint8_t {
    None = 0,
    Equals = 1,
    Less_Then = 2,
    Greater_Then = 3,
    Less_Then_Or_Equals = 4,
    Greater_Then_Or_Equals = 5,
};

enum class WantLevel : std::uint8_t { Transitory = 0, Memorable = 1, Power = 2 };

inline constexpr std::uint32_t kWantDefinitionType = 0xED7D7B4D;
inline constexpr std::uint32_t kWantTreeType = 0x6D814AFE;
inline constexpr std::uint32_t kWantTuningGroup = 0xCDA53B6F;
inline constexpr std::uint32_t kWantTuningInstance = 0x2D7EE26B;

// Threshold values are kept within ten times the 16-bit range.
inline constexpr std::int32_t kMinWantThreshold = -327680;
inline constexpr std::int32_t kMaxWantThreshold = 327670;
// An influence curve has at most this many points.
inline constexpr std::size_t kMaxInfluencePoints = 64;

struct WantDefinition {
    std::uint32_t id = 0;
    std::string nodeText;
    WantSubject objectType = WantSubject::None;
    WantOperator integerOperator = WantOperator::None;
    std::int32_t score = 0;
    std::string simArrayTree;
    std::int32_t influence = 0;
    std::int32_t integerMultiplier = 1;
    WantLevel level = WantLevel::Transitory;
    std::uint32_t primaryIcon = 0;
    std::uint32_t secondaryIcon = 0;
    std::uint32_t stringSet = 0;
    bool isFear = false;
    std::string checkTree;
    std::string feedbackTree;
    std::uint32_t gameVersionFlags = 1;
    bool eventRequiresSim = false;
    bool eventRequiresObject = false;
};

struct InfluencePoint {
    float x = 0;
    float y = 0;
    bool operator==(const InfluencePoint&) const = default;
};
using InfluenceCurve = std::vector<InfluencePoint>;

// Thresholds of one age group: rock bottom, severe failure, neutral, bronze, silver, gold, perfect.
using WantLevelRow = std::array<std::int32_t, 7>;

class WantDefinitions {
public:
    WantDefinitions() = default;
    // Reads every want definition of the package; a resource that can't be taken in whole is
    // left out with a line in `errors`. Throws when the package itself can't be opened.
    explicit WantDefinitions(const std::filesystem::path& path);

    std::map<std::uint32_t, WantDefinition> definitions;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> categories; // id -> (primary, secondary icon)
    std::optional<InfluenceCurve> influenceCurve;
    std::map<std::int32_t, WantLevelRow> levels; // by age group code
    std::vector<std::string> errors;
};

// Turns one want definition's property map into a want; throws std::runtime_error for a bad or
// missing "id" or a number out of range. Sets `unknownKind` when the subject or operator is not
// one of their names.
WantDefinition wantDefinitionOf(const std::map<std::string, std::string>& properties, bool& unknownKind);

// The largest non-empty file named so (in any case) in a folder named "wants" below the install.
std::optional<std::filesystem::path> findWantsFile(const std::filesystem::path& installFolder,
                                                   std::string_view fileName);
std::optional<std::filesystem::path> wantsPath(const std::filesystem::path& installFolder);
std::optional<std::filesystem::path> wantTuningPath(const std::filesystem::path& installFolder);
std::optional<std::filesystem::path> wantTreesPath(const std::filesystem::path& installFolder);

// The tuning text of the tuning package; empty when it is missing or can't be read.
std::string readWantTuningFile(const std::filesystem::path& path);
std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> readWantCategories(std::string_view text);
std::map<std::int32_t, WantLevelRow> readWantLevels(std::string_view text);
// The points (a; b) as written; nothing unless every point is well formed.
std::optional<InfluenceCurve> readInfluenceTuning(std::string_view text);
// The want trees of the package that have nodes; empty when anything can't be read.
std::vector<want_trees::TreeFile> readWantTrees(const std::filesystem::path& path);

// The influence shown as a percentage 0..100, from the curve when there is one.
int influencePercent(const InfluenceCurve* curve, std::int16_t influence);

// The value of name="..." inside one tag of the tuning text.
std::optional<std::string_view> attributeText(std::string_view tag, std::string_view name);
// That value read as an unsigned number, when it is at most 16 characters long.
std::optional<std::uint32_t> attributeNumber(std::string_view tag, std::string_view name);

// What a lot gets of the install's wants; both null when the install has no wants package.
struct LoadedWants {
    std::shared_ptr<const WantDefinitions> definitions;
    std::shared_ptr<const std::vector<want_trees::TreeFile>> trees;
};
// The definitions with the tuning (its curve stored with the axes swapped) and the trees.
LoadedWants loadWants(const std::filesystem::path& installFolder);

} // namespace ts2::content

/*
 * Parses the terrain ini text into a TerrainTunables and evaluates a paint's fade curve. The
 * reader goes line by line, remembers the current section and uses it to decide whether a key
 * names a paint, a terrain type, a paint map row or a single setting. It starts from the struct's
 * defaults, so whatever the text leaves out keeps them. Numbers are forced into range as they are
 * read, by saturating, clamping or keeping the low byte.
 */
#include "content/terrain_tunables.hpp"

#include "content/leading_number.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::content {
namespace {

constexpr std::string_view kPaintMapPrefix = "PaintMapTable_";

// An integer with automatic base, saturated to 32 bits as the game's long is.
int intOf(std::string_view text) {
    const LeadingInteger n = leadingInteger(text, 0);
    if (!n.hasDigits) return 0;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (n.negative) {
        // The negative side reaches one further, to 2147483648. Negating in 64 bits lets that
        // magnitude through without overflow.
        if (n.tooLarge || n.magnitude > maxPositive + 1) return std::numeric_limits<std::int32_t>::min();
        return static_cast<int>(-static_cast<std::int64_t>(n.magnitude));
    }
    if (n.tooLarge || n.magnitude > maxPositive) return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(n.magnitude);
}

// Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
std::uint8_t byteOf(std::string_view text) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(intOf(text)) & 0xFFu);
}

// Needs at least four values, which the caller checks. The rest are x, y pairs, and a last x
// without its y is dropped: seven values give one curve point.
PaintInfo paintOf(const std::vector<std::string>& values) {
    PaintInfo paint;
    paint.strength = leadingFloat(values[0]);
    paint.texture = values[1];
    paint.variants = std::clamp(intOf(values[2]), 1, 100);
    paint.extraText = values[3];
    for (std::size_t i = 4; i + 1 < values.size(); i += 2) {
        paint.curve.push_back({leadingFloat(values[i]), leadingFloat(values[i + 1])});
    }
    return paint;
}

void setTunable(TerrainTunables& t, std::string_view key, const std::string& value) {
    if (key == "MaxBeachAltitude") {
        t.maxBeachAltitude = leadingFloat(value);
    } else if (key == "MaxBeachWidthInCells") {
        t.maxBeachWidthInCells = std::clamp(intOf(value), 0, 253);
    } else if (key == "HeightRangeForTemperatureDistribution") {
        const float v = leadingFloat(value);
        // Zero, negative and non-finite values leave the earlier setting in place.
        if (std::isfinite(v) && v > 0.0f) t.heightRangeForTemperatureDistribution = v;
    } else if (key == "CliffAngleMin") {
        t.cliffAngleMin = leadingFloat(value);
    } else if (key == "CliffAngleMax") {
        t.cliffAngleMax = leadingFloat(value);
    } else if (key == "WaterDepthThresholdForPaint") {
        t.waterDepthThresholdForPaint = leadingFloat(value);
    } else if (key == "MaxRoadProximityValue") {
        t.maxRoadProximityValue = std::clamp(intOf(value), 1, 255);
    }
}

} // namespace

std::string trimSpaces(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isCSpace(text[first])) ++first;
    while (last > first && isCSpace(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

// "1, 2,,3," gives "1", "2", "" and "3". Empty text gives no values at all, so callers check the
// count before indexing.
std::vector<std::string> splitValueList(std::string_view text) {
    std::vector<std::string> values;
    while (!text.empty()) {
        const auto comma = text.find(',');
        values.push_back(trimSpaces(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return values;
}

TerrainTunables readTerrainTunables(std::string_view text) {
    TerrainTunables t;
    std::string section;
    while (true) {
        const auto lineEnd = text.find('\n');
        std::string_view raw = text.substr(0, lineEnd);
        // The first ';' ends the line's content wherever it stands, even inside a value.
        raw = raw.substr(0, raw.find(';'));
        const std::string line = trimSpaces(raw);
        if (!line.empty()) {
            if (line.front() == '[') {
                const auto close = line.find(']', 1);
                // Without a closing bracket the rest of the line is the name. For "[PaintInfos]"
                // close is 11, so 10 characters are taken from position 1.
                section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            } else if (const auto eq = line.find('='); eq != std::string::npos) {
                const std::string key = trimSpaces(std::string_view(line).substr(0, eq));
                const std::vector<std::string> values = splitValueList(std::string_view(line).substr(eq + 1));
                if (section == "PaintInfos") {
                    // A later line with the same id replaces the whole paint, curve included.
                    if (values.size() >= 4) t.paints[byteOf(key)] = paintOf(values);
                } else if (section == "TerrainTypeInfos") {
                    if (values.size() >= 2) {
                        // Indexing creates the type on first mention, so this section and the
                        // type's paint map may come in either order and fill the same entry.
                        TerrainTypeInfo& type = t.terrainTypes[key];
                        type.cliffPaint = byteOf(values[0]);
                        type.beachPaint = byteOf(values[1]);
                    }
                } else if (section.starts_with(kPaintMapPrefix)) {
                    TerrainTypeInfo& type = t.terrainTypes[section.substr(kPaintMapPrefix.size())];
                    const int row = intOf(key);
                    if (row >= 0 && row < 32) {
                        auto& cells = type.paintMap[static_cast<std::size_t>(row)];
                        // A short row leaves its remaining cells as they were, and values past the
                        // sixteenth are ignored.
                        for (std::size_t i = 0; i < values.size() && i < cells.size(); ++i)
                            cells[i] = byteOf(values[i]);
                    }
                } else if (section == "NHoodTerrainTunables") {
                    if (!values.empty()) setTunable(t, key, values[0]);
                } else if (section == "NHoodTerrainRenderTunables") {
                    if (key == "TextureVariantGridSize" && !values.empty()) t.textureVariantGridSize = intOf(values[0]);
                }
            }
        }
        // Tested after the line is handled, so a last line without a newline still counts.
        if (lineEnd == std::string_view::npos) break;
        text.remove_prefix(lineEnd + 1);
    }
    return t;
}

double curveValueAt(const PaintInfo& paint, float x) {
    const auto& p = paint.curve;
    if (p.empty()) return 0.0;
    if (x <= p.front().x) return p.front().y;
    for (std::size_t i = 1; i < p.size(); ++i) {
        // The first point beyond x is taken, so the one before it is at or below x and the slope's
        // divisor isn't zero. With points (0, 0) and (10, 5), x = 4 has slope 0.5 and gives 2.
        // Where two later points share an x, the last one's y applies there.
        if (p[i].x > x) {
            const float slope = (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
            return static_cast<double>(slope) * (static_cast<double>(x) - static_cast<double>(p[i - 1].x)) +
                   static_cast<double>(p[i - 1].y);
        }
    }
    return p.back().y;
}

} // namespace ts2::content

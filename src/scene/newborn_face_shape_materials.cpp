// The materials a new character file names for its face: the skin's face material, the eyes, the
// eyebrows and the asked face overlays, chosen from the game's face overlay sets.

#include "scene/newborn_face_shape.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_material.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

// Chooses face materials by walking the overlay sets once and filling each slot from the first set
// that suits it. A set must share an age bit and a gender bit with the request and accept the skin
// tone before its subtype and family decide which slot it may fill. Materials are read only after
// a set has matched, and one that fails to read is logged and skipped without ending the walk.
constexpr std::string_view kAnyValue = "00000000-0000-0000-0000-000000000000";

// A set value that passes this test accepts every tone, so callers then skip the comparison with
// the asked one.
bool matchesAny(const std::string& text) { return text.empty() || text == kAnyValue; }

} // namespace

// Missing or unreadable bytes give a material with empty names but the caller's layer, so the
// caller needs no error path.
FaceMaterial readFaceMaterial(const std::optional<std::vector<std::byte>>& bytes, int layer) {
    FaceMaterial material;
    material.layer = layer;
    if (!bytes) return material;
    try {
        const auto definition = sg::readMaterialDefinition(*bytes);
        std::string name = definition.name;
        // Drops the five-character suffix, so "brow_txmt" becomes "brow". The test is
        // case-sensitive.
        if (name.size() > 4 && name.ends_with("_txmt")) name.resize(name.size() - 5);
        const auto base = definition.properties.find("stdMatBaseTextureName");
        material.textureName = base == definition.properties.end() ? std::string() : base->second;
        material.materialName = std::move(name);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("newborn face material: a material that can't be read is left out: {}", e.what()),
                      __FILE__, __LINE__);
        // Returns a fresh value, so nothing half-filled leaves the function.
        return FaceMaterial{{}, layer, {}};
    }
    return material;
}

std::optional<FaceMaterialParts> newbornFaceMaterialParts(Assets& assets, std::uint32_t ageFlags,
                                                          std::uint32_t genderFlags, const std::string& skinTone,
                                                          const std::string& eyesFamily, const std::string& hairTone,
                                                          const std::string& browsFamily,
                                                          std::span<const std::string> overlayFamilies) {
    auto skin = skinFaceMaterial(assets, ageFlags, genderFlags, skinTone);
    if (!skin) return std::nullopt;
    FaceMaterialParts parts;
    parts.material = std::move(*skin);
    // Slot i belongs to overlayFamilies[i]; a family without a matching set keeps an empty
    // material at its index.
    parts.facialHair.resize(overlayFamilies.size());
    std::vector<bool> taken(overlayFamilies.size(), false);

    assets.forEachSkinResourceWithLink(kFaceOverlaySetType, [&](const sg::Link& key,
                                                                const std::vector<std::byte>& bytes) {
        try {
            const auto properties = propertyset::textMap(bytes);
            // Both values are bit masks, so one shared bit is enough: a set with age 24 matches
            // age flags 8.
            if ((propertyNumber(properties, "age") & ageFlags) == 0 ||
                (propertyNumber(properties, "gender") & genderFlags) == 0)
                return;
            const auto setSkin = propertyset::propertyString(properties, "skintone");
            if (!matchesAny(setSkin) && !equalsIgnoringCase(setSkin, skinTone)) return;
            const auto subtype = propertyNumber(properties, "subtype");
            const auto setHair = propertyset::propertyString(properties, "hairtone");
            const bool hairMatches = matchesAny(setHair) || equalsIgnoringCase(setHair, hairTone);
            const auto family = propertyset::propertyString(properties, "family");
            // Wrapped in a lambda so that the referenced resource is looked up only for a set that
            // fills a slot.
            const auto material = [&] {
                return readFaceMaterial(referencedResource(assets, key, properties, "materialkeyidx"),
                                        static_cast<int>(propertyNumber(properties, "layer")));
            };
            // An empty texture name marks the slot as open, so a match without a texture lets a
            // later set replace it. Hair tone plays no part here.
            if (subtype == 3 && parts.firstOverlay.textureName.empty() && equalsIgnoringCase(family, eyesFamily)) {
                parts.firstOverlay = material();
                return;
            }
            if (subtype == 1 && parts.secondOverlay.textureName.empty() && equalsIgnoringCase(family, browsFamily)) {
                // A set of the right family but the wrong hair tone is dropped here and doesn't go
                // on to the overlay families.
                if (hairMatches) parts.secondOverlay = material();
                return;
            }
            if (!hairMatches) return;
            std::optional<FaceMaterial> read;
            for (std::size_t i = 0; i < overlayFamilies.size(); ++i) {
                // The first matching set wins for each slot. If the same family is asked for
                // twice, both slots are filled from a single read.
                if (taken[i] || !equalsIgnoringCase(overlayFamilies[i], family)) continue;
                if (!read) read = material();
                parts.facialHair[i] = *read;
                taken[i] = true;
            }
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("newborn face material: an overlay that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    });
    return parts;
}

} // namespace ts2::scene

/*
 * Turns game state into what effects need: condition numbers, time steps, camera and placement
 * data, and scene materials for textures and headlines. A picture is checked, appended to the
 * scene as a texture with its own material, and remembered by name in EffectMaterials. A headline
 * that needs a portrait waits in the pending map until lookUp can build its picture. The
 * remembered numbers are positions in the scene's material list, so they hold only while that list
 * keeps its order.
 */
#include "app/lot/effect_rules.hpp"
#include "app/camera/orbit.hpp"
#include "render/renderer.hpp"
#include "scene/effect_player.hpp"
#include "scene/transform.hpp"

#include "content/environment_time.hpp"
#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "diagnostics/log.hpp"
#include "scene/scene.hpp"
#include "ui/fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace app {

std::uint32_t hoodEffectConditions(bool day) { return kEffectConditionBase + (day ? 1u : 0u); }

std::uint32_t lotEffectConditions(const std::optional<std::string>& environment) {
    if (!environment) return kEffectConditionBase + 1;
    // The time-of-day numbers and the condition values are ordered differently, so each is mapped
    // by hand: 3 becomes the base plus 0, which is 0x2800.
    switch (ts2::content::environmentTimeOfDay(*environment)) {
    case 0: return kEffectConditionBase + 2;
    case 2: return kEffectConditionBase + 3;
    case 3: return kEffectConditionBase + 0;
    default: return kEffectConditionBase + 1;
    }
}

std::string moneyHeadlineText(std::int64_t amount) {
    // Only the plus is added here, since signedGrouped writes the minus of a negative amount
    // itself.
    std::string text = amount < 0 ? std::string() : std::string(1, '+');
    return text.append(ts2::content::signedGrouped(amount));
}

// The name depends on the amount alone, so two headlines of 50 both ask for
// HeadlineEffectTextTexture_+50 and can share one material.
std::string moneyHeadlineMaterial(std::int64_t amount) {
    std::string name = "HeadlineEffectTextTexture_";
    return name.append(moneyHeadlineText(amount));
}

float effectTimeStep(double now, double last) {
    const double step = now - last;
    // Written as a negated comparison so that a NaN step also gives 0. A step of 0.25 passes
    // unchanged and one of 3 is cut to 1.
    if (!(step > 0)) return 0;
    return static_cast<float>(std::min(step, 1.0));
}

std::int32_t addImageMaterial(ts2::scene::Scene& scene, const std::string& name, ts2::scene::Image image) {
    // The pixels must be exactly four bytes each, so 128 x 128 needs 65,536. Multiplying as size_t
    // keeps large sizes from wrapping in 32 bits. Nothing is added to the scene on failure.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return -1;
    // Taken before the push, the old size is the index of the new texture; the material index
    // below works the same way.
    const auto texture = static_cast<std::int32_t>(scene.textures.size());
    scene.textures.push_back(std::move(image));
    ts2::scene::Material material;
    material.name = name;
    material.texture = texture;
    material.blendMode = 2;
    material.unlit = true;
    material.clampTexture = true;
    const auto index = static_cast<std::int32_t>(scene.materials.size());
    scene.materials.push_back(std::move(material));
    return index;
}

std::int32_t addPictureMaterial(ts2::scene::Scene& scene, const std::string& name, const ts2::tga::Pixels& picture) {
    if (!ts2::tga::isValid(picture)) return -1;
    ts2::scene::Image image;
    image.width = static_cast<std::uint32_t>(picture.width);
    image.height = static_cast<std::uint32_t>(picture.height);
    image.pixels = picture.rgba;
    return addImageMaterial(scene, name, std::move(image));
}

// An empty result tells lookUp that the portrait is not ready. Without a picture to lay over it
// the portrait keeps its own size; only headlineSquare resizes.
ts2::tga::Pixels headlinePortrait(const std::optional<ts2::tga::Pixels>& portrait,
                                  const std::optional<ts2::tga::Pixels>& picture) {
    if (!portrait || !ts2::tga::isValid(*portrait)) return {};
    if (!picture || !ts2::tga::isValid(*picture)) return *portrait;
    return headlineSquare(*portrait, *picture);
}

ts2::tga::Pixels headlineSquare(const ts2::tga::Pixels& base, const ts2::tga::Pixels& badge) {
    if (!ts2::tga::isValid(base)) return {};
    const auto side = static_cast<std::int32_t>(kHeadlineSide);
    // A base that already has the right size skips the resampling and keeps its pixels as they
    // are.
    if (base.width == side && base.height == side) return ts2::tga::squarePicture(base, badge, kHeadlineSide);
    return ts2::tga::squarePicture(ts2::tga::resizeBox(base, kHeadlineSide, kHeadlineSide), badge, kHeadlineSide);
}

ts2::tga::Pixels moneyHeadlinePicture(const ts2::ui::Fonts& fonts, std::int64_t amount) {
    const auto& style = fonts.style("HeadlineEffectTextureText");
    const auto text = fonts.renderText(style, moneyHeadlineText(amount));
    return ts2::tga::headlineTexture(text.pixels, fonts.lineHeight(style));
}

// Unlike lookUp this adds no entry. It gives -1 both for an unknown name and for one without a
// material; knows tells the two apart.
std::int32_t EffectMaterials::indexOf(const std::string& name) const {
    const auto found = indices.find(name);
    return found == indices.end() ? -1 : found->second;
}

std::int32_t EffectMaterials::lookUp(const std::string& name, ts2::scene::Scene& scene, const Sources& sources,
                                     bool& added) {
    // The -1 goes in before any work, so a name that fails stays known and is not looked up in the
    // install again.
    const auto [entry, isNew] = indices.try_emplace(name, -1);
    // Pending headlines are checked whether or not the name is new, because an earlier call may
    // have left -1 while the portrait was missing.
    if (const auto headline = pending.find(name); headline != pending.end()) {
        if (!sources.portrait) return entry->second;
        const auto portrait = sources.portrait(headline->second.sim);
        const ts2::tga::Pixels picture = headlinePortrait(portrait, headline->second.picture);
        // Without its portrait yet the headline waits for a later frame.
        if (!ts2::tga::isValid(picture)) return entry->second;
        entry->second = addPictureMaterial(scene, name, picture);
        if (entry->second >= 0) added = true;
        // Erased even if no material came out, so the portrait is not asked for again; later calls
        // return the stored index.
        pending.erase(headline);
        return entry->second;
    }
    // Only the call that first meets a name asks for its texture, which also keeps the
    // missing-texture warning from being reached every frame.
    if (isNew && sources.texture) {
        if (auto image = sources.texture(name)) {
            entry->second = addImageMaterial(scene, name, std::move(*image));
            if (entry->second >= 0) added = true;
        }
        if (entry->second < 0)
            ts2::log::warnOnce(fmt::format("an effect's texture is missing: {}", name), __FILE__, __LINE__);
    }
    return entry->second;
}

// Dividing each column by its length takes the scale out of the rotation: a column (0, 0, 2)
// becomes (0, 0, 1). The result is stored row by row, and the position is the fourth column.
ts2::scene::EmitterPlace emitterPlaceOf(const ts2::scene::Transform& placement) {
    ts2::scene::EmitterPlace place;
    for (int c = 0; c < 3; ++c) {
        float length = 0;
        for (int r = 0; r < 3; ++r) length += placement.at(r, c) * placement.at(r, c);
        length = std::sqrt(length);
        for (int r = 0; r < 3; ++r)
            place.rotation[static_cast<std::size_t>(r * 3 + c)] = length > 0 ? placement.at(r, c) / length : 0.0f;
    }
    place.position = {placement.at(0, 3), placement.at(1, 3), placement.at(2, 3)};
    return place;
}

void cameraToEffects(ts2::scene::EffectPlayer& player, const ts2::render::Camera& camera) {
    std::array<float, 3> d{camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                           camera.target[2] - camera.eye[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // When eye and target coincide there is no direction to normalise, so a fixed unit vector
    // avoids dividing by zero.
    if (length > 0)
        for (float& v : d) v /= length;
    else d = {0, 1, 0};
    player.setCamera(camera.eye, d, camera.up);
}

float zoomLevelOf(const Orbit& orbit) { return orbit.settings ? orbit.settings->zoomIndexAt(orbit.distance) : 1.0f; }

// The set bit keeps the seed from being 0; clocks 6 and 7 both give 7.
std::uint32_t effectSeed(std::uint64_t clock) { return static_cast<std::uint32_t>(clock) | 1u; }

} // namespace app

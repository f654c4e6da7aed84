/*
 * Gathers the part sets and overlay sets that cover the baby age, picks among them by gender, skin
 * tone, hair tone and eye colour, and turns the picks into a look or an outfit. The catalog has to
 * be loaded first; the pickers read it and keep no state of their own, so the same catalog and
 * request give the same picks everywhere. Catalog order matters, because the first fitting part
 * set wins. Picking parts needs the properties alone, while building the look and its face
 * overlays also goes through the assets for materials.
 */
#include "scene/baby_bodies.hpp"

#include "content/resource_index.hpp"
#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace ts2::scene {

namespace {

using PropertyMap = std::map<std::string, std::string>;

std::uint32_t number(const PropertyMap& properties, const char* key) { return propertyset::uintValue(properties, key); }
std::string text(const PropertyMap& properties, const char* key) {
    return propertyset::propertyString(properties, key);
}

// A set without a tone text fits as widely as one that carries the any-tone GUID.
bool isAnyTone(std::string_view tone) { return tone.empty() || sameIgnoringCase(tone, kAnyTone); }

} // namespace

BabyCatalog loadBabyCatalog(const std::vector<std::filesystem::path>& skinPackages) {
    BabyCatalog catalog;
    content::ResourceIndex index;
    for (const auto& path : skinPackages) {
        try {
            index.addPackage(path);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("skins: a package that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
    // Has to come before allEntries, so that the merged list walked below covers the Downloads
    // folder too.
    index.attachDownloads();
    for (const auto* entry : index.allEntries()) {
        const bool part = entry->key.type == kPartSetType;
        if (!part && entry->key.type != kTextureOverlaySetType) continue;
        // Caught per entry, so one damaged set doesn't end the load of the others.
        try {
            auto properties = propertyset::textMap(index.read(*entry));
            // The age is a bit mask and a set may cover several ages: 0x60 & 0x20 is not zero, so
            // such a set is kept.
            if ((number(properties, "age") & kBabyAge) == 0) continue;
            (part ? catalog.parts : catalog.overlays).push_back({entry->key, std::move(properties)});
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("skins: a resource that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
    return catalog;
}

// Used by the overlay pickers. babyParts makes its own tests, with a species check and a stricter
// tone rule for skin-tone parts. Gender is a mask as well: a set marked 3 fits both 1 and 2.
bool fitsBaby(const PropertyMap& properties, const BabyRequest& request) {
    const std::string tone = text(properties, "skintone");
    return (number(properties, "age") & kBabyAge) != 0 && (number(properties, "gender") & request.gender) != 0 &&
           (isAnyTone(tone) || sameIgnoringCase(tone, request.skinTone));
}

// Walks the sets once and keeps the first fit for a kind and for the body. One set can fill
// several kinds: outfit 3 serves kinds 2 and 1. Parts may be found without a body, so callers must
// test body.
BabyChoice babyParts(const BabyCatalog& catalog, const BabyRequest& request) {
    BabyChoice choice;
    for (const auto& entry : catalog.parts) {
        const auto& p = entry.properties;
        const std::uint32_t species = number(p, "species"), outfit = number(p, "outfit"),
                            category = number(p, "category");
        const std::string tone = text(p, "skintone");
        // Species 0 passes as unrestricted; otherwise the lowest bit must be set, so 3 passes and
        // 2 does not.
        if ((number(p, "age") & kBabyAge) == 0 || (number(p, "gender") & request.gender) == 0 ||
            (species != 0 && (species & 1) == 0))
            continue;
        // Skin-tone parts never take the any-tone GUID as a tone; bodies do.
        if (category & 0x80)
            for (const std::uint32_t kind : {2u, 1u, 8u})
                if ((outfit & kind) && sameIgnoringCase(tone, request.skinTone))
                    choice.parts.try_emplace(kind, entry.key);
        // Independent of the test above: a set with category 0x81 and outfit 8 can become both the
        // kind 8 part and the body.
        if ((category & 1) && (outfit & 8) && !choice.body) {
            if (isAnyTone(tone) || sameIgnoringCase(tone, request.skinTone)) choice.body = entry.key;
        }
    }
    return choice;
}

// The result points into catalog.overlays, so it holds only while the catalog lives and that
// vector is unchanged.
const BabyCatalog::Entry* hairToneOverlay(const BabyCatalog& catalog, const BabyRequest& request) {
    std::vector<const BabyCatalog::Entry*> fitting;
    for (const auto& entry : catalog.overlays) {
        const auto& p = entry.properties;
        const std::string tone = text(p, "hairtone");
        if (fitsBaby(p, request) && number(p, "subtype") == 1 && (number(p, "flags") & 1) == 0 &&
            (isAnyTone(tone) || sameIgnoringCase(tone, request.hairTone)))
            fitting.push_back(&entry);
    }
    if (fitting.empty()) return nullptr;
    // Scales the 32-bit pick to an index below the size: with 3 fitting sets, 0x80000000 gives (3
    // * 2^31) >> 32 = 1. The product needs 64 bits.
    return fitting[static_cast<std::size_t>((std::uint64_t{fitting.size()} * request.pick) >> 32)];
}

std::string hairToneOverlayFamily(const BabyCatalog& catalog, const BabyRequest& request) {
    const auto* overlay = hairToneOverlay(catalog, request);
    return overlay ? text(overlay->properties, "family") : std::string();
}

// Yields at most two textures, for eye colour and hair tone, with the lowest layer first.
std::vector<std::string> babyFaceOverlays(Assets& assets, const BabyCatalog& catalog, const BabyRequest& request) {
    std::vector<std::pair<std::uint32_t, std::string>> kept;
    for (const auto& entry : catalog.overlays) {
        const auto& p = entry.properties;
        if (fitsBaby(p, request) && number(p, "subtype") == 3 &&
            sameIgnoringCase(text(p, "family"), request.eyeColor)) {
            kept.emplace_back(number(p, "layer"), overlayMaterial(assets, entry.key, p).texture);
            // The first matching eye set settles it, even if its texture turns out empty.
            break;
        }
    }
    if (const auto* hair = hairToneOverlay(catalog, request))
        kept.emplace_back(number(hair->properties, "layer"),
                          overlayMaterial(assets, hair->key, hair->properties).texture);
    // Stable, so on equal layers the eye overlay stays ahead of the hair overlay.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [layer, texture] : kept)
        if (!texture.empty()) out.push_back(std::move(texture));
    return out;
}

SimLook babyBody(Assets& assets, const BabyCatalog& catalog, const BabyRequest& request) {
    SimLook look;
    look.outfit = 1;
    look.age = kBabyAge;
    look.gender = request.gender;
    look.skinColor = request.skinTone;
    look.skeleton = skeletonName(assets, {}, std::nullopt, kBabyAge, 1, look.notes);
    const BabyChoice choice = babyParts(catalog, request);
    // The map runs in ascending kind, so the look's parts come in the order 1, 2, body.
    for (const auto& [kind, key] : choice.parts) {
        auto part = partFromPropertySet(assets, key, kind, look.notes, 0);
        if (!part) continue;
        if (kind == 2) {
            part->edit = request.faceEdit;
            look.parts.push_back(std::move(*part));
        } else if (kind == 1) {
            // Must read the material before the next line moves the part away.
            if (!part->overrides.empty()) look.category128Materials[0] = part->overrides.front().material;
            look.parts.push_back(std::move(*part));
        } else if (!part->overrides.empty()) {
            // Kind 8 lends the look just its first material; the part itself is not added, and the
            // body below is built with kind 8.
            look.category128Materials[3] = part->overrides.front().material;
        }
    }
    // Stays empty both when no body was chosen and when the chosen set gave no part; either way
    // the look is returned with a note.
    std::optional<SimPart> body;
    if (choice.body) body = partFromPropertySet(assets, *choice.body, 8, look.notes, 0);
    if (body) look.parts.push_back(std::move(*body));
    else look.notes.emplace_back("no baby body");
    look.overlayTextures = babyFaceOverlays(assets, catalog, request);
    return look;
}

// Picks through babyParts as babyBody does, so both use the same sets for the same request.
std::optional<BabyOutfit> BabyCatalog::outfitFor(const BabyRequest& request) const {
    BabyChoice choice = babyParts(*this, request);
    if (!choice.body) return std::nullopt;
    return BabyOutfit{*choice.body, std::move(choice.parts)};
}

std::string BabyCatalog::familyFor(const BabyRequest& request) const { return hairToneOverlayFamily(*this, request); }

} // namespace ts2::scene

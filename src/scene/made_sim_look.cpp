/*
 * Makes a complete Sim look from a request, drawing from one generator state that the caller owns
 * and that moves on with each draw. madeSimLook fills in the basic properties, then lets
 * chooseLook pick colours, hair, face extras and clothes. Fitting outfit templates are laid over
 * the result, the hair of the active category is spread to the others, and the skin parts are
 * filled last. The random steps all come before the templates, so the later steps depend only on
 * the look and the catalog.
 */
#include "scene/made_sim_look.hpp"

#include "formats/property_set.hpp"

#include <fmt/format.h>

#include <map>

namespace ts2::scene {

namespace {

// These are the categories of excludesHats without 128 and 2048, which both callers skip.
bool takesPlainHair(std::uint32_t category) {
    return category == 8 || category == 16 || category == 64 || category == 512;
}

} // namespace

// Catalog searches use age 8 for a request of 64, while request.age keeps 64 for the look's
// properties and for matching templates.
MadeSimLookBuilder::MadeSimLookBuilder(const LookRequest& request, const std::vector<MadeLook>& templates,
                                       const OutfitCatalog& catalog, std::uint32_t& state)
    : LookBuilder{catalog, state, request.age == 64 ? 8u : request.age, {}}, request(request), templates(templates) {}

// Age and gender must be equal, not just share a bit as in pickOutfitTemplate, so a template
// without an age does not fit a request that has one. A missing species passes, since lookKey
// reads it as 1.
bool MadeSimLookBuilder::fits(const MadeLook& outfit) const {
    const LookKey key = lookKey(outfit.properties);
    return key.age == request.age && key.gender == request.gender && key.species == 1;
}

std::vector<const CatalogPart*> MadeSimLookBuilder::tonesFor(const std::vector<CatalogPart>& tones, std::int32_t need,
                                                             std::uint32_t avoid) {
    std::vector<const CatalogPart*> out;
    for (const auto& tone : tones)
        if ((tone.age & age) != 0 && (tone.gender & request.gender) != 0 && (tone.species & 1) != 0 &&
            flagsPass(tone.flags, need, avoid))
            out.push_back(&tone);
    return out;
}

// The order matters twice: hair and clothes are filtered by the colours set above them, and each
// step moves the shared state. Skin parts are refilled on each call, whatever steps are asked for.
void MadeSimLookBuilder::chooseLook(std::uint32_t steps, std::int32_t need, std::uint32_t avoid) {
    if (steps & look_steps::skinTone) {
        const CatalogPart* tone = pickRandom(tonesFor(catalog.skinTones, need, avoid));
        look.properties["skincolor"] = tone ? tone->family : "b9a94827-7544-450c-a8f4-6f643ae89a71";
    }
    if (steps & look_steps::hairColor) {
        const CatalogPart* tone = pickRandom(tonesFor(catalog.hairTones, need, avoid));
        look.properties["haircolor"] = tone ? tone->family : "00000001-0000-0000-0000-000000000000";
    }
    skinParts(look);
    if (steps & look_steps::hair) chooseHair(need, avoid);
    if (steps & look_steps::faceExtras) chooseFaceExtras(need, avoid);
    if (steps & look_steps::clothes) chooseClothes(need, avoid);
}

// One draw settles the hair for the whole look, chosen among those for category 1. If there is
// none, the hairs already on the look stay.
void MadeSimLookBuilder::chooseHair(std::int32_t need, std::uint32_t avoid) {
    const CatalogPart* hair = pickRandom(clothesCandidates(1, 1, need, avoid));
    if (!hair) return;
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == kBodyLayerCategory) continue;
        look.lists.erase(listKey(c, 1));
        dbpf::ResourceKey key = hair->key;
        // A hat is not worn with the outfits that go without one: the same hair without it.
        if ((hair->flags & 2) && takesPlainHair(c))
            for (const auto* plain : clothesCandidates(1, c, 0, 0))
                if (plain->family == hair->family && (plain->flags & 2) == 0) {
                    key = plain->key;
                    break;
                }
        look.lists[listKey(c, 1)].push_back(key);
    }
}

// Adds to overlays without clearing them, so a second call would stack another set. An all-zero
// tone, on the overlay or on the look, fits every tone.
void MadeSimLookBuilder::chooseFaceExtras(std::int32_t need, std::uint32_t avoid) {
    const LookKey key = lookKey(look.properties);
    const std::string skin = guidKey(key.skinColor), hair = guidKey(key.hairColor);
    const auto toneFits = [](const std::string& part, const std::string& wanted) {
        return isAllZeros(part) || isAllZeros(wanted) || part == wanted;
    };
    std::map<std::uint32_t, std::vector<const CatalogPart*>> bySubtype;
    for (const auto& overlay : catalog.overlays)
        if ((overlay.age & age) != 0 && (overlay.gender & request.gender) != 0 && (overlay.species & 1) != 0 &&
            toneFits(overlay.skinTone, skin) && toneFits(overlay.hairTone, hair) &&
            (overlay.category == 0 || (overlay.category & 1) != 0) && flagsPass(overlay.flags, need, avoid))
            bySubtype[overlay.subtype].push_back(&overlay);
    // A subtype that is absent gets an empty list here, from which pickRandom returns null without
    // a draw.
    const auto group = [&](std::uint32_t subtype) -> const std::vector<const CatalogPart*>& {
        return bySubtype[subtype];
    };
    if (const auto* brows = pickRandom(group(1))) overlays.push_back(brows->key);
    if (const auto* eyes = pickRandom(group(3))) {
        look.properties["eyecolor"] = eyes->family;
        overlays.push_back(eyes->key);
    }
    // The percentage is drawn only once the other conditions hold, so they also decide how far the
    // state moves. It passes on 26 to 99, 74 values of 100; the one for subtype 5 passes on 91 to
    // 99, 9 of 100.
    if (request.gender == 2 && age != 1 && age != 2 && !group(0).empty() && randomPercent(state) > 25)
        overlays.push_back(pickRandom(group(0))->key);
    if (!group(5).empty() && randomPercent(state) > 90) overlays.push_back(pickRandom(group(5))->key);
    std::vector<const CatalogPart*> faces;
    for (const auto& face : catalog.faceTemplates)
        if ((face.age & age) != 0 && (face.gender & request.gender) != 0 && (face.species & 1) != 0 &&
            flagsPass(face.flags, need, avoid))
            faces.push_back(&face);
    if (const auto* face = pickRandom(faces)) faceTemplate = face->family;
}

void MadeSimLookBuilder::useTemplate(const MadeLook& outfit) {
    const std::uint32_t v = validParts(outfit);
    // 0x1E marks the four bits dealt with below, so only bit 0x01 can still add the note.
    applyOutfitTemplate(look, outfit, notes, 0x1E);
    const auto copy = [&](const char* key) {
        if (const auto it = outfit.properties.find(key); it != outfit.properties.end())
            look.properties[key] = it->second;
    };
    // The hair colour has to be in place before the 0x04 step, which recolours the template's
    // hairs to the look's colour.
    if (v & 0x02) copy("haircolor");
    if (v & (0x10 | 0x8000)) copy("eyecolor");
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == kBodyLayerCategory) continue;
        if (v & 0x10) {
            // Part 32 is cleared even if the template brings none, while part 2 below is replaced
            // only by a list that has entries.
            look.lists.erase(listKey(c, 32));
            if (const auto it = outfit.lists.find(listKey(c, 32)); it != outfit.lists.end() && !it->second.empty())
                look.lists[listKey(c, 32)] = it->second;
        }
        if (v & 0x08)
            if (const auto it = outfit.lists.find(listKey(c, 2)); it != outfit.lists.end() && !it->second.empty())
                look.lists[listKey(c, 2)] = it->second;
    }
    if (v & 0x04) {
        const LookKey key = lookKey(look.properties);
        for (const std::uint32_t c : kCategoryBits) {
            // The mask leaves out categories 2, 4, 128 and 2048, whose hairs stay as they were.
            if ((c & 0x1779) == 0) continue;
            const auto it = outfit.lists.find(listKey(c, 1));
            if (it != outfit.lists.end() && !it->second.empty())
                look.lists[listKey(c, 1)] = recolorHairs(it->second, c, key);
        }
    }
}

// The hair to spread is the first in the active category's list, with a missing or zero
// "activecat" read as 1. Without such a hair, or with one the catalog lacks, the lists stay as
// they are.
void MadeSimLookBuilder::spreadActiveHair(MadeLook& target, std::vector<std::string>& targetNotes) {
    const LookKey key = lookKey(target.properties);
    std::uint32_t active = propertyset::uintValue(target.properties, "activecat");
    if (active == 0) active = 1;
    const auto list = target.lists.find(listKey(active, 1));
    if (list == target.lists.end() || list->second.empty()) return;
    const CatalogPart* hair = findPart(catalog, list->second.front());
    if (!hair) return;
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == 1024 || c == kBodyLayerCategory) continue;
        PartQuery query;
        query.species = key.species;
        query.age = age;
        query.gender = key.gender;
        if (!isZeroGuid(key.skinColor)) query.skinTone = key.skinColor;
        if (!isZeroGuid(key.hairColor)) query.hairTone = key.hairColor;
        query.category = c;
        // The hair itself is tried before family, kind and the flag 2 exclusion join the query, so
        // those narrow only the search for a replacement. When that finds nothing, the category
        // keeps its hair and a note is added.
        if (hair->matches(query)) {
            target.lists[listKey(c, 1)] = {hair->key};
            continue;
        }
        query.family = hair->family;
        if (takesPlainHair(c)) query.excludedFlags = 2;
        query.kinds = 1;
        const auto found = findParts(catalog.parts, query, 1);
        if (!found.empty()) target.lists[listKey(c, 1)] = {found.front()->key};
        else targetNotes.emplace_back("a hair for an outfit its hair doesn't fit isn't known yet");
    }
}

MadeSimLook madeSimLook(const LookRequest& request, const std::vector<MadeLook>& templates,
                        const OutfitCatalog& catalog, std::uint32_t& state) {
    MadeSimLookBuilder b(request, templates, catalog, state);
    // Refers into the builder's look, so it must not be used once the look has been moved out at
    // the end.
    auto& p = b.look.properties;
    p["age"] = std::to_string(request.age);
    p["gender"] = std::to_string(request.gender);
    p["species"] = "1";
    p["fitness"] = "0";
    p["stretch"] = request.age == 4 ? "0.94" : "1";
    for (const char* key : {"skincolor", "haircolor", "eyecolor"}) p[key] = std::string(kZeroGuid);
    // Puts on clothes with flag 4 first. The wider pass below replaces them where it finds
    // something, and they remain where it does not.
    b.chooseLook(look_steps::clothes, 4, 0);
    bool templateFace = false;
    for (const auto& outfit : templates)
        if (b.fits(outfit) && (validParts(outfit) & 0x08)) {
            templateFace = true;
            break;
        }
    // Need -1 with avoid 9 takes parts that have neither flag 1 nor flag 8. Face extras are left
    // out, along with their draws, when a fitting template has bit 0x08.
    b.chooseLook(look_steps::hairColor | look_steps::hair | (templateFace ? 0 : look_steps::faceExtras) |
                     look_steps::clothes,
                 -1, 9);
    // A request of 3 gives 00000003-0000-0000-0000-000000000000; outside 1 to 4 the tone is drawn.
    // As this is the last draw, the hair and clothes drawn above are the same either way.
    if (request.skinTone >= 1 && request.skinTone <= 4)
        p["skincolor"] = fmt::format("0000000{}-0000-0000-0000-000000000000", request.skinTone);
    else b.chooseLook(look_steps::skinTone, -1, 9);
    // Every fitting template is applied in turn, so a later one overrides an earlier one where
    // both bring the same thing.
    for (const auto& outfit : templates)
        if (b.fits(outfit)) b.useTemplate(outfit);
    b.spreadActiveHair(b.look, b.notes);
    if (templateFace) b.notes.emplace_back("the face an outfit brings isn't made yet");
    // Needed again because a requested skin tone is set without chooseLook, and a template may
    // have changed the fitness.
    b.skinParts(b.look);
    MadeSimLook result = std::move(b.look);
    result.faceTemplate = std::move(b.faceTemplate);
    result.overlays = std::move(b.overlays);
    result.notes = std::move(b.notes);
    return result;
}

} // namespace ts2::scene

#pragma once
// Looks of Sims that have no character file: a whole look made at random from the outfit catalog
// (skin and hair colours, skin parts, hair, face extras and clothes) and from the template look of
// the Sim's outfit-template group, with notes of what could not be made.

#include "scene/made_looks.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ts2::scene {

struct LookRequest {
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::int32_t skinTone = 0; // 1 to 4 a standard tone, anything else a random one
};

// The made look: properties and outfit lists (never a skeleton), the face template's family, the
// face's overlays and the notes.
using MadeSimLook = MadeLook;

// The steps chooseLook may take.
namespace look_steps {
inline constexpr std::uint32_t skinTone = 1;
inline constexpr std::uint32_t hairColor = 2;
inline constexpr std::uint32_t hair = 4;
inline constexpr std::uint32_t faceExtras = 8;
inline constexpr std::uint32_t clothes = 16;
} // namespace look_steps

struct MadeSimLookBuilder : LookBuilder {
    const LookRequest& request;
    const std::vector<MadeLook>& templates;
    std::string faceTemplate;
    std::vector<dbpf::ResourceKey> overlays;
    std::vector<std::string> notes;

    MadeSimLookBuilder(const LookRequest& request, const std::vector<MadeLook>& templates, const OutfitCatalog& catalog,
                       std::uint32_t& state);

    void chooseLook(std::uint32_t steps, std::int32_t need, std::uint32_t avoid);
    std::vector<const CatalogPart*> tonesFor(const std::vector<CatalogPart>& tones, std::int32_t need,
                                             std::uint32_t avoid);
    void chooseHair(std::int32_t need, std::uint32_t avoid);
    void chooseFaceExtras(std::int32_t need, std::uint32_t avoid);
    void useTemplate(const MadeLook& outfit);
    void spreadActiveHair(MadeLook& target, std::vector<std::string>& targetNotes);
    // Exactly the requested age and gender, and a person.
    bool fits(const MadeLook& outfit) const;
};

MadeSimLook madeSimLook(const LookRequest& request, const std::vector<MadeLook>& templates,
                        const OutfitCatalog& catalog, std::uint32_t& state);
inline MadeSimLook makeLook(const LookRequest& request, const std::vector<MadeLook>& templates,
                            const OutfitCatalog& catalog, std::uint32_t& state) {
    return madeSimLook(request, templates, catalog, state);
}

} // namespace ts2::scene

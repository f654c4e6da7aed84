#pragma once
// Babies' bodies: the baby sets of the install's skin packages and the Downloads folder, and the
// parts, hair-tone overlay, face overlays and look that a baby's genes pick from them.

#include "formats/resource_key.hpp"
#include "scene/outfit_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {

class Assets;
struct SimLook;

inline constexpr std::uint32_t kBabyAge = 0x20;
// In a set's "skintone" or "hairtone": any tone.
inline constexpr std::string_view kAnyTone = "00000000-0000-0000-0000-000000000000";

// What is known of a baby.
struct BabyRequest {
    std::uint32_t gender = 0; // 1 female, 2 male
    std::string skinTone;
    std::string hairTone;
    std::string eyeColor;
    std::uint32_t pick = 0; // chooses among equally fitting hair-tone overlays
    std::shared_ptr<const MeshEdit> faceEdit;
};

// The parts picked for a baby: part kind (1, 2, 8) to a part set, and the body outfit.
struct BabyChoice {
    std::map<std::uint32_t, dbpf::ResourceKey> parts;
    std::optional<dbpf::ResourceKey> body;
};

// A baby outfit as the new character files take it: the body and the parts by kind.
struct BabyOutfit {
    dbpf::ResourceKey key;
    std::map<std::uint32_t, dbpf::ResourceKey> parts;
};

// The part sets and texture overlay sets whose "age" has the baby's bit, in the order of the
// index's merged entries.
struct BabyCatalog {
    struct Entry {
        dbpf::ResourceKey key;
        std::map<std::string, std::string> properties;
    };
    std::vector<Entry> parts;
    std::vector<Entry> overlays;

    // The request's parts with their body outfit; none without a body.
    std::optional<BabyOutfit> outfitFor(const BabyRequest& request) const;
    // The family of the request's hair-tone overlay; empty when none.
    std::string familyFor(const BabyRequest& request) const;
};

// Reads the baby sets of the packages and of the Downloads folder; what can't be read is warned
// once and left out.
BabyCatalog loadBabyCatalog(const std::vector<std::filesystem::path>& skinPackages);
bool fitsBaby(const std::map<std::string, std::string>& properties, const BabyRequest& request);
BabyChoice babyParts(const BabyCatalog& catalog, const BabyRequest& request);
const BabyCatalog::Entry* hairToneOverlay(const BabyCatalog& catalog, const BabyRequest& request);
std::string hairToneOverlayFamily(const BabyCatalog& catalog, const BabyRequest& request);
std::vector<std::string> babyFaceOverlays(Assets& assets, const BabyCatalog& catalog, const BabyRequest& request);
SimLook babyBody(Assets& assets, const BabyCatalog& catalog, const BabyRequest& request);

} // namespace ts2::scene

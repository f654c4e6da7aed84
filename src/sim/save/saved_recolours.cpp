/*
 * Puts the recolours saved with a lot back onto the simulated objects. For each saved object that
 * is present in the world, applySavedRecolours takes the stored model, subset and material triples
 * in order and hands them to applyRecolour. That looks the triple up in the catalog, reads the
 * object's material strings and asks materialSlotOf which string each material of the family
 * replaces. The results land in the object's materialNames, and the triples are also kept as
 * overrides.
 */
#include "sim/save/saved_recolours.hpp"

#include "platform/lowercase.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

namespace ts2::sim {

namespace {
constexpr std::uint16_t kMaterialStrings = 0x88;
constexpr std::size_t kMostMaterialStrings = 1024;
} // namespace

// An exact match on the model name wins at once, even after a partial match. Otherwise the last
// string holding the base name, the subset between underscores and the state suffix is taken. For
// model "chair_CRES" and subset "seat" the base is "chair" and the key "_seat_", so
// "chair_seat_red" matches.
std::optional<std::size_t> materialSlotOf(std::span<const std::string> strings, std::string_view model,
                                          std::string_view subset, std::string_view material) {
    std::string_view suffix;
    for (const std::string_view candidate : {"_dirty", "_clean", "_lit", "_unlit"}) {
        if (material.find(candidate) != std::string_view::npos) {
            suffix = candidate;
            break;
        }
    }
    std::string_view base = model;
    if (model.size() >= 5 && lowercase(model.substr(model.size() - 5)) == "_cres")
        base = model.substr(0, model.size() - 5);
    const std::string key = "_" + std::string(subset) + "_";
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::string& s = strings[i];
        if (s == model) return i;
        if (!base.empty() && s.find(base) == std::string::npos) continue;
        if (s.find(key) == std::string::npos) continue;
        if (!suffix.empty() && s.find(suffix) == std::string::npos) continue;
        found = i;
    }
    return found;
}

bool applyRecolour(CodeSource& code, SimObject& object, const content::RecolourCatalog& recolours,
                   const std::string& model, const std::string& subset, const std::string& material) {
    const auto* entry = recolours.find(model, subset, material);
    if (!entry) return false;
    std::vector<std::string> strings;
    // Strings are read by number from 0 up to the first missing one, so a position in the vector
    // equals the string number.
    while (strings.size() < kMostMaterialStrings) {
        auto text = code.text(object.groupId, kMaterialStrings, strings.size());
        if (!text) break;
        strings.push_back(std::move(*text));
    }
    for (const auto* r : recolours.materialsOf(entry->modelName, entry->family)) {
        const auto k = materialSlotOf(strings, r->modelName, r->subsetName, r->name);
        if (!k) continue;
        // The names are copied once, before the first write, so later recolours cannot overwrite
        // the copy of the design.
        if (!object.designNames) object.designNames = object.materialNames;
        // Names sit one place after their string: slot 3 writes element 4, which needs a size of
        // at least 5.
        if (object.materialNames.size() < *k + 2) object.materialNames.resize(*k + 2);
        object.materialNames[*k + 1] = r->name;
    }
    return true;
}

void applySavedRecolours(const content::Lot& lot, CodeSource& code, World& world,
                         const content::RecolourCatalog& recolours) {
    for (const auto& saved : lot.objects) {
        if (!saved.record.objectPart || saved.record.objectPart->textTriples.empty()) continue;
        // The id is checked before it is narrowed to 16 bits, since a larger one would wrap onto
        // another object.
        if (saved.id < 1 || saved.id > 32767) continue;
        SimObject* object = world.object(static_cast<std::int16_t>(saved.id));
        if (!object) continue;
        for (const auto& triple : saved.record.objectPart->textTriples) {
            applyRecolour(code, *object, recolours, triple.first, triple.second, triple.third);
            // Recorded whatever applyRecolour returned, so a triple unknown to the catalog is
            // still kept.
            object->materialOverrides.push_back(MaterialOverride{triple.first, triple.second, triple.third});
        }
    }
}

} // namespace ts2::sim

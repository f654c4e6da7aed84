// The design choices of the lot's objects: their recolourable parts as their models mark them,
// the recolour options of each part with the one worn, choices written into the simulation's
// objects, and the looks kept and put back while the Design Tool previews a change.

#include "app/lot/lot_life.hpp"

#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/saved_recolours.hpp"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

using ts2::content::RecolourCatalog;
using ts2::sim::SimObject;

constexpr std::uint16_t kModelNameList = 0x85;

std::string lower(std::string text) {
    // tolower is undefined for most negative values, which a plain char can hold, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// A part's model name: string (words 72, 73) of its group's model name list.
std::optional<std::string> modelNameOfPart(ts2::sim::CodeSource& code, const SimObject& o) {
    // Word 73 is the high half: with word 72 = 2 and word 73 = 1 the index is 0x10002, or 65538.
    const std::uint32_t index = std::uint32_t(o.type.word(73)) << 16 | o.type.word(72);
    return code.text(o.groupId, kModelNameList, index);
}

} // namespace

// Follows the order of groupOf. Parts that are gone or have no model name are skipped, so the list
// can be shorter than the group.
std::vector<LotLife::ObjectModel> LotLife::objectModels(std::int32_t id) const {
    std::vector<ObjectModel> models;
    auto& code = simulation_->codeSource;
    for (const std::int16_t part : groupOf(id)) {
        const SimObject* o = simulation_->world.object(part);
        if (!o) continue;
        auto name = modelNameOfPart(code, *o);
        if (name && !name->empty()) models.push_back({std::move(*name), o->groupId});
    }
    return models;
}

// Collects the recolourable parts of the models in order, at most two. When two models mark the
// same subset, ignoring case, the first one's entry stays.
std::vector<DesignPart> LotLife::designPartsOfModels(std::span<const std::string> models, std::uint32_t guid) {
    std::vector<DesignPart> parts;
    for (const std::string& model : models) {
        const std::string key = stripCresSuffix(model);
        auto cached = designPartsCache.find(key);
        if (cached == designPartsCache.end()) {
            // An empty result is cached as well, so a model without recolourable parts is looked
            // up once.
            std::vector<std::pair<std::string, std::string>> found;
            for (auto& part : assets.recolourableParts(key)) found.emplace_back(part.part, part.model);
            cached = designPartsCache.emplace(key, std::move(found)).first;
        }
        for (const auto& entry : cached->second) {
            const auto& [subset, materialsModel] = entry;
            if (parts.size() >= 2) break;
            const bool seen = std::any_of(parts.begin(), parts.end(),
                                          [&](const DesignPart& p) { return sameIgnoringCase(p.subset, entry.first); });
            if (!seen) parts.push_back({subset, materialsModel, model, guid});
        }
    }
    return parts;
}

std::vector<DesignPart> LotLife::designParts(std::int32_t id) {
    std::vector<std::string> names;
    for (auto& m : objectModels(id)) names.push_back(std::move(m.model));
    const auto value = objectValue(id);
    return designPartsOfModels(names, value ? value->guid : 0);
}

bool LotLife::hasDesignChoices(std::int32_t id) {
    // An id outside 1 to 0x7FFF becomes 0 rather than being cut to 16 bits, which would turn 70000
    // into 4464 and could name another object.
    const std::int16_t shortId = id >= 1 && id <= 0x7FFF ? static_cast<std::int16_t>(id) : 0;
    return object(shortId) && !isPerson(shortId) && !designParts(id).empty();
}

namespace {

std::vector<RecolourCatalog::ModelPart> catalogParts(const std::vector<DesignPart>& parts) {
    std::vector<RecolourCatalog::ModelPart> out;
    for (const auto& p : parts) out.push_back({p.subset, p.materialsModel, p.guid});
    return out;
}

} // namespace

// Starts from the catalog's choices and moves defaultChoice to the one worn. An override is
// matched to a choice by family, through its catalog entry; one the catalog doesn't know changes
// nothing, and when several match, the last one counts.
std::vector<RecolourCatalog::PartChoices> LotLife::designOptions(std::int32_t id) {
    const auto& catalog = simulation_->recolours;
    auto options = catalog.recoloursFor(catalogParts(designParts(id)));
    for (auto& entry : options)
        for (const std::int16_t part : groupOf(id)) {
            const SimObject* o = simulation_->world.object(part);
            if (!o) continue;
            for (const auto& triple : o->materialOverrides) {
                if (!sameIgnoringCase(entry.subset, triple.subset)) continue;
                const auto* found = catalog.find(triple.model, triple.subset, triple.material);
                if (!found) continue;
                for (std::size_t k = 0; k < entry.choices.size(); ++k)
                    if (sameIgnoringCase(entry.choices[k].family, found->family)) entry.defaultChoice = k;
            }
        }
    return options;
}

// Reports just the parts whose worn choice differs from the catalog's default: default 0 with worn
// 2 yields choices[2], equal indexes yield nothing. Both lists are made from the same design
// parts, so index j is meant to be the same part in each.
DesignChoices LotLife::designChoices(std::int32_t id) {
    const auto defaults = simulation_->recolours.recoloursFor(catalogParts(designParts(id)));
    const auto worn = designOptions(id);
    DesignChoices chosen;
    for (std::size_t j = 0; j < std::min(defaults.size(), worn.size()); ++j) {
        const auto& w = worn[j];
        if (w.defaultChoice != defaults[j].defaultChoice && w.defaultChoice < w.choices.size())
            chosen.push_back(w.choices[w.defaultChoice]);
    }
    return chosen;
}

// Tries the choices on each part object of the group. A choice for the part's own model is applied
// directly; one for another model must first match one of the part's own design parts.
void LotLife::setDesign(std::int32_t id, std::span<const RecolourCatalog::Choice> choices) {
    const auto value = objectValue(id);
    const std::uint32_t guid = value ? value->guid : 0;
    const auto& catalog = simulation_->recolours;
    auto& code = simulation_->codeSource;
    const auto listed = [&](const RecolourCatalog::Choice& choice) {
        for (const auto* e : catalog.entriesOfObject(guid))
            if (stripCresSuffix(e->modelName) == stripCresSuffix(choice.modelName) &&
                stripCresSuffix(e->subsetName) == stripCresSuffix(choice.subsetName) &&
                stripCresSuffix(e->name) == stripCresSuffix(choice.name))
                return true;
        return false;
    };
    for (const std::int16_t part : groupOf(id)) {
        SimObject* o = simulation_->world.object(part);
        if (!o) continue;
        const auto model = modelNameOfPart(code, *o);
        if (!model) continue;
        std::vector<DesignPart> ownParts;
        bool ownPartsMade = false;
        for (const auto& choice : choices) {
            if (stripCresSuffix(choice.modelName) != stripCresSuffix(*model)) {
                // Worked out at most once per part object, and only when a choice names another
                // model.
                if (!ownPartsMade) {
                    ownParts = designPartsOfModels(std::span(&*model, 1), guid);
                    ownPartsMade = true;
                }
                // A design part that names a materials model needs the choice to name the same
                // one; a part that names none needs the choice listed in the catalog for this
                // guid.
                const bool accepted = std::any_of(ownParts.begin(), ownParts.end(), [&](const DesignPart& p) {
                    if (stripCresSuffix(p.subset) != stripCresSuffix(choice.subsetName)) return false;
                    if (!p.materialsModel.empty())
                        return stripCresSuffix(p.materialsModel) == stripCresSuffix(choice.modelName);
                    return listed(choice);
                });
                if (!accepted) continue;
            }
            // When the recolour isn't applied, the records below are skipped, so they list only
            // choices that took effect.
            if (!ts2::sim::applyRecolour(code, *o, catalog, choice.modelName, choice.subsetName, choice.name)) continue;
            const std::string key = stripCresSuffix(choice.modelName);
            // The old entry goes before the new one is added, which keeps one override per model
            // and subset. Design pairs carry no model, so there the subset alone decides.
            std::erase_if(o->materialOverrides, [&](const ts2::sim::MaterialOverride& t) {
                return stripCresSuffix(t.model) == key && t.subset == choice.subsetName;
            });
            o->materialOverrides.push_back({choice.modelName, choice.subsetName, choice.name});
            std::erase_if(o->designPairs, [&](const ts2::sim::DesignPair& p) { return p.first == choice.subsetName; });
            o->designPairs.push_back({choice.subsetName, choice.name});
            // restoreKeptDesign raises this count too instead of putting an old value back, so a
            // restored look also shows as a change.
            o->materialChanges += 1;
        }
    }
}

// Takes copies, replacing those kept by an earlier call, so the looks of one group are held at a
// time.
void LotLife::keepDesign(std::int32_t id) {
    keptDesign.clear();
    for (const std::int16_t part : groupOf(id)) {
        const SimObject* o = simulation_->world.object(part);
        if (!o) continue;
        keptDesign.push_back({part, o->designPairs, o->materialOverrides, o->materialNames, o->designNames});
    }
}

// Parts that no longer exist are passed over. The copies stay in place, so the same looks can be
// restored again after another preview.
void LotLife::restoreKeptDesign() {
    for (const auto& kept : keptDesign) {
        SimObject* o = simulation_->world.object(kept.id);
        if (!o) continue;
        o->designPairs = kept.design;
        o->materialOverrides = kept.recolours;
        o->materialNames = kept.materialNames;
        o->designNames = kept.unrecoloured;
        o->materialChanges += 1;
    }
}

// The first part in group order that has overrides decides, by its front entry. setDesign appends,
// so a newly set choice comes after the overrides already there.
std::optional<LotLife::FirstRecolour> LotLife::firstRecolour(std::int32_t id) const {
    for (const std::int16_t part : groupOf(id)) {
        const SimObject* o = simulation_->world.object(part);
        if (!o || o->materialOverrides.empty()) continue;
        const auto& t = o->materialOverrides.front();
        return FirstRecolour{t.model, t.subset, t.material, o->groupId};
    }
    return std::nullopt;
}

} // namespace app

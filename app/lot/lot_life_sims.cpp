// The Sims' actors and looks on the live lot: actors built from the Sims' looks, outfits put on
// and changed, new ages, face and hair changes, and the background loader's prepared looks.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "scene/sims.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/lot_save_neighborhood.hpp"
#include "sim/world.hpp"

#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph_material.hpp"
#include "scene/made_looks.hpp"
#include "scene/made_sim_look.hpp"
#include "scene/new_age_look.hpp"
#include "scene/newborn_face.hpp"
#include "scene/newborn_face_shape.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/sim_faces.hpp"
#include "sim/save/newborn_save.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace app {

namespace {

namespace log = ts2::log;
using ts2::scene::Scene;
using ts2::sim::SimObject;

// The bone of each slot name in the rig; -1 for an empty name, no rig or no such bone.
std::vector<std::int32_t> slotBoneIndices(const ts2::scene::Rig* rig, const std::vector<std::string>& names) {
    // Each name gets exactly one entry, misses included, so a slot's number stays its index in the
    // result. Skipping an empty name instead would shift each slot after it onto the wrong bone.
    std::vector<std::int32_t> bones;
    bones.reserve(names.size());
    for (const auto& name : names) bones.push_back(rig && !name.empty() ? rig->boneIndex(name) : -1);
    return bones;
}

} // namespace

// Lets a caller tell a look still being prepared from one that is ready or was never asked for.
// Without a background loader, or for an object with neighbor id 0, the answer is false.
bool LotLife::isLookLoading(const SimObject& object) const {
    if (!backgroundSims) return false;
    const std::int16_t neighbor = simulation_->world.neighborIdOf(object);
    return neighbor != 0 && backgroundSims->isLoading(neighbor);
}

// Builds the actor from the first source that applies, links its slots to bones and appends it to
// the scene. False means no actor was added: the scene has no floor height, a newborn lacks its
// skin gene, or the look came out with no parts.
bool LotLife::addSimActor(Scene& scene, const SimObject& object) {
    if (!scene.floorHeight) return false;
    auto& world = simulation_->world;
    const std::int16_t neighbor = world.neighborIdOf(object);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    // A look the background loader made goes in as it is; one it failed to make is built here.
    if (backgroundSims && file)
        if (auto loaded = backgroundSims->take(neighbor, *file); loaded && loaded->built)
            return addLoadedSimActor(scene, object, std::move(*loaded));
    // An object without a neighbor id has neither file nor record, so the conditions below lead it
    // straight to its object template.
    const auto* record = neighbor != 0 ? world.savedNeighborRecord(neighbor) : nullptr;
    const auto person = [&object](std::size_t index) -> std::int16_t {
        return object.personDataStore ? (*object.personDataStore)[index] : std::int16_t{0};
    };
    // The look's source: the character file, a newborn's genes and parents, the look made for a
    // human Sim made on the lot, else the Sim's own object template. The assets' groups are put
    // back however the look is read.
    enum class Source { characterFile, newborn, newSim, objectTemplate };
    // The template is the default because its branch doesn't set the source. If no branch yields a
    // look, the look stays empty and the check on its parts ends the call.
    Source source = Source::objectTemplate;
    const auto description = record ? newSimDescription(*record) : std::nullopt;
    constexpr std::size_t kSpecies = 186;
    // The size test comes first, as a short record has no species word to read. A Sim counts as
    // human just when that word exists and is 0.
    const bool human = record && record->personData.size() > kSpecies && record->personData[kSpecies] == 0;
    ts2::scene::SimLook look;
    {
        // The scope is tied to this inner block, so the groups are back as they were before the
        // animations and slots are looked up below.
        const ts2::scene::LocalGroupScope groups(assets);
        if (file) {
            source = Source::characterFile;
            assets.useCharacterPackage(*file);
            look = ts2::scene::characterSimLook(assets, *file);
            // A face set by setFace isn't part of the file's look, so it has to be laid over the
            // look each time the look is read again.
            if (const auto face = faceChanges.find(neighbor); face != faceChanges.end())
                applySimLook(look, face->second.faceMaterial, face->second.makeup);
        } else if (record && person(58) == 1) {
            source = Source::newborn;
            // Gene 6 is the skin tone newbornLook passes on; without it the method gives up before
            // any body is built.
            if (geneText(*record, 6).empty()) return false;
            look = newbornLook(object, *record);
        } else if (description && human) {
            source = Source::newSim;
            constexpr std::uint32_t kEveryday = 1;
            // madeLookOf keeps what it made for the neighbor, so adding the same Sim again gives
            // the same look even though parts of it were picked at random.
            look = ts2::scene::fullSimLook(assets, outfitCatalog.get(), madeLookOf(neighbor, *description), kEveryday);
        } else if (const auto made = ts2::scene::readMadeLookOfGroup(assets, object.groupId)) {
            look = ts2::scene::simLook(assets, *made);
        }
    }
    // Notes are the look's own remarks on what it couldn't resolve; they are logged and the build
    // goes on with the parts there are.
    for (const auto& note : look.notes)
        ts2::log::warnOnce(fmt::format("Sim {}: {}", object.id, note), "app/lot_life_sims", 265);
    if (look.parts.empty()) return false;
    // Object levels count from 1 at the scene's lowest level: with a lowest level of -1, object
    // level 1 gives -1 + 1 - 1 = -1 and level 2 gives 0.
    const std::int32_t level = scene.lowestLevel() + object.level - 1;
    ts2::scene::Actor actor =
        liveModels.addActor(look, lotTransform, level, std::to_string(object.id),
                            ts2::scene::listedAnimation(assets, look.age, look.species), scene, freeInstances);
    actor.id = static_cast<std::uint32_t>(object.id);
    actor.neutralPose = ts2::scene::neutralPoseAnimation(assets, look.age, look.species);
    actor.modelFrame = lotTransform;
    actor.floorHeight = scene.floorHeight;
    std::vector<std::string> slots, slots2;
    // With a character file the slot names come from the file, in two lists picked by 0 and 1.
    // Otherwise they come from an object definition, whose GUID depends on where the look came
    // from.
    if (file) {
        slots = ts2::scene::simSlots(assets, *file, 0);
        slots2 = ts2::scene::simSlots(assets, *file, 1);
    } else {
        // Newborns and Sims made on the lot take the GUID from words 70 and 71 of the type, low
        // half first: 0x1234 and 0x5678 give 0x56781234. With exactly 71 words there is just the
        // low half, and with fewer the GUID stays 0.
        const auto& words = object.type.words;
        std::uint32_t guid = 0;
        if (source == Source::objectTemplate) guid = object.type.guid();
        else if (words.size() > 71)
            guid = static_cast<std::uint32_t>(words[70]) | static_cast<std::uint32_t>(words[71]) << 16;
        else if (words.size() == 71) guid = words[70];
        slots = ts2::scene::definitionSlots(assets, guid, false);
        slots2 = ts2::scene::definitionSlots(assets, guid, true);
    }
    // Both lists are resolved against the rig of the actor just built, since bone numbers mean
    // nothing on another rig.
    actor.slotBones = slotBoneIndices(actor.rig.get(), slots);
    actor.slotBonesKind4 = slotBoneIndices(actor.rig.get(), slots2);
    // This has to come before the push below, which moves the actor and its parts away.
    noteSimInstances(object.id, actor, true);
    scene.actors.push_back(std::move(actor));
    return true;
}

// Turns the newborn's person data and genes into a request for a baby body, with a face edit
// blended from the two parents. The caller has already checked that gene 6 is there; an absent
// hair or eye gene goes in as empty text.
ts2::scene::SimLook LotLife::newbornLook(const SimObject& object, const ts2::sim::SavedNeighborhood::Neighbor& record) {
    const bool female = object.personDataStore && (*object.personDataStore)[65] == 1;
    ts2::scene::BabyRequest request;
    // Person data 65 uses 1 for female, while the request uses 1 for female and 2 for the rest. A
    // Sim without person data therefore gets 2.
    request.gender = female ? 1 : 2;
    request.skinTone = geneText(record, 6);
    request.hairTone = geneText(record, 1);
    request.eyeColor = geneText(record, 3);
    request.pick = record.word;
    // The text tells one blended face from another: parents 3 and 7 with region 2 taken from the
    // first give "newborn face 3 7 2=a". Both parents and each region's source must be in it,
    // since any of them changes the shape.
    std::string description = fmt::format("newborn face {} {}", record.valueA, record.valueB);
    for (const auto& [region, fromA] : record.regionSources)
        description += fmt::format(" {}={}", region, fromA ? "a" : "b");
    // Each parent is read on its own, and one whose shape isn't found goes in as an empty
    // optional, so a single known parent is still used.
    auto faceB = newbornParentFace(record.valueB);
    auto faceA = newbornParentFace(record.valueA);
    request.faceEdit = std::make_shared<const ts2::scene::MeshEdit>(ts2::scene::newbornFaceEdit(
        assets, newbornFaces, std::move(description), std::move(faceA), std::move(faceB), record.regionSources));
    return ts2::scene::babyBody(assets, babyCatalog.get(), request);
}

// Looks for the parent's face shape in its character file, then in the resources of its object
// definition. Each miss and each exception ends in nullopt, so a parent's bad data can't stop the
// newborn's body from being built.
std::optional<ts2::faceshape::FaceShape> LotLife::newbornParentFace(std::int16_t parent) {
    try {
        // A parent with a character file is settled here. The definition further down is tried
        // just for a parent that has a neighbor record but no file.
        if (parent != 0)
            if (const auto file = simulation_->characterFileOf(parent)) return ts2::scene::parentFaceShape(*file);
        const auto* record = parent != 0 ? simulation_->world.savedNeighborRecord(parent) : nullptr;
        if (!record) return std::nullopt;
        const auto* definition = simulation_->codeSource.definition(record->guid);
        if (!definition) return std::nullopt;
        // The shape is looked up by resource type within the definition's own group, so it belongs
        // to this parent's object and no other.
        if (const auto bytes = simulation_->codeSource.resource(0xCCCEF852, definition->group))
            return ts2::faceshape::readFaceShape(*bytes);
    } catch (const std::exception& e) {
        ts2::log::warnOnce(std::string("newborn face: a parent's face shape can't be read: ") + e.what(),
                           "app/lot_life_sims", 236);
    }
    return std::nullopt;
}

// Genes are stored under their number written as text, and the part before the first comma is the
// one returned: "a,b" gives "a". A value without a comma is returned whole, and a missing gene
// gives an empty string, which addSimActor tests for.
std::string geneText(const ts2::sim::SavedNeighborhood::Neighbor& record, std::uint32_t number) {
    const auto found = record.dna.find(std::to_string(number));
    if (found == record.dna.end()) return {};
    return found->second.substr(0, found->second.find(','));
}

// Moves a look prepared in the background into the live scene. Its parts refer to one another by
// the loader's ids, so each kind is added and its new scene index noted before the kind that
// refers to it: pictures, then materials, meshes, instances and last the actor. Changing that
// order would leave references at -1.
bool LotLife::addLoadedSimActor(Scene& scene, const SimObject& object, BackgroundSims::BuiltSim loaded) {
    for (const auto& note : loaded.notes)
        ts2::log::warnOnce(fmt::format("Sim {}: {}", object.id, note), "app/lot_life_sims", 83);
    if (!loaded.built) return false;
    // Turns a loader id into a scene index. An id with no entry becomes -1, which also keeps a
    // reference of -1 meaning "none".
    const auto through = [](const std::map<std::int32_t, std::int32_t>& map, std::int32_t index) {
        const auto found = map.find(index);
        return found == map.end() ? -1 : found->second;
    };
    // The id maps are members, not locals, so a later Sim can refer to a picture, material or mesh
    // that came with an earlier one and isn't sent again.
    for (auto& [id, image] : loaded.images) {
        loadedImages[id] = static_cast<std::int32_t>(scene.textures.size());
        scene.textures.push_back(std::move(image));
    }
    for (auto& [id, sequence] : loaded.pictureSequences) {
        // Sequences land in the list of environment cubes, which is indexed apart from the
        // textures. They need a map of their own, as the same number can stand in both.
        loadedPictureSequences[id] = static_cast<std::int32_t>(scene.environmentCubes.size());
        scene.environmentCubes.push_back(std::move(sequence));
    }
    for (auto& [id, material] : loaded.materials) {
        // Each of these fields holds a loader image id until this loop, so a texture field newly
        // added to the material has to be listed here too.
        for (std::int32_t* picture :
             {&material.texture, &material.maskTexture, &material.detailTexture, &material.normalMap,
              &material.causticsTexture, &material.waterNormalMaps[0], &material.waterNormalMaps[1]})
            *picture = through(loadedImages, *picture);
        material.environmentCube = through(loadedPictureSequences, material.environmentCube);
        loadedMaterials[id] = static_cast<std::int32_t>(scene.materials.size());
        scene.materials.push_back(std::move(material));
        // Set inside the loop, so a Sim that brings no new material leaves the flag as it was.
        liveModels.materialsAdded = true;
    }
    for (auto& [id, mesh] : loaded.meshes) {
        // A part with a negative material has none and is left alone. The alternate parts draw
        // from the same materials and need the same change.
        for (auto* parts : {&mesh.parts, &mesh.altParts})
            for (auto& part : *parts)
                if (part.material >= 0) part.material = through(loadedMaterials, part.material);
        loadedMeshes[id] = static_cast<std::int32_t>(scene.meshes.size());
        scene.meshes.push_back(std::move(mesh));
    }
    const std::int32_t level = scene.lowestLevel() + object.level - 1;
    // Entry i is the scene index given to the loader's instance i. The actor's parts and
    // attachments are translated through it below.
    std::vector<std::uint64_t> placed;
    placed.reserve(loaded.instances.size());
    for (auto& instance : loaded.instances) {
        instance.mesh = through(loadedMeshes, instance.mesh);
        instance.level = level;
        // Freed places are reused from the back of the list, and an index past the scene's end
        // isn't used. With 10 instances and free places 4 and 7, three new ones go to 7, 4 and
        // then 10.
        if (freeInstances.empty() || freeInstances.back() >= scene.instances.size()) {
            placed.push_back(scene.instances.size());
            scene.instances.push_back(std::move(instance));
        } else {
            placed.push_back(freeInstances.back());
            freeInstances.pop_back();
            scene.instances[placed.back()] = std::move(instance);
        }
    }
    ts2::scene::Actor actor = std::move(loaded.actor);
    // Until here a part's instance is a position in the loader's list. A position outside that
    // list makes at() throw rather than point the actor at a stranger's instance.
    for (auto& part : actor.parts) part.instance = placed.at(part.instance);
    for (auto& attachment : actor.attachments) attachment.instance = placed.at(attachment.instance);
    actor.id = static_cast<std::uint32_t>(object.id);
    actor.modelFrame = lotTransform;
    actor.floorHeight = scene.floorHeight;
    // The loader sends slot names rather than bone numbers, and they are resolved against the rig
    // that came with the actor.
    actor.slotBones = slotBoneIndices(actor.rig.get(), loaded.slots);
    actor.slotBonesKind4 = slotBoneIndices(actor.rig.get(), loaded.slots2);
    noteSimInstances(object.id, actor, true);
    scene.actors.push_back(std::move(actor));
    return true;
}

// Reports an actor's part instances as changed and keeps the Sim's own list of them in step. With
// create the list is made when missing. Without it a Sim that has no list gets none, though its
// instances are still reported. Attachments aren't recorded here.
void LotLife::noteSimInstances(std::int16_t id, const ts2::scene::Actor& actor, bool create) {
    std::vector<std::uint64_t>* drawn = nullptr;
    if (create) {
        drawn = &simDrawings[id];
    } else if (const auto found = simDrawings.find(id); found != simDrawings.end()) {
        drawn = &found->second;
        // An outfit or age change gives the actor other instances, so the old ones must go before
        // the new ones are listed.
        drawn->clear();
    }
    for (const auto& part : actor.parts) {
        changedInstances.push_back(part.instance);
        if (drawn) drawn->push_back(part.instance);
    }
}

// Covers attachments as well as body parts, for use when the whole actor goes. The outfit and age
// changes clear the parts alone, because whatever is attached stays with the Sim.
void LotLife::clearActorInstances(Scene& scene, const ts2::scene::Actor& actor) {
    for (const auto& part : actor.parts) clearInstance(scene, part.instance);
    for (const auto& attachment : actor.attachments) clearInstance(scene, attachment.instance);
}

// Lays a changed face and make-up over a look already read. An empty face material means no
// change, and the look is then left alone, overlays included.
void LotLife::applySimLook(ts2::scene::SimLook& look, const std::string& faceMaterial,
                           const std::vector<std::string>& makeup) {
    if (faceMaterial.empty()) return;
    const auto& catalog = outfitCatalog.get();
    // The overlays are replaced and not added to, or the earlier make-up would still show under
    // the new one.
    look.overlayTextures.clear();
    for (auto& [first, second] : ts2::scene::faceOverlays(assets, catalog, look.age, look.gender, look.species, makeup))
        look.overlayTextures.push_back(std::move(first));
    // Face parts have kind 2. One that already carries an override keeps it, so a material chosen
    // by the look itself wins over the changed face.
    for (auto& part : look.parts)
        if (part.kind == 2 && part.overrides.empty()) part.overrides.push_back({faceMaterial, "face"});
}

namespace {

// A Sim's look in an outfit category: from the look its outfits were made ready on, else its
// changed look, else its character file's own.
ts2::scene::SimLook currentLook(ts2::scene::Assets& assets, const std::map<std::int16_t, ts2::scene::MadeLook>& kept,
                                const std::map<std::int16_t, ts2::scene::MadeLook>& changed, std::int16_t neighbor,
                                const std::filesystem::path& file, std::uint32_t category) {
    // The outfit cache must come first: buildOutfit puts outfits on that copy, so neither the
    // changed look nor the file would show them. The last case reads from the character file, and
    // both callers put its package in use beforehand.
    if (const auto found = kept.find(neighbor); found != kept.end())
        return ts2::scene::simLook(assets, found->second, category);
    if (const auto found = changed.find(neighbor); found != changed.end())
        return ts2::scene::simLook(assets, found->second, category);
    return ts2::scene::characterSimLook(assets, file, category);
}

// The Sim's present outfit is built again from the next frame on, taking its changed look.
void wearOutfitAgain(SimObject& object) {
    // Person data 8 is the index of the outfit being worn. Queuing the same index makes
    // changeOutfits read the look afresh, though the outfit itself stays the same.
    const std::int16_t outfit = object.personDataStore ? (*object.personDataStore)[8] : std::int16_t{0};
    object.pendingOutfit = SimObject::PendingOutfit{outfit, std::nullopt};
}

} // namespace

// Records a new face material and make-up for the Sim and queues its outfit to be rebuilt. The
// look itself isn't edited: the change sits in faceChanges and applySimLook lays it over each look
// built later. A Sim without a character file, or without a face part, keeps its face and nothing
// is queued.
void LotLife::setFace(std::int16_t id, const std::vector<std::string>& makeup) {
    SimObject* object = simulation_->world.object(id);
    // A missing object gives neighbor 0 and so no file, which is why the object can be
    // dereferenced at the end without another test.
    const std::int16_t neighbor = object ? simulation_->world.neighborIdOf(*object) : 0;
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return;
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(*file);
        std::optional<ts2::scene::MadeLook> look;
        // A Sim that has aged or changed hair no longer matches its file, so the changed look is
        // asked first.
        if (const auto changed = changedSimLooks.find(neighbor); changed != changedSimLooks.end())
            look = changed->second;
        else look = ts2::scene::readMadeLook(assets, *file);
        if (!look) return;
        const auto faces = look->lists.find(ts2::scene::listKey(1, 2));
        if (faces == look->lists.end() || faces->second.empty()) return;
        // The last entry of the list is the one whose material counts. The name is found now,
        // while the character package is in use, and stored for later builds.
        std::string material = ts2::scene::partFaceMaterial(assets, faces->second.back());
        if (material.empty()) return;
        // Written only once all lookups have succeeded; a second call replaces both the material
        // and the make-up.
        faceChanges[neighbor] = FaceChange{std::move(material), makeup};
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   fmt::format("Sim {} keeps its face: its age data can't be read: {}", id, e.what()));
        // Leaves before the outfit is queued, as nothing has changed that would need rebuilding.
        return;
    }
    wearOutfitAgain(*object);
}

// Edits the Sim's look directly, unlike setFace: the hair goes into the changed look, into the
// outfit cache when there is one, and onto the actor when changeOutfits runs.
void LotLife::setHair(std::int16_t id, const ts2::scene::CategoryHairs& hair, const std::string& hairColour) {
    SimObject* object = simulation_->world.object(id);
    const std::int16_t neighbor = object ? simulation_->world.neighborIdOf(*object) : 0;
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return;
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(*file);
        auto changed = changedSimLooks.find(neighbor);
        // The first edit starts from a copy of the file's look; later ones build on what was
        // changed before, so an earlier new age or hair isn't lost.
        if (changed == changedSimLooks.end()) {
            auto look = ts2::scene::readMadeLook(assets, *file);
            if (!look) return;
            changed = changedSimLooks.emplace(neighbor, std::move(*look)).first;
        }
        const auto& catalog = outfitCatalog.get();
        ts2::scene::setHairColor(changed->second, catalog, hair, hairColour);
        // The save writes the changed look of every Sim listed here.
        agedSims.insert(neighbor);
        // currentLook prefers the cached copy over the changed look. Without this second edit, a
        // Sim with a cached outfit would go on showing its old hair.
        if (const auto cached = outfitCache.find(neighbor); cached != outfitCache.end())
            ts2::scene::setHairColor(cached->second, catalog, hair, hairColour);
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   fmt::format("Sim {} keeps its hair: its age data can't be read: {}", id, e.what()));
        return;
    }
    wearOutfitAgain(*object);
}

// Gives an empty string both for a part the catalog doesn't have and for one without a name, so
// callers can't tell the two apart.
std::string LotLife::catalogPartName(const ts2::scenegraph::Link& key) {
    const auto* part = ts2::scene::findPart(outfitCatalog.get(), key);
    if (!part) return {};
    const auto name = part->properties.find("name");
    return name != part->properties.end() ? name->second : std::string();
}

// Works from the look's properties alone; its part lists play no role in the choice, and the look
// isn't changed.
std::optional<ts2::scenegraph::Link> LotLife::appearancePartLink(const ts2::scene::MadeLook& look,
                                                                 const ts2::scenegraph::Link& part,
                                                                 std::uint32_t category, const std::string& colour,
                                                                 bool keepCustom) {
    return ts2::scene::editLookPart(outfitCatalog.get(), look.properties, part, category, colour, keepCustom);
}

// Puts the Sim back into its default outfit. An outfit GUID in person data 119 and 120 decides
// when it isn't 0; otherwise the present outfit index is queued again, unless its category is
// already 1. The actor itself is changed later, by changeOutfits.
void LotLife::wearDefaultOutfit(std::int16_t id) {
    SimObject* object = simulation_->world.object(id);
    if (!object || !object->isPerson()) return;
    const auto word = [object](std::size_t index) -> std::int16_t {
        return object->personDataStore ? (*object->personDataStore)[index] : std::int16_t{0};
    };
    // The GUID is split over two signed words, low half in 119. Going through uint16 stops a
    // negative low half from spilling into the high one: 119 = -1 and 120 = 0x12 give 0x0012FFFF.
    const std::uint32_t guid =
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(word(120))) << 16 | static_cast<std::uint16_t>(word(119));
    if (guid != 0) {
        // With both flags false the outfit goes onto the cached look and the changed look is left
        // alone. It is queued only when a variant really was put on, so a GUID with nothing
        // fitting leaves the Sim dressed as it is.
        const auto built = buildOutfit(*object, {guid, false, false});
        if (built && built->sourceApplies) object->pendingOutfit = SimObject::PendingOutfit{word(8), guid};
        return;
    }
    if (word(0x69) != 0)
        ts2::log::warnOnce("a Sim's default outfit source (person data 0x69) isn't worn yet (PR-63)",
                           "app/lot_life_sims", 421);
    if (ts2::sim::outfitCategoryFlag(word(8)) == 1) return;
    object->pendingOutfit = SimObject::PendingOutfit{word(8), std::nullopt};
}

namespace {

// True when two rigs can swap parts without renumbering: the same stretch and the same bones, by
// name and parent, in the same order. The order matters because slots and attachments hold bone
// positions, and changeOutfits keeps those numbers as they are. A missing rig matches nothing.
bool sameSkeleton(const ts2::scene::Rig* a, const ts2::scene::Rig* b) {
    if (!a || !b || a->stretch != b->stretch || a->bones.size() != b->bones.size()) return false;
    for (std::size_t i = 0; i < a->bones.size(); ++i)
        if (a->bones[i].name != b->bones[i].name || a->bones[i].parent != b->bones[i].parent) return false;
    return true;
}

} // namespace

// Carries out the outfit changes queued on the Sims. The new body is added to the scene first and
// the old parts are cleared only once it is accepted, so a refused change leaves the Sim dressed.
// The actor stays the same one, with its id, animation and attachments; its parts are replaced and
// its rig adjusted.
void LotLife::changeOutfits(Scene& scene) {
    auto& world = simulation_->world;
    for (auto& actor : scene.actors) {
        // An actor id is wider than an object id. Casting one outside this range could wrap onto
        // some other Sim: 0x10001 would become 1.
        if (actor.id < 1 || actor.id > 0x7FFF) continue;
        SimObject* object = world.object(static_cast<std::int16_t>(actor.id));
        if (!object || !object->pendingOutfit) continue;
        // The category has to be read before the request is dropped on the next line. Dropping it
        // ahead of the work means a change that fails is logged and not tried again each time this
        // runs.
        const std::uint16_t category = ts2::sim::outfitCategoryFlag(object->pendingOutfit->index);
        object->pendingOutfit.reset();
        const std::int16_t neighbor = object->isPerson() ? world.neighborIdOfGuid(object->guid()) : 0;
        const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
        if (!file || !actor.rig) {
            ts2::log::warnOnce("Change Outfit: a Sim without a character file keeps what it wears", "app/lot_life_sims",
                               534);
            continue;
        }
        try {
            const ts2::scene::LocalGroupScope groups(assets);
            assets.useCharacterPackage(*file);
            ts2::scene::SimLook look = currentLook(assets, outfitCache, changedSimLooks, neighbor, *file, category);
            // The face goes on after the look is read, since currentLook knows nothing of
            // faceChanges.
            if (const auto face = faceChanges.find(neighbor); face != faceChanges.end())
                applySimLook(look, face->second.faceMaterial, face->second.makeup);
            for (const auto& note : look.notes)
                ts2::log::warnOnce(fmt::format("Sim {}: {}", object->id, note), "app/lot_life_sims", 546);
            if (look.parts.empty()) continue;
            // This actor is a temporary one and isn't added to the scene's actors. Its parts are
            // what is wanted, so no animation is named, and it takes the old actor's placement to
            // appear where the Sim stands.
            ts2::scene::Actor dressed =
                liveModels.addActor(look, actor.placement, scene.lowestLevel() + object->level - 1,
                                    std::to_string(object->id), "", scene, freeInstances);
            if (!sameSkeleton(dressed.rig.get(), actor.rig.get())) {
                // The new parts already have instances in the scene, so a refused outfit must have
                // them cleared or they would be drawn beside the Sim.
                for (const auto& part : dressed.parts) clearInstance(scene, part.instance);
                ts2::log::warnOnce("Change Outfit: an outfit on another skeleton isn't worn yet (PR-62)",
                                   "app/lot_life_sims", 560);
                continue;
            }
            for (const auto& part : actor.parts) clearInstance(scene, part.instance);
            actor.parts = std::move(dressed.parts);
            // The rig is held through a shared pointer, so a copy is adjusted to the new look and
            // then swapped in. Other holders of the old rig see no change.
            auto rig = std::make_shared<ts2::scene::Rig>(*actor.rig);
            rig->adjustFor(look);
            actor.rig = std::move(rig);
            // Without create, a Sim whose drawings are tracked gets its list refilled from the new
            // parts, which is why the parts are moved in first.
            noteSimInstances(object->id, actor, false);
            // The rest of the pose memory stays, because the skeleton is the same. updateSimLooks
            // drops the whole entry, as its rig may differ.
            poseMemory[actor.id].lastLevel = -1;
        } catch (const std::exception& e) {
            log::write(log::Level::warning,
                       fmt::format("Sim {} keeps what it wears: the outfit can't be read: {}", object->id, e.what()));
        }
    }
}

} // namespace app

namespace app {

namespace {

// The two resource types that describe an outfit. Within one group, a record of the first and a
// record of the second belong together when their instance numbers match.
constexpr std::uint32_t kAgeDataType = 0xAC598EAC;
constexpr std::uint32_t kReferenceListType = 0xAC506764;

// The parts-map keys of the look whose lists aren't empty.
std::set<std::uint32_t> filledKeys(const ts2::scene::MadeLook& look) {
    // A key with an empty list is left out, so callers learn which combinations have something to
    // wear and not which were merely named.
    std::set<std::uint32_t> keys;
    for (const auto& [key, list] : look.lists)
        if (!list.empty()) keys.insert(key);
    return keys;
}

} // namespace

// Reads the leading decimal digits and stops at the first other character: "16 x" gives 16, while
// "-3" and "0x10" give 0. A missing key also gives 0, so it can't be told from a stored zero.
// Values past 32 bits wrap.
std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto found = properties.find(key);
    if (found == properties.end()) return 0;
    std::uint32_t value = 0;
    for (const char c : found->second) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The mask drops the top bit and what lies above it, so the value fits a non-negative int:
// 0x80000005 ms gives 5. Callers copy the number into a variable of their own before drawing
// random picks from it.
const int* startClock() {
    // The look makers' seed: the steady clock in ms when first asked, the same for the whole run.
    static const int value = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() &
        0x7FFFFFFF);
    return &value;
}

// Reads the variants of an outfit object: one look for each readable age data record in the
// definition's group. An unknown GUID gives an empty list, which callers take as nothing to put
// on.
std::vector<ts2::scene::MadeLook> LotLife::outfitParts(std::uint32_t outfitGuid) {
    std::vector<ts2::scene::MadeLook> result;
    auto& code = simulation_->codeSource;
    const auto* definition = code.definition(outfitGuid);
    if (!definition) return result;
    const std::uint32_t group = definition->group;
    // Gathered up front so that each age data record can find its list by instance. If an instance
    // comes up twice, emplace keeps the first.
    std::map<std::uint32_t, std::vector<std::byte>> references;
    for (auto& [instance, bytes] : code.resourceList(kReferenceListType, group))
        references.emplace(instance, std::move(bytes));
    for (const auto& [instance, bytes] : code.resourceList(kAgeDataType, group)) {
        // The try sits inside the loop, so a record that can't be read costs that one variant and
        // the others are still returned.
        try {
            const auto properties = ts2::propertyset::textMap(bytes);
            // A record without a reference list is still read, with no links to resolve its parts
            // through.
            std::vector<ts2::dbpf::ResourceKey> links;
            if (const auto list = references.find(instance); list != references.end())
                links = ts2::scenegraph::readReferenceList(list->second);
            result.push_back(ts2::scene::readOutfitLists(properties, links));
        } catch (const std::exception& e) {
            ts2::log::warnOnce(fmt::format("an outfit of 0x{:08X} can't be read: {}", outfitGuid, e.what()),
                               "app/lot_life_sims", 353);
        }
    }
    return result;
}

// Makes the Sim's look at the given age and returns the keys of its filled lists, or nullopt when
// the body stays as it is. The actor isn't touched; updateSimLooks exchanges it once the Sim's new
// age flag is set. The stored looks change only after the new one is complete, so a failure leaves
// the old state whole.
std::optional<std::set<std::uint32_t>> LotLife::buildNewAge(const SimObject& sim, std::uint32_t age) {
    const std::int16_t neighbor = simulation_->world.neighborIdOf(sim);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) {
        ts2::log::warnOnce("Age: a Sim without a character file keeps its body", "app/lot_life_sims", 301);
        return std::nullopt;
    }
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        std::optional<ts2::scene::MadeLook> current;
        // A Sim that has already changed on this lot ages from that look, so a new hair or an
        // earlier age step carries over.
        if (const auto changed = changedSimLooks.find(neighbor); changed != changedSimLooks.end())
            current = changed->second;
        else current = ts2::scene::readMadeLook(assets, *file);
        if (!current) return std::nullopt;
        // Copied from the start clock on each call, so within one run the picks for a Sim start
        // from the same seed.
        auto seed = static_cast<std::uint32_t>(*startClock());
        auto aged =
            ts2::scene::newAgeLook(*current, age, ts2::scene::characterFileParts(*file), outfitCatalog.get(), seed);
        if (!aged) {
            ts2::log::warnOnce("Age: a baby's, a pet's or a new young adult's body isn't built yet (PR-62)",
                               "app/lot_life_sims", 313);
            return std::nullopt;
        }
        // The keys have to be taken before the next line moves the look away.
        auto keys = filledKeys(*aged);
        changedSimLooks[neighbor] = std::move(*aged);
        agedSims.insert(neighbor);
        // The cached look still has the old body, and currentLook would prefer it. Dropping it
        // makes the next outfit start from the new age.
        outfitCache.erase(neighbor);
        return keys;
    } catch (const std::exception& e) {
        log::write(log::Level::warning, fmt::format("Sim {}: its new age can't be built: {}", sim.id, e.what()));
        return std::nullopt;
    }
}

// Readies the Sim's look for outfits and puts the requested one on it, in the cache that
// changeOutfits reads. Outfit 0 puts nothing on and just returns the keys, 1 to 0x7FFF is a number
// that isn't worn here, and anything higher is an outfit object's GUID. nullopt means there was no
// look to work on.
std::optional<ts2::sim::World::BuiltOutfit> LotLife::buildOutfit(const SimObject& sim,
                                                                 const ts2::sim::World::OutfitBuildRequest& request) {
    const std::int16_t neighbor = simulation_->world.neighborIdOf(sim);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return std::nullopt;
    // The request's outfit, refresh and keep as the Change Outfit primitive passes them.
    const std::uint32_t outfit = request.sourceGuid;
    const bool refresh = request.clearSource;
    const bool keep = request.rebuild;
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        auto cached = outfitCache.find(neighbor);
        // Outfits add up on the cached look from call to call. A refresh throws that away and
        // starts over from the changed look, or from the file when there is none.
        if (cached == outfitCache.end() || refresh) {
            std::optional<ts2::scene::MadeLook> current;
            if (const auto changed = changedSimLooks.find(neighbor); changed != changedSimLooks.end())
                current = changed->second;
            else current = ts2::scene::readMadeLook(assets, *file);
            if (!current) return std::nullopt;
            // The entry can already exist on a refresh, so it is assigned and not just inserted; a
            // plain insert would keep the old look.
            cached = outfitCache.insert_or_assign(neighbor, ts2::scene::outfitReadyLook(*current)).first;
        }
        ts2::sim::World::BuiltOutfit built;
        // A reference into the cache, so what putOnOutfit does below stays there for the next
        // build.
        auto& look = cached->second;
        if (outfit >= 1 && outfit <= 0x7FFF) {
            ts2::log::warnOnce(
                "Change Outfit: an outfit numbered in the neighborhood's age data isn't worn yet (PR-63)",
                "app/lot_life_sims", 384);
        } else if (outfit != 0) {
            // The chosen variant points into this list, so the list must outlive the call that
            // puts it on. The choice goes by the look's own age and gender, with the Sim's GUID to
            // help pick.
            const auto variants = outfitParts(outfit);
            if (const auto* variant =
                    ts2::scene::outfitVariant(variants, propertyNumber(look.properties, "age"),
                                              propertyNumber(look.properties, "gender"), sim.guid())) {
                for (const auto& note : ts2::scene::putOnOutfit(look, *variant))
                    ts2::log::warnOnce(fmt::format("Change Outfit: {}", note), "app/lot_life_sims", 391);
                // Stays false when no variant fits; wearDefaultOutfit relies on that to leave the
                // Sim's clothes alone.
                built.sourceApplies = true;
            }
        }
        // Copies the outfit into the changed look, so it survives a later refresh of the cache,
        // which starts from there.
        if (keep) changedSimLooks[neighbor] = look;
        built.keys = filledKeys(look);
        return built;
    } catch (const std::exception& e) {
        log::write(log::Level::warning, fmt::format("Sim {}: its outfit can't be built: {}", sim.id, e.what()));
        return std::nullopt;
    }
}

// Gives the actors of Sims flagged with a new age the body buildNewAge made. Since the skeleton
// may differ, the rig, animation, slots and attachment bones are exchanged along with the parts;
// the actor's id, placement and attached objects stay. A Sim whose new body can't be built keeps
// the old one.
void LotLife::updateSimLooks(Scene& scene) {
    auto& world = simulation_->world;
    for (auto& actor : scene.actors) {
        if (actor.id < 1 || actor.id > 0x7FFF) continue;
        SimObject* object = world.object(static_cast<std::int16_t>(actor.id));
        if (!object || !object->newAgeFlag) continue;
        // Dropped before the work, so a Sim that can't be rebuilt isn't tried again each time this
        // runs.
        object->newAgeFlag.reset();
        const std::int16_t neighbor = object->isPerson() ? world.neighborIdOfGuid(object->guid()) : 0;
        const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
        const auto changed = changedSimLooks.find(neighbor);
        // The changed look is what the new body is built from. Without one there is nothing newer
        // than what the actor already shows.
        if (!file || !actor.rig || changed == changedSimLooks.end()) continue;
        try {
            const ts2::scene::LocalGroupScope groups(assets);
            assets.useCharacterPackage(*file);
            const std::int16_t outfit = object->personDataStore ? (*object->personDataStore)[8] : std::int16_t{0};
            // Built from the changed look and not from the outfit cache, which buildNewAge emptied
            // for this Sim. The category follows the outfit in person data 8, so the Sim keeps the
            // same kind of clothing.
            const ts2::scene::SimLook look =
                ts2::scene::simLook(assets, changed->second, ts2::sim::outfitCategoryFlag(outfit));
            for (const auto& note : look.notes)
                ts2::log::warnOnce(fmt::format("Sim {}: {}", object->id, note), "app/lot_life_sims", 460);
            if (look.parts.empty()) continue;
            ts2::scene::Actor aged = liveModels.addActor(
                look, actor.placement, scene.lowestLevel() + object->level - 1, std::to_string(object->id),
                ts2::scene::listedAnimation(assets, look.age, look.species), scene, freeInstances);
            // Without a rig the new body can't take over the attachments, so its instances are
            // cleared and the old body stays.
            if (!aged.rig) {
                for (const auto& part : aged.parts) clearInstance(scene, part.instance);
                continue;
            }
            for (const auto& part : actor.parts) clearInstance(scene, part.instance);
            // Attachments are carried to the new skeleton by bone name: one on old bone 12 moves
            // to wherever the new rig has that name, perhaps 15. This must be done before the rig
            // is replaced below, since the old rig is what gives the name. A bone number outside
            // the old rig becomes -1.
            for (auto& attachment : actor.attachments) {
                const std::int32_t bone = attachment.bone;
                attachment.bone = bone >= 0 && static_cast<std::size_t>(bone) < actor.rig->bones.size()
                                      ? aged.rig->boneIndex(actor.rig->bones[static_cast<std::size_t>(bone)].name)
                                      : -1;
            }
            actor.age = aged.age;
            actor.gender = aged.gender;
            actor.rig = std::move(aged.rig);
            // The base animation is taken whole, start, rate and looping included, because it was
            // chosen for the new age. Clips running on the old rig aren't carried over.
            actor.baseClip = std::move(aged.baseClip);
            actor.baseStart = aged.baseStart;
            actor.baseRate = aged.baseRate;
            actor.baseLoops = aged.baseLoops;
            actor.clips.clear();
            actor.parts = std::move(aged.parts);
            actor.neutralPose = ts2::scene::neutralPoseAnimation(assets, look.age, look.species);
            // The names are those of the character file as before, but the bone numbers must be
            // found again on the new rig.
            actor.slotBones = slotBoneIndices(actor.rig.get(), ts2::scene::simSlots(assets, *file, 0));
            actor.slotBonesKind4 = slotBoneIndices(actor.rig.get(), ts2::scene::simSlots(assets, *file, 1));
            noteSimInstances(object->id, actor, false);
            // Remembered poses belong to the old skeleton, so the next pose has to start without
            // them.
            poseMemory.erase(actor.id);
            // A Sim that ages twice before it is collected is listed once. takeAgedSim empties
            // this list.
            if (std::find(agedActors.begin(), agedActors.end(), object->id) == agedActors.end())
                agedActors.push_back(object->id);
        } catch (const std::exception& e) {
            log::write(log::Level::warning,
                       fmt::format("Sim {} keeps its body: its new age can't be built: {}", object->id, e.what()));
        }
    }
}

// Gathers what a save needs for a changed face: the skin's face material name, the make-up
// overlays and the make-up ids as text. It gives nullopt with a warning when the catalog has no
// fitting face or its material can't be read.
std::optional<LotLife::NewSimFace> LotLife::newSimFace(const std::map<std::string, std::string>& properties,
                                                       const std::vector<std::string>& makeup) {
    const auto skin = properties.find("skincolor");
    const std::string skinColor = skin != properties.end() ? skin->second : std::string();
    // The face is looked up by age, gender and skin colour from the look's properties. An absent
    // colour goes in as empty text and absent numbers as 0.
    const auto face = ts2::scene::skinFace(assets, propertyNumber(properties, "age"),
                                           propertyNumber(properties, "gender"), skinColor);
    if (!face) {
        log::write(log::Level::warning, "save: a Sim's new face is left out: the catalog has no skin face for it");
        return std::nullopt;
    }
    NewSimFace result;
    try {
        result.faceMaterial = ts2::scenegraph::readMaterialDefinition(*face).name;
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   std::string("save: a Sim's new face is left out: its skin face material can't be read: ") +
                       e.what());
        return std::nullopt;
    }
    // The name is stored without its type ending: "face_txmt" becomes "face". A name without the
    // ending stays whole.
    if (result.faceMaterial.size() >= 5 && result.faceMaterial.ends_with("_txmt"))
        result.faceMaterial.resize(result.faceMaterial.size() - 5);
    result.overlays =
        ts2::scene::faceOverlays(assets, outfitCatalog.get(), propertyNumber(properties, "age"),
                                 propertyNumber(properties, "gender"), propertyNumber(properties, "species"), makeup);
    for (const auto& entry : makeup) result.makeup.push_back(ts2::sim::guidText(entry));
    return result;
}

// Lists the looks to be saved, one for each Sim that aged or had its hair changed. A Sim listed
// without a character file or a changed look is passed over.
std::vector<LotLife::ChangedLook> LotLife::changedLooks() {
    std::vector<ChangedLook> result;
    for (const std::int16_t neighbor : agedSims) {
        const auto file = simulation_->characterFileOf(neighbor);
        const auto changed = changedSimLooks.find(neighbor);
        if (!file || changed == changedSimLooks.end()) continue;
        // The look is copied behind a pointer to const, so a change made on the lot after this
        // call doesn't alter what is being saved.
        ChangedLook entry{neighbor, *file, std::make_shared<const ts2::scene::MadeLook>(changed->second)};
        if (const auto face = faceChanges.find(neighbor); face != faceChanges.end()) {
            // If the new face can't be made this stays empty and the changed look is saved all the
            // same. The face uses the changed look's properties, so a Sim that has aged gets the
            // face of its new age.
            entry.newFace = newSimFace(changed->second.properties, face->second.makeup);
            if (const auto* record = simulation_->world.savedNeighborRecord(neighbor)) entry.objectGuid = record->guid;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::optional<LotLife::NewSimDescription> newSimDescription(const ts2::sim::SavedNeighborhood::Neighbor& record) {
    // Make New Character keeps its four values in the record's bytes, low byte first.
    if (!ts2::sim::madeInOutfit(record)) return std::nullopt;
    // Value n is read from bytes 4n to 4n + 3. Bytes 4 to 7 holding 78 56 34 12 make value 1 equal
    // to 0x12345678. The four values together take the record's first 16 bytes.
    const auto value = [&record](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{record.bytes[at * 4 + i]} << (8 * i);
        return v;
    };
    return LotLife::NewSimDescription{value(0), value(1), value(2), value(3)};
}

// Drops the lists that don't suit the Sim. Age and gender are sets of bits, and 0 in a list means
// it fits anybody: a list with age 0x18 suits a Sim with age 8, as 0x18 & 8 isn't 0, but not one
// with age 4.
std::vector<ts2::scene::MadeLook> fittingOutfitLists(std::vector<ts2::scene::MadeLook> lists,
                                                     const LotLife::NewSimDescription& description) {
    const auto fits = [](std::uint32_t value, std::uint32_t bits) { return value == 0 || (value & bits) != 0; };
    std::erase_if(lists, [&](const ts2::scene::MadeLook& list) {
        return !fits(ts2::propertyset::uintValue(list.properties, "age"), description.age) ||
               !fits(ts2::propertyset::uintValue(list.properties, "gender"), description.gender);
    });
    return lists;
}

// Makes the look of a Sim created on the lot the first time it is asked for and returns the kept
// one afterwards. The result depends on a random pick, so without keeping it the Sim could change
// clothes and features whenever its actor is built.
const ts2::scene::MadeLook& LotLife::madeLookOf(std::int16_t neighbor, const NewSimDescription& description) {
    if (const auto made = newSimLooks.find(neighbor); made != newSimLooks.end()) return made->second;
    // The outfit's lists that fit the Sim's age and gender; one of several is taken at random.
    std::vector<ts2::scene::MadeLook> lists;
    // Without an outfit GUID the lists stay empty and the look is made from the request and the
    // catalog alone.
    if (description.outfitGuid != 0) lists = fittingOutfitLists(outfitParts(description.outfitGuid), description);
    if (lists.size() >= 2) {
        // Seeded with the steady clock's milliseconds since the run started, as read now.
        auto pick = static_cast<std::uint32_t>(steadyNs() / 1'000'000 - *startClock());
        ts2::scene::MadeLook chosen =
            std::move(lists[ts2::scene::randomIndex(pick, static_cast<std::uint32_t>(lists.size()))]);
        // The chosen list sits inside the vector that assign overwrites, so it is moved out to a
        // local first. After this at most one list is left.
        lists.assign(1, std::move(chosen));
    }
    const ts2::scene::LookRequest request{description.age, description.gender,
                                          static_cast<std::int32_t>(description.skinTone)};
    // A second seed, apart from the one that picked the outfit list: this one is the same
    // throughout the run, while the other moves with the clock.
    auto state = static_cast<std::uint32_t>(*startClock());
    return newSimLooks.emplace(neighbor, ts2::scene::makeLook(request, lists, outfitCatalog.get(), state))
        .first->second;
}

// Hands out the Sims whose actors got a new body, one per call and lowest id first, until none is
// left: with 9, 4 and 7 waiting, the calls give 4, 7, 9 and then nullopt.
std::optional<std::int16_t> LotLife::takeAgedSim() {
    if (agedActors.empty()) return std::nullopt;
    const auto first = std::min_element(agedActors.begin(), agedActors.end());
    const std::int16_t id = *first;
    agedActors.erase(first);
    return id;
}

// Builds an actor in everyday clothes for a picture, with the Sim's changed look and face,
// whatever it wears on the lot. Exceptions pass through, and both callers turn them into a warning
// of their own.
std::optional<ts2::scene::Actor> LotLife::everydayActor(Scene& scene, std::int16_t neighbor,
                                                        const std::filesystem::path& characterFile,
                                                        const ts2::scene::Transform& placement,
                                                        const std::string& name) {
    constexpr std::uint32_t kEveryday = 1;
    // Declared outside the block because the actor is built from it after the groups have been put
    // back.
    ts2::scene::SimLook look;
    {
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(characterFile);
        look = currentLook(assets, outfitCache, changedSimLooks, neighbor, characterFile, kEveryday);
        if (const auto face = faceChanges.find(neighbor); face != faceChanges.end())
            applySimLook(look, face->second.faceMaterial, face->second.makeup);
    }
    return pictureActor(scene, look, placement, name, ts2::scene::listedAnimation(assets, look.age, look.species));
}

// Gives an actor for a portrait when the Sim wears something other than its plain everyday look.
// nullopt also covers an object that isn't a person, a Sim without a character file and a look
// that can't be built.
std::optional<ts2::scene::Actor> LotLife::portraitActor(Scene& scene, std::int16_t id) {
    const auto& world = simulation_->world;
    const SimObject* object = world.object(id);
    if (!object || !object->isPerson()) return std::nullopt;
    const auto person = [object](std::size_t index) -> std::int16_t {
        return object->personDataStore ? (*object->personDataStore)[index] : std::int16_t{0};
    };
    // A Sim in its everyday look already shows it; its portrait is the character file's own.
    if (ts2::sim::outfitCategoryFlag(person(8)) == 1 && person(119) == 0 && person(120) == 0) return std::nullopt;
    const std::int16_t neighbor = world.neighborIdOf(*object);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return std::nullopt;
    try {
        // The default placement puts the Sim at the origin and not where it stands on the lot.
        return everydayActor(scene, neighbor, *file, ts2::scene::Transform{}, "portrait");
    } catch (const std::exception& e) {
        ts2::log::warnOnce(fmt::format("portraits: a Sim's everyday outfit can't be built: {}", e.what()),
                           "app/lot_life_sims", 962);
        return std::nullopt;
    }
}

// Works from a neighbor id and not from an object, so a family member who isn't on the lot can be
// pictured too.
std::optional<ts2::scene::Actor> LotLife::familyPictureActor(Scene& scene, std::int16_t neighbor,
                                                             const ts2::scene::Transform& placement) {
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return std::nullopt;
    try {
        return everydayActor(scene, neighbor, *file, placement, "familyPicture");
    } catch (const std::exception& e) {
        ts2::log::warnOnce(fmt::format("family picture: a Sim can't be built: {}", e.what()), "app/lot_life_sims", 987);
        return std::nullopt;
    }
}

namespace {

// Positions in the person data. The same numbers serve for a Sim on the lot and for a saved
// neighbor record, which lets familyMember read either one.
constexpr std::size_t kSpeciesWord = 186, kAgeWord = 58, kGenderWord = 65;

// Gives 0 when the Sim has no person data, the same value familyMember uses for a record that is
// too short.
std::int16_t personWord(const SimObject& sim, std::size_t index) {
    return sim.personDataStore ? (*sim.personDataStore)[index] : std::int16_t{0};
}

// The member's species, age and gender: from its Sim on the lot when there is one, else from its
// neighbor record (the lot's changed copy first), each word 0 when the record is too short.
LotLife::FamilyMember familyMember(const ts2::sim::World& world, std::int16_t neighbor, std::uint32_t guid) {
    LotLife::FamilyMember member;
    member.neighborId = neighbor;
    member.memberId = guid;
    for (const auto& [id, object] : world.objects) {
        // An object marked as removed may still be in the list. It is skipped, so that member's
        // values come from its record instead.
        if (id <= 0 || !object || object->removed || !object->isPerson()) continue;
        if (world.neighborIdOf(*object) != neighbor) continue;
        member.species = personWord(*object, kSpeciesWord);
        member.age = personWord(*object, kAgeWord);
        member.gender = personWord(*object, kGenderWord);
        // The first matching Sim settles all three values, so they aren't mixed with those of the
        // record.
        return member;
    }
    member.species = world.neighborPersonValue(neighbor, kSpeciesWord);
    member.age = world.neighborPersonValue(neighbor, kAgeWord);
    member.gender = world.neighborPersonValue(neighbor, kGenderWord);
    return member;
}

} // namespace

// Collects the household's members and hands them, with two ways to look up how they are related,
// to arrangeFamilyPicture. There is no picture without a household or when none of its members can
// be found.
std::optional<ts2::sim::FamilyPicture> LotLife::familyPicture() const {
    const ts2::sim::World& world = simulation().world;
    const auto household = world.householdFamily();
    if (!household) return std::nullopt;
    std::vector<FamilyMember> members;
    for (const std::uint32_t guid : ts2::sim::savedFamilyMembers(world, *household)) {
        // The GUID lookup comes first. The plain neighbor id is tried only when it finds nothing,
        // and only for a number from 1 to 0x7FFF that has a record, so the cast can't cut a real
        // GUID short.
        std::int16_t neighbor = world.neighborIdOfGuid(guid);
        // Family records listing their Sims by neighbor id rather than by GUID are read too.
        if (neighbor == 0 && guid > 0 && guid <= 0x7FFF && world.savedNeighborRecord(static_cast<std::int16_t>(guid)))
            neighbor = static_cast<std::int16_t>(guid);
        // A member that neither reading resolves is left out of the picture, and the others are
        // still arranged.
        if (neighbor == 0) continue;
        members.push_back(familyMember(world, neighbor, guid));
    }
    if (members.empty()) return std::nullopt;
    ts2::sim::FamilyPictureLookups lookups;
    // Both lookups hold the world by reference, so they must not be kept beyond the call they are
    // made for. Missing ties count as an empty list.
    lookups.ties = [&world](std::int16_t neighbor, ts2::famt::TieType type) {
        auto ties = world.familyTies(neighbor, static_cast<std::uint32_t>(type));
        return ties ? std::move(*ties) : std::vector<std::int16_t>{};
    };
    // A pair with no relationship gives nullopt, which keeps it apart from one whose values are
    // all 0. The direction counts: from and to aren't interchangeable.
    lookups.relationship = [&world](std::int16_t from, std::int16_t to) -> std::optional<std::vector<std::int32_t>> {
        const auto* values = world.findRelationship(from, to);
        if (!values) return std::nullopt;
        return std::vector<std::int32_t>(values->begin(), values->end());
    };
    return ts2::sim::arrangeFamilyPicture(members, lookups);
}

// Takes just the camera from the arrangement; where the members stand has no bearing on the stage.
std::optional<ts2::scene::FamilyPictureStage> LotLife::familyPictureStage(const ts2::sim::FamilyPicture& layout) {
    return ts2::scene::neighborhoodPortraitSetup(assets, layout.camera);
}

// The age comes in as a flag, and portraitAgeIndex turns it into the index by which the cameras
// are chosen.
std::optional<ts2::scene::PictureCamera> LotLife::portraitCamera(std::uint32_t ageFlag) {
    return ts2::scene::portraitCamera(assets, ts2::scene::portraitAgeIndex(static_cast<int>(ageFlag)));
}

} // namespace app

#include "sim/save/lot_save_entered.hpp"

#include "content/save_transaction.hpp"
#include "content/unpacked_bytes.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/model_names.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/lot_save_map.hpp"
#include "sim/save/lot_save_scene.hpp"
#include "sim/vm/game_inventory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ts2::sim {

LotSaveCounts fillLotPackage(dbpf::PackageImage& image, LotSimulation& simulation, const LotCameraView* camera,
                             const std::set<std::int16_t>& newCharacters, const EnteredLotSave& callbacks) {
    using namespace lot_save_detail;
    TypeOwners owners;
    if (const auto table = typeTableOf(image)) {
        for (const auto& entry : table->entries) {
            const auto* definition = simulation.codeSource.definition(entry.definitionId);
            if (definition == nullptr) continue;
            const auto typeId = static_cast<std::int16_t>(entry.typeId);
            owners.groupToType.emplace(definition->group, typeId);
            owners.typeToGroup.emplace(typeId, definition->group);
            if (!owners.codeSignatures.contains(entry.definitionId))
                owners.codeSignatures.emplace(entry.definitionId, typeSignature(simulation.codeSource, *definition));
        }
    }
    owners.autonomy = simulation.vm.autonomyTuning ? *simulation.vm.autonomyTuning
                                                   : readAutonomyTuning(simulation.codeSource.autonomyTuning());
    owners.startUpObjects.insert(simulation.madeAtStart.begin(), simulation.madeAtStart.end());
    owners.newCharacters = newCharacters;
    owners.shownPlacement = callbacks.shownPlacement;
    owners.posedJoints = callbacks.posedJoints;
    owners.runningEffects = callbacks.runningEffects;
    owners.blendWeights = callbacks.blendWeights;
    // The model a new object's scene record names: its own model text, else its model index's name.
    owners.modelName = [&simulation](const SimObject& object) {
        const auto group = object.groupId;
        return modelNameOf(object, [&simulation, group](std::uint16_t index) {
            return simulation.codeSource.text(group, kModelStrings, index);
        });
    };
    // Asked at a scene point (the object's y, x): the simulation's heights take its own (x, y),
    // so a point off the diagonal would read another tile's floor (a deck's landing the storey's).
    owners.floorHeight = [&simulation](int level, float sceneX, float sceneY) {
        return simulation.groundHeight(level, sceneY, sceneX) +
               simulation.world.platformLift(level - 1, sceneY, sceneX);
    };
    addNewObjectTypes(
        image, simulation.world, simulation.codeSource,
        [&simulation](std::int16_t neighbor) {
            const auto file = simulation.characterFileOf(neighbor);
            return file ? file->filename().string() : std::string();
        },
        owners);
    return fillLotPackage(image, simulation.world, simulation.vm.globals, simulation.vm.randomState, owners, camera);
}

std::uint64_t savedFormDigest(LotSimulation& simulation) {
    struct Kept {
        SimObject* object;
        std::int32_t sleepTicks;
        std::uint8_t resumeResult;
        std::int32_t lastQueueId;
        std::int16_t interactionTarget;
        std::string runningName;
        std::vector<std::int32_t> queueIds; // running, pending, queue, then the frames
        std::vector<std::int16_t> frameMes;
    };
    std::vector<Kept> kept;
    for (auto& [id, object] : simulation.world.objects) {
        auto& thread = object->thread;
        Kept k{object.get(),
               thread.sleepTicks,
               thread.resumeResult,
               object->lastQueueId,
               object->interactionTarget,
               object->runningName,
               {}};
        // The Sim's interaction target and the running interaction's name are not saved: a load
        // takes them from the pending, else the running interaction, and a Sim with neither keeps
        // none.
        if (!object->running) object->runningName.clear();
        const auto targetOf = [](const QueuedInteraction& q) { return q.secondId != 0 ? q.secondId : q.target; };
        object->interactionTarget = object->pending   ? targetOf(*object->pending)
                                    : object->running ? targetOf(*object->running)
                                                      : std::int16_t{0};
        if (!thread.resumePending) {
            if (thread.sleepTicks == 1) thread.sleepTicks = 0;
            thread.resumeResult = 0;
        }
        std::vector<QueuedInteraction*> order;
        if (object->running) order.push_back(&*object->running);
        if (object->pending) order.push_back(&*object->pending);
        for (auto& q : object->queue) order.push_back(&q);
        std::unordered_map<std::int32_t, std::int32_t> renewed;
        std::int32_t next = 0;
        for (auto* q : order) {
            k.queueIds.push_back(q->queueId);
            renewed.emplace(q->queueId, ++next);
            q->queueId = next;
        }
        object->lastQueueId = next;
        for (auto& frame : thread.frames) {
            k.queueIds.push_back(frame.queueId);
            const auto found = renewed.find(frame.queueId);
            frame.queueId = found != renewed.end() ? found->second : 0;
            // A frame pushed in the run names no 'me' of its own; a load reads that as the object itself.
            k.frameMes.push_back(frame.me);
            if (frame.me == 0) frame.me = id;
        }
        kept.push_back(std::move(k));
    }
    // A want clock is saved as its value alone: a reload starts it anew from the want counter.
    std::vector<std::pair<WantClock*, std::int32_t>> clocks;
    for (auto& [id, clock] : simulation.world.wantClocks) {
        clocks.emplace_back(&clock, clock.lastCounter);
        clock.lastCounter = simulation.world.wantCounter;
    }
    const double now = simulation.world.clockMs;
    // An object's clip is saved only while it plays, and a reload takes it up playing on for good, its
    // events and end no longer told: the object's own code plays the next one. An older clip under it
    // comes back only when it plays backward, cut where the newer one began.
    const auto reloaded = [now](const std::optional<PlayedAnimation>& played) -> std::optional<PlayedAnimation> {
        if (!played || lot_save_detail::playedEnded(*played, now)) return std::nullopt;
        PlayedAnimation a;
        a.name = played->name;
        a.start = played->start;
        a.speed = played->speed;
        a.length = std::numeric_limits<float>::infinity();
        return a;
    };
    std::vector<std::pair<SimObject*, std::array<std::optional<PlayedAnimation>, 2>>> objectClips;
    for (auto& [id, object] : simulation.world.objects) {
        if (object->isPerson() || (!object->mainAnimation && !object->secondAnimation)) continue;
        auto main = reloaded(object->mainAnimation);
        auto second = main && object->secondAnimation && object->secondAnimation->speed < 0
                          ? reloaded(object->secondAnimation)
                          : std::nullopt;
        objectClips.push_back({object.get(),
                               {std::exchange(object->mainAnimation, std::move(main)),
                                std::exchange(object->secondAnimation, std::move(second))}});
    }
    // A played clip is saved as the whole milliseconds it has played: it starts again that long before the clock.
    const auto savedStart = [now](double start) { return now - std::floor(std::clamp(now - start, 0.0, 1e9)); };
    std::vector<std::pair<double*, double>> starts;
    for (auto& [id, object] : simulation.world.objects) {
        std::vector<double*> own;
        if (!object->isPerson())
            for (auto* played : {&object->mainAnimation, &object->secondAnimation})
                if (*played) own.push_back(&(*played)->start);
        for (auto& overlay : object->overlays) own.push_back(&overlay.start);
        for (auto* start : own) {
            starts.emplace_back(start, *start);
            *start = savedStart(*start);
        }
    }
    // Wants and fears are saved without their empty slots; a reload grows them back to the slot counts.
    std::vector<std::pair<std::vector<swaf::Want>*, std::vector<swaf::Want>>> lists;
    const auto* hood = simulation.world.savedNeighborhood.get();
    for (const bool fears : {false, true})
        for (auto& [id, list] : fears ? simulation.world.fearsCache : simulation.world.wantsCache) {
            std::int32_t slots = fears ? 3 : 4;
            if (hood)
                if (const auto it = hood->wantSlots.find(id); it != hood->wantSlots.end())
                    slots = fears ? it->second.fears : it->second.wants;
            std::vector<swaf::Want> saved;
            for (const auto& want : list)
                if (want.wantId != 0) saved.push_back(want);
            if (slots > 0 && saved.size() < static_cast<std::size_t>(slots))
                saved.resize(static_cast<std::size_t>(slots));
            lists.emplace_back(&list, std::exchange(list, std::move(saved)));
        }
    // A Sim's clip is saved on its sim channel and comes back as its sim animation, not as a played
    // clip: the behaviour code plays the next one.
    std::vector<std::pair<SimObject*, std::array<std::optional<PlayedAnimation>, 2>>> simClips;
    for (auto& [id, object] : simulation.world.objects)
        if (object->isPerson() && (object->mainAnimation || object->secondAnimation))
            simClips.push_back({object.get(),
                                {std::exchange(object->mainAnimation, std::nullopt),
                                 std::exchange(object->secondAnimation, std::nullopt)}});
    const auto digest = simulation.digest();
    for (auto& [object, clips] : simClips) {
        object->mainAnimation = std::move(clips[0]);
        object->secondAnimation = std::move(clips[1]);
    }
    for (auto& [list, kept] : lists) *list = std::move(kept);
    for (auto& [start, value] : starts) *start = value;
    for (auto& [object, clips] : objectClips) {
        object->mainAnimation = std::move(clips[0]);
        object->secondAnimation = std::move(clips[1]);
    }
    for (auto& [clock, lastCounter] : clocks) clock->lastCounter = lastCounter;
    for (auto& k : kept) {
        auto& object = *k.object;
        object.thread.sleepTicks = k.sleepTicks;
        object.thread.resumeResult = k.resumeResult;
        object.lastQueueId = k.lastQueueId;
        object.interactionTarget = k.interactionTarget;
        object.runningName = std::move(k.runningName);
        std::size_t i = 0;
        if (object.running) object.running->queueId = k.queueIds[i++];
        if (object.pending) object.pending->queueId = k.queueIds[i++];
        for (auto& q : object.queue) q.queueId = k.queueIds[i++];
        std::size_t j = 0;
        for (auto& frame : object.thread.frames) {
            frame.queueId = k.queueIds[i++];
            frame.me = k.frameMes[j++];
        }
    }
    return digest;
}

EnteredLotSaveResult saveEnteredLot(LotSimulation& simulation, const std::filesystem::path& lotPackage,
                                    const std::filesystem::path& neighborhoodFolder, const paths::SaveFolder& folder,
                                    EnteredLotSave save, platform::SaveFileOps& ops) {
    EnteredLotSaveResult result;
    if (!folder.held) {
        result.error = "the save folder is not held by this game";
        return result;
    }
    try {
        // A lot package that is a link is never written through: the save would land wherever it
        // points, outside the save folder perhaps.
        std::error_code linkError;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(lotPackage, linkError))) {
            const auto target = std::filesystem::weakly_canonical(lotPackage, linkError);
            const auto root = std::filesystem::weakly_canonical(folder.folder, linkError);
            const auto inside =
                std::mismatch(root.begin(), root.end(), target.begin(), target.end()).first == root.end();
            result.error = fmt::format("the lot's package {} is a link to {} the save folder, which Orvane doesn't "
                                       "save through",
                                       lotPackage.filename().string(), inside ? "elsewhere in" : "outside");
            return result;
        }
        std::vector<std::byte> lotBytes;
        std::string lotFailure = "it is empty";
        try {
            lotBytes = content::readWholeFile(lotPackage, ops);
        } catch (const std::exception& e) {
            lotFailure = e.what();
        }
        if (lotBytes.empty()) {
            result.error = "the lot's package could not be read: " + lotFailure;
            return result;
        }
        const auto hoodPackage =
            neighborhoodFolder / (neighborhoodFolder.filename().string() + "_Neighborhood.package");
        std::vector<std::byte> hoodBytes;
        try {
            hoodBytes = content::readWholeFile(hoodPackage, ops);
        } catch (const std::exception&) {}
        if (hoodBytes.empty()) {
            result.error = "the neighborhood's package could not be read";
            return result;
        }
        dbpf::PackageImage lotImage(lotBytes);
        if (!lotWritable(lotImage)) {
            result.error = "the lot was last saved by an older version of the game, which Orvane cannot write yet";
            return result;
        }
        // Sims added on the lot get their character files first: the lot and the neighborhood
        // keep only the Sims whose files this save creates (or an earlier one did).
        NewCharacterFiles newFiles;
        if (save.characterAssets) {
            newFiles = writeNewCharacterFiles(simulation, *save.characterAssets, neighborhoodFolder, save.madeLooks);
            if (!newFiles.leftOutReason.empty())
                log::write(log::Level::warning, "save: the Sims made this run are left out: " + newFiles.leftOutReason);
            save.newCharacters.insert(newFiles.withFile.begin(), newFiles.withFile.end());
        }
        result.counts = fillLotPackage(lotImage, simulation, save.camera, save.newCharacters, save);
        if (save.buildData) result.buildRecords = save.buildData(lotImage);
        dbpf::PackageImage hoodImage(hoodBytes);
        const bool allNewSimsWritten =
            std::all_of(simulation.world.newNeighbors.begin(), simulation.world.newNeighbors.end(),
                        [&save](std::int16_t id) { return save.newCharacters.contains(id); });
        const std::int32_t lotNumber = save.lotNumber ? *save.lotNumber : simulation.world.lotNumber.value_or(-1);
        result.neighborhood = fillNeighborhoodPackage(hoodImage, lotImage, lotNumber, simulation.world,
                                                      simulation.vm.globals, allNewSimsWritten);
        result.simDescriptions = static_cast<std::uint32_t>(result.neighborhood.simDescriptions);

        content::SaveTransaction transaction(folder, ops);
        transaction.add(lotPackage, lotImage.toBytes(), false);
        transaction.add(hoodPackage, hoodImage.toBytes(), false);
        // New files are created, never put over a file of the same name.
        std::vector<std::uint64_t> newMaterials;
        for (auto& file : newFiles.files) {
            dbpf::Package package{std::span<const std::byte>(file.bytes)};
            for (const auto& entry : package.entries)
                if (entry.key.type == kMaterialType)
                    newMaterials.push_back((std::uint64_t{entry.key.instanceHigh} << 32) | entry.key.instance);
            transaction.add(file.path, std::move(file.bytes), true);
        }
        for (auto& extra : save.extraPackages) transaction.add(extra.path, std::move(extra.bytes), extra.create);
        // Sims whose look changed: their files are rebuilt in memory and replaced with the lot. The
        // face material names taken are gathered once per save and grow with every face saved, so
        // no two files of the folder take one name.
        std::optional<MaterialNames> usedNames;
        for (const auto& changed : save.changedLooks) {
            std::vector<std::byte> file;
            try {
                file = content::readWholeFile(changed.characterFile, ops);
            } catch (const std::exception&) {}
            if (file.empty()) {
                result.error = "a character file could not be read";
                return result;
            }
            std::vector<std::byte> bytes;
            try {
                if (!changed.look) throw std::runtime_error("the Sim has no made look");
                bytes = updateCharacterResources(file, *changed.look);
            } catch (const std::exception& error) {
                log::write(log::Level::warning, std::string("save: a Sim's changed look is left out: ") + error.what());
                continue;
            }
            if (changed.newFace) {
                if (!usedNames) {
                    usedNames = usedFaceMaterials(changed.characterFile.parent_path());
                    for (const auto name : newMaterials) usedNames->insert(name);
                }
                try {
                    auto face = updateCharacterFace(bytes, *changed.newFace, changed.firstNumber, *usedNames);
                    bytes = std::move(face.bytes);
                    usedNames->insert(face.takenMaterial);
                    result.savedFaces.push_back(changed.simId);
                } catch (const std::exception& error) {
                    log::write(log::Level::warning, std::string("save: a Sim's new face is left out: ") + error.what());
                }
            }
            transaction.add(changed.characterFile, std::move(bytes), false);
            result.rewrittenFiles.push_back(changed.characterFile);
        }
        // An object moved into the game-wide inventory must not be lost with a crash before the
        // run ends: the inventory is saved with the lot that lost the object.
        std::optional<std::vector<std::byte>> inventoryRecord;
        if (save.gameInventory != nullptr) inventoryRecord = save.gameInventory->addTo(transaction, ops);
        transaction.commit();
        if (inventoryRecord) save.gameInventory->savedAs(std::move(*inventoryRecord));
        for (const auto& file : newFiles.files) {
            simulation.setCharacterFileOf(file.neighborId, file.path);
            result.newFiles.push_back(file.path);
        }
        if (const auto& funds = result.neighborhood.householdFunds)
            simulation.world.familyFunds[static_cast<std::int32_t>(funds->first)] = funds->second;
        for (const auto& path : result.rewrittenFiles) {
            if (!save.readAgain) break;
            try {
                save.readAgain(path);
            } catch (const std::exception& error) {
                log::write(log::Level::warning,
                           std::string("save: a rewritten character file could not be read again: ") + error.what());
            }
        }
        log::write(log::Level::info,
                   fmt::format("saved the lot: {} objects, {} of them new, {} left out, {} build records, {} Sim "
                               "descriptions, {} new character files, {} looks, {} faces",
                               result.counts.objectRecords, result.counts.newObjects, result.counts.leftOut,
                               result.buildRecords, result.simDescriptions, result.newFiles.size(),
                               result.rewrittenFiles.size(), result.savedFaces.size()));
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

} // namespace ts2::sim

/*
 * Brings objects back to a starting state. initFromDefinition rebuilds the data words from the
 * definition, while resetObject keeps nearly all of them and drops what the object was doing. Both
 * end in resetThread, which empties the thread and, if the definition names a main tree, pushes
 * one new frame built by mainTreeFrame. resetObject first settles where the object stands through
 * replaceAfterReset, which still needs the old posture, and clears the posture afterwards.
 */
#include "sim/object_defaults.hpp"

#include "sim/route/find_location.hpp"
#include "sim/walk/snap.hpp"

#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

namespace {

// Data words that survive the zero fill in initFromDefinition.
constexpr int kKeptWords[] = {1, 2, 3, 19, 21, 24, 29, 41, 45, 46, 47, 55, 67, 79, 80, 81, 105, 106, 107};
// The fill covers words 0 to 113; anything from 114 up is left untouched.
constexpr std::size_t kUsedWords = 114;

} // namespace

// Word 10 exists only from a length of 11 words on; a shorter definition counts as single-tile.
bool isMultiTile(const ObjectType& type) { return type.words.size() >= 11 && type.words[10] != 0; }

std::optional<Frame> mainTreeFrame(CodeSource& code, const CodeSource::Definition& definition, std::uint16_t treeId,
                                   std::int16_t me) {
    std::uint32_t group = kGlobalGroup;
    // The id's range selects the group that holds the tree: below 0x1000 the global one, 0x1000 to
    // 0x1FFF the definition's own, and from 0x2000 the semi-global one. So 0x1005 is looked up in
    // definition.group.
    if (treeId >= 0x2000) {
        group = code.semiGlobalGroup(definition.group);
    } else if (treeId >= 0x1000) {
        group = definition.group;
    }
    auto tree = code.tree(group, treeId);
    if (!tree) return std::nullopt;
    Frame frame;
    frame.treeGroup = group;
    frame.ownerGroup = definition.group;
    frame.treeId = treeId;
    frame.node = 0;
    // There are at least four parameters even if the tree declares fewer: 2 arguments give 4
    // zeros, 6 give 6.
    frame.params.assign(std::max<std::size_t>(4, tree->argumentCount), 0);
    frame.locals.assign(tree->localCount, 0);
    frame.me = me;
    frame.ownerObject = me;
    // Moved last, because the counts above are read through tree.
    frame.tree = std::move(tree);
    return frame;
}

void resetThread(SimObject& object, const CodeSource::Definition& definition, CodeSource& code) {
    object.thread.frames.clear();
    object.heldIds.clear();
    object.thread.resumePending = 0;
    object.thread.sleepTicks = 0;
    object.thread.stackObject = 0;
    const auto* functions = code.objectFunctions(definition);
    // Entry 1 of the function table names the main tree. Without a table, that entry or a tree id,
    // the thread stays empty, as it does when the tree cannot be found.
    if (!functions || functions->size() < 2 || (*functions)[1].actionTree == 0) return;
    if (auto frame = mainTreeFrame(code, definition, (*functions)[1].actionTree, object.id))
        object.thread.frames.push_back(std::move(*frame));
}

void initFromDefinition(SimObject& object, const CodeSource::Definition& definition, CodeSource& code) {
    // A copy taken before the fill, from which the kept words are put back.
    const auto saved = object.objectData;
    std::fill(object.objectData.begin(), object.objectData.begin() + kUsedWords, std::int16_t{0});
    for (const int word : kKeptWords)
        object.objectData[static_cast<std::size_t>(word)] = saved[static_cast<std::size_t>(word)];
    auto& data = object.objectData;
    data[od::objectId] = object.id;
    data[od::facingStep] = 2;
    data[od::lockFlags] = 255;
    data[71] = 0;
    data[72] = data[73] = data[74] = data[75] = 255;
    const ObjectType& type = definition.type;
    data[od::catalogWord] = type.signedWord(49);
    data[od::definitionFlags] = type.signedWord(13);
    // A multi-tile object takes word 45 from its master definition, and from its own if no master
    // is found.
    const ObjectType* word45From = &type;
    if (isMultiTile(type)) {
        if (const auto* master = code.masterDefinition(definition)) word45From = &master->type;
    }
    data[od::roomImpact] = word45From->signedWord(45);
    // When word 12 is zero these four fields keep whatever the steps above left in them.
    if (type.word(12) != 0) {
        data[od::slotKinds] = type.signedWord(6);
        data[od::wallAdjacency] = type.signedWord(3);
        data[od::placementFlags] = type.signedWord(5);
        data[od::surfaceFlags] = type.signedWord(4);
    }
    object.thread.temps.fill(0);
    object.savedWords8.fill(0);
    resetThread(object, definition, code);
    // Derived from a data word, so it must come after the words have their final values.
    object.runsAlone = data[od::runsAlone] != 0 ? 1 : 0;
}

void takeDefinitionFlags(SimObject& object, const CodeSource::Definition& definition) {
    const auto& words = definition.type.words;
    // One non-zero word is enough to copy both, so a zero in word 106 overwrites the object's
    // surface flags when word 107 is set. If both are zero the object keeps its flags.
    if ((words.size() >= 107 && words[106] != 0) || (words.size() >= 108 && words[107] != 0)) {
        object.objectData[od::surfaceFlags] = static_cast<std::int16_t>(words[106]);
        object.objectData[od::moreDefinitionFlags] =
            words.size() >= 108 ? static_cast<std::int16_t>(words[107]) : std::int16_t{0};
    }
    object.runsAlone = object.objectData[od::runsAlone] != 0 ? 1 : 0;
}

void replaceAfterReset(World& world, SimObject& object, std::uint32_t& randomState) {
    // An object that is removed or stands nowhere has no place to restore.
    if (object.removed || object.x == kNoPlace || object.y == kNoPlace) return;
    // Container, slot and whether the slot holds this object are noted before takeOutOfSlot, so
    // the object can still be put back below.
    const std::int16_t containerId = object.data(od::container);
    const std::int16_t slot = object.data(od::containerSlot);
    SimObject* container = containerId > 0 ? world.object(containerId) : nullptr;
    const auto slotIndex = static_cast<std::size_t>(slot);
    const bool slotInside = container && slot >= 0 && slotIndex < container->slotContents.size();
    const bool heldInSlot = slotInside && container->slotContents[slotIndex] == object.id;
    world.takeOutOfSlot(object);

    // Only an object with both words at zero may keep its place; any other goes straight to the
    // search.
    if (object.personWord(person::posture) == 0 && object.personWord(person::raised) == 0) {
        if (!container) {
            SnapTarget here;
            here.x = object.x;
            here.y = object.y;
            here.level = object.level;
            here.direction = object.data(od::direction);
            here.hasDirection = true;
            // An empty refusal means the present spot is still allowed, so the object stays.
            if (!world.placeRefusal(object, here, true)) return;
        } else if (slotInside && (container->slotContents[slotIndex] == 0 || heldInSlot)) {
            // A container chain that leads back to the object would hold it inside itself.
            bool loops = false;
            const SimObject* above = container;
            // The limit of 16 steps also ends the walk when the containers form a ring that does
            // not include this object.
            for (int step = 0; step < 16 && above; ++step) {
                if (above->id == object.id) {
                    loops = true;
                    break;
                }
                const std::int16_t next = above->data(od::container);
                above = next > 0 ? world.object(next) : nullptr;
            }
            // An equal size still fits; a larger object falls through to the search for a free
            // spot.
            if (!loops && container->data(28) >= object.data(od::slotSize)) {
                object.objectData[od::container] = container->id;
                object.objectData[od::containerSlot] = slot;
                if (heldInSlot) container->slotContents[slotIndex] = object.id;
                return;
            }
        }
    }

    LocationRequest request;
    request.x = object.x;
    request.y = object.y;
    request.level = object.level;
    // The first search keeps clear of other objects; only if it fails does a second one accept
    // spots among them.
    request.avoidObjects = true;
    FoundLocation found = findLocation(world, object, request, randomState);
    if (!found.found) {
        request.avoidObjects = false;
        found = findLocation(world, object, request, randomState);
    }
    SnapTarget target;
    // If both searches fail the object stays at its coordinates, but moveObject still runs and
    // turns it to direction 0. The level is the object's own in either case.
    target.x = found.found ? found.x : object.x;
    target.y = found.found ? found.y : object.y;
    target.level = object.level;
    target.direction = 0;
    target.hasDirection = true;
    world.moveObject(object, target);
}

void resetObject(World& world, SimObject& object, const CodeSource::Definition& definition, CodeSource& code,
                 std::uint32_t* randomState) {
    // Used when the caller passes no generator state; the fixed start makes such a reset
    // repeatable.
    std::uint32_t ownState = 20786;
    // Must come before the posture is cleared below, because it decides by the posture whether the
    // object may stay where it is.
    replaceAfterReset(world, object, randomState ? *randomState : ownState);
    // A reset Sim's questions are void; a waiting one of another Sim is shown instead.
    if (object.isPerson()) world.dropDialogsOf(object.id);
    // From here on queued, running and pending work is dropped along with animations and movement,
    // so nothing from before the reset continues.
    object.queue.clear();
    object.runningName.clear();
    object.runningIcon = {0, 0};
    object.runningIconObject = 0;
    object.running = nullptr;
    object.pending = nullptr;
    object.mainAnimation.reset();
    object.secondAnimation.reset();
    object.overlays.clear();
    object.turn = nullptr;
    object.walk = nullptr;
    object.routeInProgress = nullptr;
    object.routingSlot = nullptr;
    object.reach = nullptr;
    object.objectData[od::lookFlags] = 0;
    // Written for every object, not just persons, so personData has to give usable storage for all
    // of them.
    auto* person = object.personData();
    person[person::posture] = 0;
    person[59] = 0;
    // Starts the main tree afresh; temps and the remaining data words are not cleared here, unlike
    // in initFromDefinition.
    resetThread(object, definition, code);
    object.runsAlone = object.objectData[od::runsAlone] != 0 ? 1 : 0;
}

} // namespace ts2::sim

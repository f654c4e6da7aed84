#pragma once
// Names of the 16-bit words an object keeps in its object data and a Sim in its person data,
// as the game's behaviour code numbers them. Only constants: formats, scenes and tools that
// read saved records use them as well as the simulation.

#include <cstddef>

namespace ts2::xobj {

// Object data: 128 words an object or Sim keeps (114 of them saved with the lot).
namespace od {
inline constexpr int graphic = 0;              // which of the definition's models it shows
inline constexpr int direction = 1;            // facing in eighth turns, low three bits 0..7
inline constexpr int container = 2;            // id of the object whose slot holds it, 0 for none
inline constexpr int containerSlot = 3;        // the slot it sits in inside that container, -1 for none
inline constexpr int slotKinds = 4;            // bits of the kinds of slots it fits (allowed heights)
inline constexpr int wallAdjacency = 5;        // wall adjacency flags, from definition word 3
inline constexpr int checkRefused = 6;         // a check tree set it: the interaction is refused
inline constexpr int roomImpact = 7;           // room impact, from definition word 45
inline constexpr int flags = 8;                // object flags (0x14 keeps a Sim out of collision checks)
inline constexpr int footprintVariant = 9;     // which footprint of its model it stands on
inline constexpr int walkOverCost = 10;        // walking over it costs 1 + this / 100
inline constexpr int objectId = 11;            // its own id
inline constexpr int placementFlags = 13;      // placement flags (wall sides, door ways), from definition word 5
inline constexpr int lead = 19;                // id of the lead of its multi-tile group
inline constexpr int foundInteraction = 20;    // the interaction Find Best Interaction chose
inline constexpr int createdMinute = 21;       // simulator global 5 when it was made
inline constexpr int passageFlags = 22;        // bits 0 and 1 the sides a passage opens to, 2 and 3 filtered links
inline constexpr int facingStep = 23;          // facings it may be put down at come in steps of this
inline constexpr int createdHour = 24;         // simulator global 0 when it was made
inline constexpr int inUse = 25;               // above 0 while something uses it
inline constexpr int slotSize = 27;            // the room it takes in a container's slot
inline constexpr int slotRoom = 28;            // the size of what its slots can hold
inline constexpr int room = 29;                // the id of the room it stands in, -1 for none
inline constexpr int roomRegion = 30;          // 1 or 2: routes to it keep to its room
inline constexpr int lookFlags = 34;           // look flags (0x2 no sound events, 0x21 model look flags)
inline constexpr int moreFlags = 40;           // second flag word (bit 10 its side of a tile, 0x1000, 0x4000)
inline constexpr int price = 41;               // its current value, from definition word 18
inline constexpr int surfaceFlags = 42;        // where it may stand (bit 0 floors), from definition word 4 or 106
inline constexpr int createdYear = 45;         // simulator global 8 when it was made
inline constexpr int createdMonth = 46;        // simulator global 7 when it was made
inline constexpr int createdDay = 47;          // simulator global 1 when it was made
inline constexpr int checkAddedActions = 50;   // a check tree added pie-menu entries of its own
inline constexpr int interactionResult = 52;   // result code of the last interaction primitive
inline constexpr int crossingCost = 53;        // passing through it costs 1 + this / 100
inline constexpr int snapResult = 54;          // result code of the last snap
inline constexpr int routingSlotCount = 55;    // the number of kind-4 (routing) slots of its definition
inline constexpr int hiddenFlags = 56;         // bits 0 and 2 hide it from searches and lists
inline constexpr int lockFlags = 57;           // 255 when new; old records load 255 here
inline constexpr int catalogWord = 58;         // definition word 49
inline constexpr int objectKind = 59;          // the kind searches and room counts look for
inline constexpr int runsAlone = 60;           // non-zero: its thread runs alone (sleeps)
inline constexpr int frameUses = 62;           // thread frames holding it as their stack object
inline constexpr int searchScore = 66;         // the score of the object Find Best Object looks at
inline constexpr int slotCount = 67;           // its number of slots (at most 32767)
inline constexpr int routeFlags = 68;          // bit 6: plan the route again after a portal
inline constexpr int definitionFlags = 78;     // definition word 13
inline constexpr int semiGlobalTextCount = 79; // texts in its semi-global group's list 256
inline constexpr int nextPassage = 80;         // the next object of a passage chain
inline constexpr int moreDefinitionFlags = 82; // definition word 107 (0x4 not a free seat)
inline constexpr int seatTaken = 87;           // above 0 while a seat is taken
inline constexpr int objectRef = 90;           // object ids a Sim lets go of when they leave the lot
inline constexpr int otherObjectRef = 95;
inline constexpr int testValue = 101;  // what the last check tree left for the pie menu
inline constexpr int lastSeen = 102;   // minute of the day + 1 the camera last showed it
inline constexpr int sortKey = 104;    // the pie-menu sort key the check tree left
inline constexpr int seatState = 106;  // non-zero: a seat nobody may take now
inline constexpr int unsearched = 107; // non-zero: left out of searches unless asked
inline constexpr int savedWords = 114; // the words a saved record keeps
inline constexpr int wordCount = 128;  // the words an object has room for
} // namespace od

// The same words counted from the start of the semi-attributes, which come before them: object
// data N is word N + 64.
inline constexpr int kSemiAttributeWords = 64;
constexpr int objectDataIndex(int word) { return word - kSemiAttributeWords; }
constexpr int wordOfObjectData(int index) { return index + kSemiAttributeWords; }

namespace dataWord {
inline constexpr int graphic = 64;
inline constexpr int facing = 65;
inline constexpr int container = 66;
inline constexpr int containerSlot = 67;
inline constexpr int slotKinds = 68;
inline constexpr int wallAdjacency = 69;
inline constexpr int checkRefused = 70;
inline constexpr int roomImpact = 71;
inline constexpr int objectFlags = 72; // object data 8, the object's own flags
inline constexpr int footprintVariant = 73;
inline constexpr int walkOverCost = 74;
inline constexpr int objectId = 75;
inline constexpr int placementFlags = 77;
inline constexpr int flags = placementFlags; // what the lot objects' code calls "the flags"
inline constexpr int halvesValue = 79;       // non-zero on any part of a multi-tile group: the group sells for half
inline constexpr int lead = 83;
inline constexpr int foundInteraction = 84;
inline constexpr int createdMinute = 85;
inline constexpr int passageFlags = 86;
inline constexpr int facingStep = 87;
inline constexpr int createdHour = 88;
inline constexpr int inUse = 89;
inline constexpr int slotSize = 91;
inline constexpr int slotRoom = 92;
inline constexpr int room = 93;
inline constexpr int roomRegion = 94;
inline constexpr int lookFlags = 98;
inline constexpr int moreFlags = 104;
inline constexpr int price = 105;
inline constexpr int surfaceFlags = 106;
inline constexpr int handFlags =
    107; // 0x2 may be lifted, 0x20 may not, 0x40 may not be sold, 0x80 Sims in its slots don't matter
inline constexpr int createdYear = 109;
inline constexpr int createdMonth = 110;
inline constexpr int createdDay = 111;
inline constexpr int checkAddedActions = 114;
inline constexpr int interactionResult = 116;
inline constexpr int crossingCost = 117;
inline constexpr int snapResult = 118;
inline constexpr int routingSlotCount = 119;
inline constexpr int hiddenFlags = 120;
inline constexpr int lockFlags = 121;
inline constexpr int catalogWord = 122;
inline constexpr int objectKind = 123;
inline constexpr int runsAlone = 124;
inline constexpr int secondKind = 127; // a second kind word; 8 lets the object stand under a platform
inline constexpr int frameUses = 126;
inline constexpr int searchScore = 130;
inline constexpr int slotCount = 131;
inline constexpr int routeFlags = 132;
inline constexpr int definitionFlags = 142;
inline constexpr int semiGlobalTextCount = 143;
inline constexpr int nextPassage = 144;
inline constexpr int moreDefinitionFlags = 146;
inline constexpr int seatTaken = 151;
inline constexpr int slotFlags = 162; // 0x4: it answers Slot Redirection
inline constexpr int objectRef = 154;
inline constexpr int otherObjectRef = 159;
inline constexpr int testValue = 165;
inline constexpr int lastSeen = 166;
inline constexpr int sortKey = 168;
inline constexpr int seatState = 170;
inline constexpr int unsearched = 171;
} // namespace dataWord

#define TS2_SAME_WORD(name)                                                                                            \
    static_assert(dataWord::name == wordOfObjectData(od::name) && objectDataIndex(dataWord::name) == od::name)
TS2_SAME_WORD(graphic);
TS2_SAME_WORD(container);
TS2_SAME_WORD(containerSlot);
TS2_SAME_WORD(slotKinds);
TS2_SAME_WORD(wallAdjacency);
TS2_SAME_WORD(checkRefused);
TS2_SAME_WORD(roomImpact);
TS2_SAME_WORD(footprintVariant);
TS2_SAME_WORD(walkOverCost);
TS2_SAME_WORD(objectId);
TS2_SAME_WORD(placementFlags);
TS2_SAME_WORD(lead);
TS2_SAME_WORD(foundInteraction);
TS2_SAME_WORD(createdMinute);
TS2_SAME_WORD(passageFlags);
TS2_SAME_WORD(facingStep);
TS2_SAME_WORD(createdHour);
TS2_SAME_WORD(inUse);
TS2_SAME_WORD(slotSize);
TS2_SAME_WORD(slotRoom);
TS2_SAME_WORD(room);
TS2_SAME_WORD(roomRegion);
TS2_SAME_WORD(lookFlags);
TS2_SAME_WORD(moreFlags);
TS2_SAME_WORD(price);
TS2_SAME_WORD(surfaceFlags);
TS2_SAME_WORD(createdYear);
TS2_SAME_WORD(createdMonth);
TS2_SAME_WORD(createdDay);
TS2_SAME_WORD(checkAddedActions);
TS2_SAME_WORD(interactionResult);
TS2_SAME_WORD(crossingCost);
TS2_SAME_WORD(snapResult);
TS2_SAME_WORD(routingSlotCount);
TS2_SAME_WORD(hiddenFlags);
TS2_SAME_WORD(lockFlags);
TS2_SAME_WORD(catalogWord);
TS2_SAME_WORD(objectKind);
TS2_SAME_WORD(runsAlone);
TS2_SAME_WORD(frameUses);
TS2_SAME_WORD(searchScore);
TS2_SAME_WORD(slotCount);
TS2_SAME_WORD(routeFlags);
TS2_SAME_WORD(definitionFlags);
TS2_SAME_WORD(semiGlobalTextCount);
TS2_SAME_WORD(nextPassage);
TS2_SAME_WORD(moreDefinitionFlags);
TS2_SAME_WORD(seatTaken);
TS2_SAME_WORD(objectRef);
TS2_SAME_WORD(otherObjectRef);
TS2_SAME_WORD(testValue);
TS2_SAME_WORD(lastSeen);
TS2_SAME_WORD(sortKey);
TS2_SAME_WORD(seatState);
TS2_SAME_WORD(unsearched);
#undef TS2_SAME_WORD
static_assert(dataWord::facing == wordOfObjectData(od::direction));
static_assert(objectDataIndex(dataWord::flags) == od::placementFlags);
static_assert(dataWord::objectFlags == wordOfObjectData(od::flags));

// Person data: 256 words a Sim keeps, made zeroed on first use.
namespace person {
inline constexpr int posture = 0; // non-zero while sitting
inline constexpr int nice = 2;    // personality
inline constexpr int active = 3;
inline constexpr int playful = 5;
inline constexpr int outgoing = 6;
inline constexpr int neat = 7;
inline constexpr int outfit = 8;          // the outfit index it wears
inline constexpr int motiveCapLevel = 20; // the level whose threshold caps its motives
inline constexpr int interaction = 21;    // the interaction its thread runs
inline constexpr int nestedCount = 26;    // nested interactions in its queue
inline constexpr int motiveUpdates = 27;  // counts its motive updates
inline constexpr int motiveDecay = 29;    // 0 all updates, 1 only motive changes, 2 none
inline constexpr int neighborId = 31;     // its neighbor id in the saved neighborhood
inline constexpr int personType = 32;     // 0 a member of the household, else a visitor's kind
inline constexpr int priority = 33;       // the priority of what it does
inline constexpr int autonomyLevel = 36;
inline constexpr int routeGoalSlot = 37;      // the slot number of the last routed slot (+1000 global)
inline constexpr int routeGoalSlotIndex = 38; // the index of the goal within that slot
inline constexpr int routeTarget = 40;        // the object the last route to a slot went to
inline constexpr int lookTarget = 41;         // the object it looks at
inline constexpr int lookTargetSlot = 42;     // the part of that object it looks at
inline constexpr int lookState = 43;          // 9900 when not looking
inline constexpr int lookBone = 44;
inline constexpr int nextInteraction = 45; // the first interaction of its queue that is not nested
inline constexpr int aspiration = 46;
inline constexpr int geneticNeat = 47; // the personality its genes give
inline constexpr int geneticNice = 48;
inline constexpr int geneticActive = 49;
inline constexpr int geneticOutgoing = 50;
inline constexpr int geneticPlayful = 51;
inline constexpr int statusMarkers = 52; // the markers its portrait in the skewer shows
inline constexpr int foundObject = 53;   // the object Find Best Interaction chose
inline constexpr int age = 58;
inline constexpr int familyId = 61;
inline constexpr int routeFailure = 62; // code of the last failed route
inline constexpr int raised = 64;       // non-zero: stands above the ground wherever it is
inline constexpr int gender = 65;
inline constexpr int zodiacSign = 70;
inline constexpr int interruptDelay = 71; // counts down before it may be interrupted
inline constexpr int nextAtFront = 72;    // that interaction was pushed to the front
inline constexpr int runningTarget = 75;
inline constexpr int runningInteraction = 76;
inline constexpr int firstNestedInteraction = 77;
inline constexpr int firstNestedTarget = 78;
inline constexpr int nextTarget = 79;
inline constexpr int interactionTarget = 80; // the object of the interaction its thread runs
inline constexpr int personFlags = 84;
inline constexpr int guidLow = 88; // the low half of its character's GUID
inline constexpr int careerGuidLow = 89;
inline constexpr int careerGuidHigh = 90;
inline constexpr int shownInteraction = 102; // the interaction its panel shows
inline constexpr int shownTarget = 103;
inline constexpr int linkStopped = 110; // an interaction linked to the running one stopped
inline constexpr int walkWeight0 = 112; // walk variants: weights of variants 0 and 1,
inline constexpr int walkWeight1 = 113;
inline constexpr int walkVariantA = 114; // a variant 2..19 and its weight,
inline constexpr int walkVariantAWeight = 115;
inline constexpr int walkVariantB = 116; // another and the share it takes first
inline constexpr int walkVariantBShare = 117;
inline constexpr int ignoredMotives = 118;   // bits of motives its update leaves alone
inline constexpr int outfitSourceLow = 119;  // the GUID its default outfit comes from, low half
inline constexpr int outfitSourceHigh = 120; // and high half
inline constexpr int hungerOverride = 121;   // when not 0, taken as motive 13
inline constexpr int nestedTarget = 157;     // the object of the nested interaction it runs
inline constexpr int selectableFlags = 158;
inline constexpr int makeWayFlags = 159;     // bit 1: others make way for it whatever their priority
inline constexpr int wantLevelScore = 162;   // a tenth of the score its aspiration level reads
inline constexpr int motiveOffset = 163;     // added to its motives
inline constexpr int interactionFlag = 166;  // the running interaction's flag word
inline constexpr int youngAdult = 175;       // counts as an adult whatever its age
inline constexpr int species = 186;          // 0 a human, else the kind of pet
inline constexpr int aspirationLevel = 176;  // the aspiration meter's level, 0..4
inline constexpr int influence = 178;        // the influence its wants give
inline constexpr int aspirationLocked = 193; // 1: its aspiration score does not change
inline constexpr int petTraits = 199;        // picks among a pet's advertisement values
inline constexpr int aspirationPoints = 216; // the aspiration points its meters show
inline constexpr int labelValue = 230;       // the value its name label and tips show
inline constexpr int wordCount = 256;
} // namespace person

} // namespace ts2::xobj

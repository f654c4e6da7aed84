/*
 * Builds a Lot from the resources of a package. readLot sends each index entry through readEntry,
 * which fills lot members directly and leaves in ReadState what can be settled only once all
 * entries are in; then the wall layer is carried to the lot's own graph and assembleObjects joins
 * object records with their types. Parts read through tryPart turn an exception into an entry of
 * lot.problems, while required ones let it end the load. readLotGround is a separate, shorter path
 * for the ground alone.
 */
#include "content/lot_reader.hpp"

#include "diagnostics/log.hpp"

#include "formats/binary_reader.hpp"
#include "formats/lot_info.hpp"
#include "formats/record_reading.hpp"
#include "formats/scenegraph_object.hpp"
#include "formats/word_groups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ts2::content {

namespace {

constexpr std::uint32_t kObjtType = objt::kResourceType;
constexpr std::uint32_t kObjmType = objm::kResourceType;
constexpr std::uint32_t kXobjType = 0x584F424A; // "XOBJ"
constexpr std::uint32_t kXmtoType = 0x584D544F; // "XMTO"
constexpr std::uint32_t kPersType = 0x50455253; // "PERS"
constexpr std::uint32_t kRelationshipType = 0xCC364C2A;
constexpr std::uint32_t kDataTablesType = 0x3053CF74;
constexpr std::uint32_t kUnreadableRemapType = 0x2DB5C0F4;
constexpr std::uint32_t kListGridInstance = 12;
constexpr std::uint32_t kCountedTileGridInstance = 23790;
constexpr std::uint32_t kGroundTileGridInstance = 15222;
constexpr std::size_t kMaxCurvedPoolWalls = 16384;

void addProblem(Lot& lot, std::uint32_t id, std::string_view prefix, const std::exception& error) {
    lot.problems.push_back({id, std::string(prefix) + error.what()});
}

// Runs one optional part's read; what it throws becomes a problem of the lot.
template <class F>
bool tryPart(Lot& lot, std::uint32_t instance, std::string_view prefix, F&& read) {
    // Callers store a reader's result only after it returns, so a reader that throws leaves its
    // member as it was. Anything thrown that is no std::exception passes through.
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        addProblem(lot, instance, prefix, e);
        return false;
    }
}

// A lot member filled from the resource of one instance of a record type.
template <class T>
struct MemberPart {
    std::uint32_t instance;
    T Lot::*member;
    std::string_view prefix;
};

template <class T, std::size_t N, class Read>
void readMemberPart(Lot& lot, std::uint32_t instance, const MemberPart<T> (&parts)[N], const Read& read) {
    // An instance outside the table is passed over without fetching its bytes.
    for (const auto& part : parts)
        if (part.instance == instance) tryPart(lot, instance, part.prefix, [&] { lot.*part.member = read(); });
}

bool isLayerWallGraph(std::uint32_t instance) {
    return std::find(kWallLayerIds.begin(), kWallLayerIds.end(), instance) != kWallLayerIds.end();
}

// What one call of readLot keeps beside the lot it builds.
struct ReadState {
    // Ordered by id, so assembleObjects builds lot.objects in rising id order whatever the order
    // of the index.
    std::map<std::uint32_t, std::vector<dbpf::IndexEntry>> records; // object id -> its records
    std::vector<std::uint32_t> failedLayers;
    // Needed just until readLot has carried the wall layer from this graph to the lot's own.
    std::optional<lotrecords::WallGraph> allWalls;
    // No entry means the scene record was absent or unreadable, and assembleObjects then skips its
    // person check.
    std::unordered_map<std::uint32_t, bool> isPerson; // from the scene object records
    bool haveTypes = false;
    bool haveModule = false;
};

// `fetch` gives the resource's bytes; for an optional graph a failed fetch is one of its problems.
template <class Fetch>
void readWallGraphEntry(Lot& lot, ReadState& state, std::uint32_t instance, const Fetch& fetch) {
    // Every layer graph read is kept in wallGraphs, whatever else it becomes.
    const auto readKept = [&] {
        // The graph is stored after the read succeeds, so one that fails gets no key in
        // wallGraphs.
        auto graph = lotrecords::readWallGraph(fetch());
        lot.wallGraphs[instance] = graph;
        return graph;
    };
    // Required graphs are read outside tryPart, so their exception ends readLot. The others turn
    // into problems, and just the default case also lists its instance as failed.
    switch (instance) {
    case kLotWallGraph: lot.wallGraph = readKept(); return; // required
    case 7:
    case 6: lot.roomWallGraphs[instance] = readKept(); return; // required
    case kAllWallsGraph: tryPart(lot, instance, "wall graph: ", [&] { state.allWalls = readKept(); }); return;
    case kStageSideGraph:
        tryPart(lot, instance, "stage wall graph: ", [&] { lot.stageWallGraph = readKept(); });
        return;
    default:
        if (!tryPart(lot, instance, "wall graph: ", [&] { readKept(); })) state.failedLayers.push_back(instance);
        return;
    }
}

void readSceneObject(Lot& lot, ReadState& state, dbpf::Package& package, const dbpf::IndexEntry& entry) {
    const std::uint32_t id = entry.key.instance;
    std::vector<std::byte> bytes;
    // Fetching and naming form the first step and the saved parts the second, so an object whose
    // animations can't be read still has its name, and one fetch serves both.
    if (!tryPart(lot, id, "scene object: ", [&] {
            bytes = package.read(entry);
            lot.objectNames[id] = scenegraph::readObjectBlock(bytes).name;
        }))
        return;
    tryPart(lot, id, "saved animations: ", [&] {
        auto object = cobject::readLotObjects(bytes);
        state.isPerson[id] = object.classId == cobject::kPersonClassId;
        if (!object.animations.empty()) lot.objectAnimations.emplace(id, std::move(object.animations));
        if (!object.joints.empty()) lot.objectJoints.emplace(id, std::move(object.joints));
        if (!object.textLinks.empty()) lot.objectTextLinks.emplace(id, std::move(object.textLinks));
        if (object.position) lot.objectPositions.emplace(id, *object.position);
    });
}

void readEntry(Lot& lot, ReadState& state, dbpf::Package& package, const dbpf::IndexEntry& entry) {
    const std::uint32_t type = entry.key.type;
    const std::uint32_t instance = entry.key.instance;
    const auto bytesOf = [&] { return package.read(entry); };

    // The index may list entries in any order, so no case relies on another having run; what
    // depends on several resources waits for the later steps of readLot. Types without a case are
    // ignored.
    switch (type) {
    case kObjtType:
        lot.objectTypes = objt::readObjectTypes(bytesOf()); // required
        state.haveTypes = true;
        return;
    case kObjmType:
        // Instance 1 gives the map from object ids to types and the version that assembleObjects
        // needs, so a failure here ends the load.
        if (instance == 1) {
            lot.objectModule = objm::readObjectModule(bytesOf()); // required
            state.haveModule = true;
        } else if (instance == 2) {
            tryPart(lot, instance, "object groups: ", [&] { lot.objectGroups = objm::readGroups(bytesOf()); });
        }
        return;
    case kWorldBoundsType:
        tryPart(lot, instance, "world bounds: ", [&] { lot.worldBounds = readWorldBounds(bytesOf()); });
        return;
    case lotrecords::kWallGraphType:
        if (isLayerWallGraph(instance)) readWallGraphEntry(lot, state, instance, bytesOf);
        return;
    case lotrecords::kWallLayerType: {
        static constexpr MemberPart<std::vector<lotrecords::WallLayerEntry>> layers[] = {
            {18, &Lot::archWallLayer, "arch wall layer: "},
            {29, &Lot::stageWallLayer, "stage wall layer: "},
            {4, &Lot::wallLayer, "wall layer: "}};
        readMemberPart(lot, instance, layers, [&] { return lotrecords::readWallLayer(bytesOf()); });
        return;
    }
    case lotrecords::kStringMapType: {
        static constexpr MemberPart<lotrecords::StringMap> maps[] = {{30, &Lot::stagePatternMap, "stage pattern map: "},
                                                                     {14, &Lot::floorPatternMap, "pattern map: "},
                                                                     {13, &Lot::wallPatternMap, "pattern map: "}};
        readMemberPart(lot, instance, maps, [&] { return lotrecords::readStringMap(bytesOf()); });
        return;
    }
    case cobject::kObjectClassId: readSceneObject(lot, state, package, entry); return;
    case kRelationshipType:
        tryPart(lot, instance, "relationship: ", [&] {
            // The instance packs both halves of the key, the high one first: 0x00050012 gives {5,
            // 18}.
            lot.relationships[{std::uint16_t(instance >> 16), std::uint16_t(instance & 0xFFFF)}] =
                srel::readRelationship(bytesOf());
        });
        return;
    case kDataTablesType:
        tryPart(lot, instance,
                "data tables: ", [&] { lot.dataTables.emplace(instance, datatables::readDataTables(bytesOf())); });
        return;
    case lotrecords::kLevelGridType:
        tryPart(lot, instance, "grid: ", [&] {
            if (instance == kListGridInstance) lot.listGrids.emplace(instance, lotrecords::readListGrid(bytesOf()));
            else lot.levelGrids.emplace(instance, lotrecords::readLevelGrid(bytesOf()));
        });
        return;
    case lotrecords::kTileGridType:
        tryPart(lot, instance, "flat grid: ", [&] {
            const auto bytes = bytesOf();
            lot.tileGrids.emplace(instance, instance == kCountedTileGridInstance
                                                ? lotrecords::readCountedTileGrid(bytes)
                                                : lotrecords::readTileGrid(bytes));
        });
        return;
    case lotrecords::kLotTexturePaintsType:
        tryPart(lot, instance,
                "terrain textures: ", [&] { lot.texturePaints = lotrecords::readLotTexturePaints(bytesOf()); });
        return;
    case lotrecords::kFencePostLayerType:
        tryPart(lot, instance, "fence posts: ", [&] { lot.fencePosts = lotrecords::readFencePostLayer(bytesOf()); });
        return;
    case simi::kType:
        tryPart(lot, instance, "simulator state: ", [&] {
            auto info = simi::readLotInfo(bytesOf());
            lot.simulatorGlobals = std::move(info.values);
            lot.randomSeed = info.randomSeed;
        });
        return;
    case lotrecords::kWordGroupsType: {
        // The word groups never fail; a resource that can't be fetched gives no walls.
        std::vector<std::byte> bytes;
        try {
            bytes = bytesOf();
        } catch (const std::exception&) {}
        lot.curvedPoolWalls = curvedPoolWallsOf(bytes);
        return;
    }
    case lotrecords::kRoofsType:
        tryPart(lot, instance, "roofs: ", [&] { lot.roofs = lotrecords::readRoofs(bytesOf()); });
        return;
    case kUnreadableRemapType:
        if (instance == 2) lot.neighborRemapUnreadable = true;
        return;
    case lotrecords::kNeighborRemapType:
        // A failed read sets the flag besides adding a problem, so a remap left unset by a failure
        // can be told from a resource that was absent.
        if (instance == 2 && !tryPart(lot, instance, "neighbor remap: ", [&] {
                lot.neighborRemap = lotrecords::readNeighborRemap(bytesOf());
            }))
            lot.neighborRemapUnreadable = true;
        return;
    case kXobjType:
    case kXmtoType:
    // Only gathered here: which record counts depends on the type table and the object map, and
    // those may come later in the index.
    case kPersType: state.records[instance].push_back(entry); return;
    default: return;
    }
}

// Kind 2 is tested first, so it outranks the flag: kind 2 with flags 1 asks for PERS, kind 0 with
// flags 3 for XMTO and kind 0 with flags 2 for XOBJ.
std::uint32_t wantedRecordType(const objt::ObjectTypeTable::Entry& type) {
    if (type.kind == 2) return kPersType;
    if (type.flags & 1) return kXmtoType;
    return kXobjType;
}

int recordKind(std::uint32_t recordType) {
    if (recordType == kPersType) return xobj::kPersonKind;
    if (recordType == kXmtoType) return xobj::kMaterialKind;
    return xobj::kObjectKind;
}

// Follows each id with gathered records through the object map to its type, through the type table
// to the entry, and from there to the record type to read. It must run after all entries are read.
// A record that can't be read costs its own object and leaves the others intact.
void assembleObjects(Lot& lot, ReadState& state, dbpf::Package& package) {
    for (const auto& [id, records] : state.records) {
        const auto mapped = lot.objectModule.typeOf.find(id);
        // An id the map doesn't name is just counted as skipped, while one mapped to an absent
        // type is a problem as well.
        if (mapped == lot.objectModule.typeOf.end()) {
            lot.skippedRecords += records.size();
            continue;
        }
        const auto* type = lot.objectTypes.find(mapped->second);
        if (!type) {
            lot.problems.push_back({id, "object map points at a missing type"});
            lot.skippedRecords += records.size();
            continue;
        }
        const std::uint32_t wanted = wantedRecordType(*type);
        std::optional<LotObject> object;
        for (const auto& entry : records) {
            if (entry.key.type != wanted) {
                ++lot.skippedRecords;
                continue;
            }
            // With several records of the wanted type the last readable one wins, and one that
            // throws leaves an earlier object in place.
            try {
                auto record = xobj::readObjectRecord(package.read(entry), lot.objectModule.version, recordKind(wanted));
                // The cast takes the low 16 bits as unsigned, so a value held as negative can
                // still match an id above 32767. A mismatch is reported but the object is kept.
                if (static_cast<std::uint16_t>(record.objectData[0x0B]) != id)
                    lot.problems.push_back({id, "object data field 0x0B is not the object's id"});
                object = LotObject{id, wanted, *type, std::move(record)};
            } catch (const std::exception& e) {
                lot.problems.push_back({id, e.what()});
            }
        }
        // Also reached when every wanted record failed to read, so such an id gets this problem
        // after its read errors.
        if (object) lot.objects.push_back(std::move(*object));
        else lot.problems.push_back({id, "no record of the type the object table asks for"});
    }

    // A scene record of a Sim for an object that is no Sim, or the other way round,
    // belongs to someone else: its shown parts are dropped.
    for (const auto& object : lot.objects) {
        const auto person = state.isPerson.find(object.id);
        if (person == state.isPerson.end() || !object.typeEntry) continue;
        // Equal answers mean the scene record fits: kind 2 with a person record, or another kind
        // with a record of something else.
        if ((object.typeEntry->kind == 2) == person->second) continue;
        lot.objectNames.erase(object.id);
        lot.objectJoints.erase(object.id);
        lot.objectTextLinks.erase(object.id);
        lot.objectAnimations.erase(object.id);
        ++lot.skippedRecords;
    }

    std::set<std::uint32_t> reported;
    for (const std::uint32_t id : lot.objectModule.objectIds) {
        // Ids with gathered records were dealt with above, even if unreadable; the set keeps an id
        // listed twice to one problem.
        if (state.records.count(id) || !reported.insert(id).second) continue;
        lot.problems.push_back({id, "listed object has no saved record"});
    }
}

} // namespace

WorldBounds readWorldBounds(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    // The first 64 bytes, the type id and the version are passed over unchecked; the class name
    // alone decides whether the six signed values after it are read.
    r.skip(64);
    r.readU32(); // type id
    r.readU32(); // version
    const std::uint8_t nameLength = r.readU8();
    if (r.readBytes(nameLength) != "cWorldDB") throw std::runtime_error("cWorldDB: unexpected class name");
    WorldBounds b;
    b.minX = readI32(r);
    b.minY = readI32(r);
    b.minLevel = readI32(r);
    b.maxX = readI32(r);
    b.maxY = readI32(r);
    b.maxLevel = readI32(r);
    return b;
}

std::vector<CurvedPoolWall> curvedPoolWallsOf(std::span<const std::byte> bytes) {
    std::vector<CurvedPoolWall> walls;
    const auto groups = lotrecords::readWordGroups(bytes);
    if (!groups || groups->groupKind != lotrecords::kFourWordGroups) return walls;
    const auto& w = groups->words;
    for (std::size_t i = 0; i + 4 <= w.size() && walls.size() < kMaxCurvedPoolWalls; i += 4) {
        // The first word of a group is ignored, and an incomplete last group is dropped. The words
        // 9, 12, 30, 4 give a wall with x 12, y 30 and direction 4; a direction of 3 or an x of 0
        // leaves the group out.
        const std::uint32_t x = w[i + 1], y = w[i + 2], direction = w[i + 3];
        if (x >= 1 && x <= 255 && y >= 1 && y <= 255 && direction <= 6 && direction % 2 == 0)
            walls.push_back({x, y, direction});
    }
    return walls;
}

Lot readLot(dbpf::Package& package) {
    Lot lot;
    ReadState state;
    for (const auto& entry : package.entries) readEntry(lot, state, package, entry);

    // Copied before the carry below replaces wallLayer, so both the stored entries and the carried
    // ones stay available.
    lot.wallLayerAsRead = lot.wallLayer;
    lot.addMissingLayerWallGraphs(state.failedLayers);
    // Carrying needs both graphs; if the all-walls graph is absent or failed to read, wallLayer
    // stays as it was read.
    if (lot.wallGraph && state.allWalls)
        lot.wallLayer = carryWallLayer(lot.wallLayerAsRead, *state.allWalls, *lot.wallGraph);

    // Lacking all object data is accepted and gives a lot with whatever else was read; lacking
    // just part of it can throw below. The warning is limited to an index without a single real
    // key, which includes an empty one.
    if (!state.haveTypes && !state.haveModule && state.records.empty()) {
        // A package whose index lists nothing, or only zeroed keys, reads as an empty lot: say so,
        // for a damaged file looks the same as a lot with nothing on it.
        const auto zeroed =
            static_cast<std::size_t>(std::count_if(package.entries.begin(), package.entries.end(),
                                                   [](const auto& e) { return e.key == dbpf::ResourceKey{}; }));
        if (zeroed == package.entries.size()) {
            const std::string name = package.path.empty() ? std::string("in memory") : package.path.filename().string();
            log::write(log::Level::warning,
                       package.entries.empty()
                           ? fmt::format("lot {}: its package's index lists no resources: the lot loads empty", name)
                           : fmt::format("lot {}: its package's index holds {} zeroed entries: the lot loads empty",
                                         name, zeroed));
        }
        return lot;
    }
    if (!state.haveTypes || !state.haveModule) throw std::runtime_error("lot: missing object type table or object map");
    assembleObjects(lot, state, package);
    return lot;
}

Lot readLot(const std::filesystem::path& path) {
    dbpf::Package package(path);
    return readLot(package);
}

// Reads just the ground parts, so no type table or object map is needed. No single resource is
// required: a wall graph that fails becomes a problem here, where in readLot it would end the
// load. The graph goes into wallGraph alone and not into wallGraphs.
Lot readLotGround(const std::filesystem::path& path) {
    dbpf::Package package(path);
    Lot lot;
    for (const auto& entry : package.entries) {
        const std::uint32_t type = entry.key.type;
        const std::uint32_t instance = entry.key.instance;
        const bool wanted =
            (type == lotrecords::kWallGraphType && instance == kLotWallGraph) ||
            (type == lotrecords::kLevelGridType && (instance == 0 || instance == 1 || instance == 21)) ||
            (type == lotrecords::kTileGridType && instance == kGroundTileGridInstance) ||
            type == lotrecords::kWordGroupsType;
        if (!wanted) continue;
        tryPart(lot, instance, "ground: ", [&] {
            const auto bytes = package.read(entry);
            // The filter above admits four types, so the last branch sees word groups alone.
            // Unlike in readLot, a failed fetch of them is recorded as a problem.
            if (type == lotrecords::kWallGraphType) lot.wallGraph = lotrecords::readWallGraph(bytes);
            else if (type == lotrecords::kLevelGridType)
                lot.levelGrids.emplace(instance, lotrecords::readLevelGrid(bytes));
            else if (type == lotrecords::kTileGridType)
                lot.tileGrids.emplace(instance, lotrecords::readTileGrid(bytes));
            else lot.curvedPoolWalls = curvedPoolWallsOf(bytes);
        });
    }
    return lot;
}

} // namespace ts2::content

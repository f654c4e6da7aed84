/*
 * Merges newly drawn walls and floors into a scene that is already shown, and checks that the
 * result draws like a scene built from nothing while slots, materials and pictures are reused. A
 * small install and an editable lot feed buildLot, which gives the shown scene and its index of
 * named textures. After an edit, redrawWalls or redrawFloors draws into a scratch builder and puts
 * the outcome into the shown scene; both need that same index from merge to merge. Wall cut-outs
 * must be released before the old walls are copied and drawn again, since the copy carries the
 * cuts over. The later tests call the merge steps directly on small scenes made by hand.
 */
#include "app/lot/wall_scene.hpp"

#include "scene/lot_model.hpp"
#include "scene/lot_scene.hpp"
#include "scene/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

using namespace ts2;
using namespace ts2::scene;
using app::Placement;
using app::WallKey;

namespace {

// Wallpaper and floor pictures the lot's coverings name.
struct MergeInstall : scenetest::FixtureInstall {
    // The picture, the material and its key must agree: the material wall_brick is stored under
    // wall_brick_txmt and names the texture brick. The lot's patterns say just brick and wood,
    // without the wall_ or floor_ in front.
    MergeInstall() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "brick", 8, {180, 40, 40, 255});
        scenetest::putTexture(models, "wood", 8, {120, 80, 40, 255});
        models.put(scenetest::keyOf(scenetest::kTxmt, "wall_brick_txmt"),
                   scenetest::material("wall_brick", "StandardMaterial", {{"stdMatBaseTextureName", "brick"}}));
        models.put(scenetest::keyOf(scenetest::kTxmt, "floor_wood_txmt"),
                   scenetest::material("floor_wood", "StandardMaterial", {{"stdMatBaseTextureName", "wood"}}));
        scenetest::putModel(models, "postmodel", {scenetest::box("body", "plain")}, "", {0, 0, 0});
        models.put(scenetest::keyOf(scenetest::kTxmt, "plain_txmt"),
                   scenetest::material("plain", "StandardMaterial", {{"stdMatDiffCoef", "0.5,0.5,0.5"}}));
        write(models);
    }
};

// The lot's fence post and the entry put into Assets::fences meet in this key; the entry leads on
// to postmodel.
constexpr std::uint32_t kPostFence = 0x100;

// A 12 x 12 lot on two storeys: brick walls from the graph, wooden floors on marked tiles.
struct WallLot {
    content::Lot lot = lotmodel::flatLot(12, 2);
    // Copying a WallLot copies these counters too, so a wall added to the copy takes the next free
    // id and the shared walls keep theirs. After room() the next wall is 15 and the next node 29.
    std::uint32_t nextNode = 1;
    std::int32_t nextWall = 1;
    WallLot() {
        lotrecords::WallGraph graph;
        graph.tilesX = graph.tilesY = 12;
        graph.levelCount = 2;
        lot.wallGraph = graph;
        lot.wallPatternMap[1] = {"brick", 1};
        lot.floorPatternMap[1] = {"wood", 1};
    }
    // Each wall gets two nodes of its own, so walls that meet share a position and not a node id.
    // The wall must also be entered in wallLayer under the same id, which is where its coverings
    // are kept.
    void add(float x0, float y0, float x1, float y1, int floor = 0) {
        const std::uint32_t a = nextNode++, b = nextNode++;
        lot.wallGraph->nodes.push_back({a, x0, y0, floor});
        lot.wallGraph->nodes.push_back({b, x1, y1, floor});
        lot.wallGraph->walls.push_back({nextWall, a, 1, b, 0});
        lot.wallLayer.push_back({nextWall, 1, 1, 1});
        ++nextWall;
    }
    // The wall goes from both the graph and the layer, so no covering is left for a missing wall.
    // Its nodes stay, and the other walls keep their ids.
    void remove(std::int32_t id) {
        std::erase_if(lot.wallGraph->walls, [&](const auto& w) { return w.id == id; });
        std::erase_if(lot.wallLayer, [&](const auto& e) { return e.wallId == id; });
    }
    // All four values of the tile are set alike. The default 1 is the key of wood in
    // floorPatternMap; 0 takes the floor off the tile.
    void floor(int level, int x, int y, std::uint16_t covering = 1) {
        for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(lot.levelGrids[0], level, x, y, q, covering);
    }
    // A room of 4 x 3 tiles from (2, 2), floored on both storeys, and a fence post beside it;
    // wall 3 runs (3, 2) - (4, 2).
    void room() {
        lot.fencePosts = {{0, 9, 9, kPostFence}};
        // The order of these calls decides the ids: x = 2 makes walls 1 and 2, x = 3 makes 3 and
        // 4. The tests remove wall 3 by its number, so a changed order would take away another
        // wall. There are 14 walls in all, 8 from this loop and 6 from the next.
        for (int x = 2; x < 6; ++x) add(float(x), 2, float(x + 1), 2), add(float(x), 5, float(x + 1), 5);
        for (int y = 2; y < 5; ++y) add(2, float(y), 2, float(y + 1)), add(6, float(y), 6, float(y + 1));
        for (int x = 2; x < 6; ++x)
            for (int y = 2; y < 5; ++y) floor(0, x, y), floor(1, x, y);
    }
};

struct Fixture {
    // The install must be declared before the assets, as members are made in this order and the
    // assets are read from it.
    MergeInstall install;
    Assets assets{install.install()};
    Fixture() { assets.fences[kPostFence] = FenceEntry{"", "", "postmodel"}; }
};

// The full build and the floor redraw both use this answer. If only one did, their floors could
// differ for a reason that has nothing to do with the merge.
void supportEverything(SceneBuilder& builder) {
    builder.setSupportTest([](int, int, int) { return true; });
}

// The whole lot built as the game shows it, with the texture index the game keeps beside it.
struct Shown {
    Scene scene;
    app::TextureIndex textures;
};
Shown buildLot(Assets& assets, const content::Lot& lot) {
    SceneBuilder builder(assets);
    supportEverything(builder);
    lotscene::buildLotScene(builder, lot, "lot", false);
    Shown shown;
    // The names are fetched before the scene is moved out of the builder. Name i belongs to
    // texture i, and unnamed textures are left out of the index so that they can't be found and
    // shared by mistake.
    const auto names = builder.textureNames();
    shown.scene = std::move(builder.scene);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) shown.textures.emplace(names[i], i);
    return shown;
}

// The wall rebuild in the game's order.
app::SceneChanges redrawWalls(Assets& assets, Shown& shown, const content::Lot& lot, const app::PlacementTest& placed,
                              std::vector<std::int32_t>* freeMeshes = nullptr) {
    SceneBuilder scratch(assets);
    // Cuts of objects that are no longer placed come off the live walls first; otherwise the copy
    // below would carry them into the new walls. The copy then gets the kept cuts whose objects
    // are back, so that drawWalls can put them on again. The live scene's own walls are replaced
    // only in the last step.
    app::releaseWallCuts(shown.scene, placed);
    LotWalls previous = *shown.scene.walls;
    previous.keptCutWalls = app::returningWallCuts(previous, placed);
    lotscene::drawWalls(scratch, lot, previous, *shown.scene.lotLightMaps, nullptr);
    return app::putWallsInScene(shown.scene, scratch.scene, scratch.textureNames(), shown.textures, placed, freeMeshes);
}

app::SceneChanges redrawFloors(Assets& assets, Shown& shown, const content::Lot& lot,
                               const std::set<std::int32_t>& levels) {
    SceneBuilder scratch(assets);
    supportEverything(scratch);
    // Only the given levels are drawn and merged, so both calls must get the same set.
    lotscene::redrawFloors(scratch, lot, *shown.scene.lotLightMaps, levels);
    return app::putFloorsInScene(shown.scene, scratch.scene, scratch.textureNames(), shown.textures, levels);
}

// Every instance answers placed but those of the objects listed otherwise.
struct Answers {
    std::map<std::int32_t, Placement> byObject;
    const Scene* scene = nullptr;
    app::PlacementTest test() const {
        // The answer is looked up through the scene pointer at the time of the call, so it also
        // covers instances appended by an earlier merge. Both this Answers and the scene must
        // therefore outlive the test function. An index past the end answers unknown, and an
        // object not listed counts as placed.
        return [this](std::uint64_t i) {
            if (i >= scene->instances.size()) return Placement::unknown;
            const auto found = byObject.find(scene->instances[std::size_t(i)].objectId);
            return found == byObject.end() ? Placement::yes : found->second;
        };
    }
};

// The same material can have different numbers in the merged and the fresh scene, so parts are
// compared by name. Numbers that name no material all give "-".
std::string materialName(const Scene& s, std::int32_t material) {
    const Material* m = s.materialAt(material);
    return m ? m->name : std::string("-");
}

// The walls part draws the same as a fresh build's, in the same order; instances drawing nothing
// are left out.
void expectSameWalls(const Scene& merged, const Scene& fresh) {
    // An ASSERT in a helper ends only the helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(merged.walls && fresh.walls);
    std::vector<std::uint64_t> drawn;
    // A merged scene keeps the slots of removed walls with mesh -1, while a fresh build has no
    // such slots. Without this filter the k-th instances of the two would not belong together.
    for (const auto i : merged.walls->instances)
        if (merged.instances[i].mesh >= 0) drawn.push_back(i);
    ASSERT_EQ(drawn.size(), fresh.walls->instances.size());
    ASSERT_EQ(merged.walls->records.size(), fresh.walls->records.size());
    ASSERT_EQ(merged.wallRecords.size(), fresh.wallRecords.size());
    for (std::size_t r = 0; r < fresh.wallRecords.size(); ++r) {
        EXPECT_EQ(merged.wallRecords[r].from, fresh.wallRecords[r].from);
        EXPECT_EQ(merged.wallRecords[r].to, fresh.wallRecords[r].to);
        EXPECT_EQ(merged.wallRecords[r].wallBytes, fresh.wallRecords[r].wallBytes);
    }
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const Instance& a = merged.instances[drawn[k]];
        const Instance& b = fresh.instances[fresh.walls->instances[k]];
        SCOPED_TRACE(k);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.level, b.level);
        EXPECT_EQ(a.cutVersion, b.cutVersion);
        EXPECT_EQ(a.wallRecords, b.wallRecords);
        EXPECT_EQ(a.placement, b.placement);
        // Mesh numbers differ between the scenes, as the merged one reuses freed slots, so the
        // contents are compared. Floats are compared exactly: both sides come from the same
        // drawing code and the same lot.
        const Mesh& ma = merged.meshes[std::size_t(a.mesh)];
        const Mesh& mb = fresh.meshes[std::size_t(b.mesh)];
        ASSERT_EQ(ma.parts.size(), mb.parts.size());
        for (std::size_t p = 0; p < ma.parts.size(); ++p) {
            EXPECT_EQ(materialName(merged, ma.parts[p].material), materialName(fresh, mb.parts[p].material));
            EXPECT_EQ(ma.parts[p].positions, mb.parts[p].positions);
            EXPECT_EQ(ma.parts[p].uvs2, mb.parts[p].uvs2);
            EXPECT_EQ(ma.parts[p].indices, mb.parts[p].indices);
        }
    }
}

// Drops order and repeats. A change list can name one mesh twice, once when its slot is freed and
// again when it is refilled, so a plain count would be too high.
std::set<std::uint64_t> asSet(const std::vector<std::uint64_t>& list) { return {list.begin(), list.end()}; }

} // namespace

TEST(WallScene, RebuildingTheSameWallsChangesNoMesh) {
    Fixture f;
    WallLot w;
    w.room();
    Shown shown = buildLot(f.assets, w.lot);
    const auto meshes = shown.scene.meshes.size(), instances = shown.scene.instances.size();
    const auto materials = shown.scene.materials.size(), images = shown.scene.textures.size();
    const auto wallInstances = shown.scene.walls->instances;
    ASSERT_FALSE(wallInstances.empty());
    const auto post = std::find_if(wallInstances.begin(), wallInstances.end(),
                                   [&](std::uint64_t i) { return shown.scene.instances[i].name == "post postmodel"; });
    // The post has to be found here because the wall redraw replaces it together with the walls;
    // the checks below then cover it too.
    ASSERT_NE(post, wallInstances.end()); // the fence post belongs to the walls part
    std::vector<std::int32_t> wallMeshes;
    for (const auto i : wallInstances) wallMeshes.push_back(shown.scene.instances[i].mesh);
    const Answers answers{{}, &shown.scene};

    const auto changes = redrawWalls(f.assets, shown, w.lot, answers.test());
    EXPECT_TRUE(changes.meshes.empty());
    EXPECT_TRUE(changes.lightImages.empty());
    // Every wall instance is reported as changed even though no mesh is, so an empty mesh list
    // doesn't mean an empty instance list.
    EXPECT_EQ(asSet(changes.instances), asSet(wallInstances));
    EXPECT_EQ(shown.scene.walls->instances, wallInstances);
    for (std::size_t k = 0; k < wallInstances.size(); ++k)
        EXPECT_EQ(shown.scene.instances[wallInstances[k]].mesh, wallMeshes[k]);
    // Materials and named pictures are shared by name: nothing was added.
    EXPECT_EQ(shown.scene.meshes.size(), meshes);
    EXPECT_EQ(shown.scene.instances.size(), instances);
    EXPECT_EQ(shown.scene.materials.size(), materials);
    EXPECT_EQ(shown.scene.textures.size(), images);
}

TEST(WallScene, AddedAndRemovedWallsMatchAFreshBuildAndReuseSlots) {
    Fixture f;
    WallLot w;
    w.room();
    Shown shown = buildLot(f.assets, w.lot);
    const Answers answers{{}, &shown.scene};
    const auto materials = shown.scene.materials.size(), images = shown.scene.textures.size();

    // A wall added at the room's corner: its neighbours' joins change, the rest keep their meshes.
    WallLot added = w;
    // The new wall starts at (6, 5), where the room's walls 8 and 14 end, so those have to be
    // drawn with another join.
    added.add(6, 5, 8, 5);
    const auto changes = redrawWalls(f.assets, shown, added.lot, answers.test());
    EXPECT_FALSE(changes.meshes.empty());
    // Counted as a set, since a slot may be listed twice. Fewer than half of the instances may get
    // a new mesh, which fails if the merge simply replaces everything.
    EXPECT_LT(asSet(changes.meshes).size(), shown.scene.walls->instances.size() / 2);
    expectSameWalls(shown.scene, buildLot(f.assets, added.lot).scene);
    // Taken while the added wall is shown, so this is the larger of the two states. Going back to
    // the smaller one must not shorten the list either, as the empty slots wait there to be used
    // again.
    const auto instances = shown.scene.instances.size();

    // Ten rebuilds taking the wall away and back: the instance list never grows past the first,
    // and the materials and pictures never grow at all.
    for (int round = 0; round < 10; ++round) {
        // The scene shows the added wall when the loop starts, so even rounds take it away and odd
        // ones bring it back. The tenth round leaves it standing, which is why one more redraw is
        // needed below.
        const WallLot& now = round % 2 == 0 ? w : added;
        redrawWalls(f.assets, shown, now.lot, answers.test());
        expectSameWalls(shown.scene, buildLot(f.assets, now.lot).scene);
        EXPECT_EQ(shown.scene.instances.size(), instances);
        EXPECT_EQ(shown.scene.materials.size(), materials);
        EXPECT_EQ(shown.scene.textures.size(), images);
    }
    // Without the wall, its instance slots stay, drawing nothing and naming no wall.
    redrawWalls(f.assets, shown, w.lot, answers.test());
    std::size_t empty = 0;
    for (const auto i : shown.scene.walls->instances)
        if (shown.scene.instances[i].mesh < 0) {
            ++empty;
            EXPECT_TRUE(shown.scene.instances[i].wallRecords.empty());
        }
    EXPECT_GE(empty, 2u);
}

TEST(WallScene, SlotsLeftEmptyAreReusedByLaterMergesSoTheMeshListStaysBounded) {
    Fixture f;
    WallLot w;
    w.room();
    WallLot added = w;
    added.add(6, 5, 8, 5);
    added.add(8, 5, 8, 7);
    // Every call starts with a newly built scene, and the free list is handed from merge to merge
    // within it. The slot numbers mean something only for that scene, so after the call the list
    // is good for nothing but the check that it isn't empty.
    const auto rounds = [&](std::vector<std::int32_t>* freeMeshes, int count) {
        Shown shown = buildLot(f.assets, w.lot);
        const Answers answers{{}, &shown.scene};
        std::vector<std::size_t> sizes;
        for (int round = 0; round < count; ++round) {
            // Here even rounds add the two walls and odd ones remove them. The last of 24 rounds
            // is number 23, so the run ends with the walls gone and their slots free.
            const WallLot& now = round % 2 == 0 ? added : w;
            redrawWalls(f.assets, shown, now.lot, answers.test(), freeMeshes);
            expectSameWalls(shown.scene, buildLot(f.assets, now.lot).scene);
            sizes.push_back(shown.scene.meshes.size());
            if (freeMeshes)
                for (const std::int32_t slot : *freeMeshes)
                    EXPECT_TRUE(shown.scene.meshes[std::size_t(slot)].parts.empty()) << "a free slot draws nothing";
        }
        return sizes;
    };
    std::vector<std::int32_t> freeMeshes;
    const auto kept = rounds(&freeMeshes, 24);
    EXPECT_FALSE(freeMeshes.empty()) << "the walls taken away last left their slots free";
    // The first two rounds may still lengthen the list. After that, each even round must match
    // round 0 and each odd round match round 1.
    for (std::size_t round = 2; round < kept.size(); ++round) EXPECT_EQ(kept[round], kept[round % 2]) << round;
    // Without the list each merge forgets the slots it freed: the mesh list grows every round.
    const auto forgotten = rounds(nullptr, 24);
    EXPECT_GT(forgotten.back(), kept.back());
}

namespace {

// The room with a door object in its south wall (3, 2) - (4, 2): the door's instance names the
// wall's record and the record carries the door's cut-out.
struct DoorLot {
    static constexpr std::int32_t kDoor = 5;
    Fixture f;
    WallLot w;
    Shown shown;
    Answers answers;
    std::size_t door = 0;
    // The key of the wall (3, 2) - (4, 2) on level 0: 3 + 4 = 7 and 2 + 2 = 4.
    WallKey doorWall{7, 4, 0};
    DoorLot() {
        w.room();
        shown = buildLot(f.assets, w.lot);
        // This points into the DoorLot itself, so a DoorLot must not be copied or moved once it is
        // made.
        answers.scene = &shown.scene;
        // The walls are changed in a copy that then takes the place of the shared one, so another
        // holder of the old pointer sees no change.
        auto walls = std::make_shared<LotWalls>(*shown.scene.walls);
        const std::int32_t record = recordOf(*walls);
        walls->records[std::size_t(record)].rightMask = "doormask";
        shown.scene.walls = walls;
        Instance object;
        object.name = "door";
        object.kind = instance_kind::object;
        object.objectId = kDoor;
        // Instances number the records of the whole scene, so the place within the lot's walls
        // needs recordBase added to it.
        object.wallRecords = {record + walls->recordBase};
        shown.scene.instances.push_back(object);
        // Kept as an index, because a merge may append instances and move the vector's storage.
        door = shown.scene.instances.size() - 1;
    }
    // Looks the wall up by its place, since adding or removing walls can move its record. Gives -1
    // when the wall isn't there.
    std::int32_t recordOf(const LotWalls& walls) const {
        for (std::size_t r = 0; r < walls.records.size(); ++r)
            if (app::wallKey(walls.records[r]) == doorWall) return std::int32_t(r);
        return -1;
    }
    // The pointer goes into the current walls, which a redraw replaces, so it has to be asked for
    // again after each one.
    const LotWall* doorRecord() const {
        const auto r = recordOf(*shown.scene.walls);
        return r < 0 ? nullptr : &shown.scene.walls->records[std::size_t(r)];
    }
    std::vector<std::int32_t> doorNumbers() const { return shown.scene.instances[door].wallRecords; }
    app::SceneChanges redraw(const WallLot& lot) { return redrawWalls(f.assets, shown, lot.lot, answers.test()); }
};

} // namespace

TEST(WallScene, CutOutsFollowTheirObjects) {
    // first is the door's state during the edit elsewhere, then its state when that edit is taken
    // back. With no, the mask leaves the wall but is kept, so a later yes restores it. With
    // unknown it is dropped without being kept, and a later yes finds nothing to restore.
    struct Case {
        const char* what;
        Placement first, then;
        bool maskAfterFirst, keptAfterFirst, maskAfterThen;
    };
    const Case cases[] = {
        {"placed keeps its opening", Placement::yes, Placement::yes, true, false, true},
        {"removed gives it up, then brings it back", Placement::no, Placement::yes, false, true, true},
        {"removed stays removed", Placement::no, Placement::no, false, true, false},
        {"gone loses it for good", Placement::unknown, Placement::yes, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorLot d;
        WallLot other = d.w;
        other.add(9, 9, 10, 9); // an edit elsewhere
        d.answers.byObject[DoorLot::kDoor] = c.first;
        d.redraw(other);
        ASSERT_NE(d.doorRecord(), nullptr);
        EXPECT_EQ(d.doorRecord()->rightMask == "doormask", c.maskAfterFirst);
        EXPECT_EQ(d.shown.scene.walls->keptCutWalls.size(), c.keptAfterFirst ? 1u : 0u);
        d.answers.byObject[DoorLot::kDoor] = c.then;
        d.redraw(d.w);
        EXPECT_EQ(d.doorRecord()->rightMask == "doormask", c.maskAfterThen);
        // The door names its wall wherever the record went.
        const auto numbers = d.doorNumbers();
        // Checked for all four cases: the door keeps its one number even where its cut-out is
        // gone, as the wall itself still stands.
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(numbers[0] - d.shown.scene.walls->recordBase, d.recordOf(*d.shown.scene.walls));
    }
}

TEST(WallScene, AWindowRegainsItsWallWhenItIsBuiltAgain) {
    DoorLot d;
    // The wall is knocked down: the window loses its number and the wall is kept as a cut.
    WallLot without = d.w;
    without.remove(3);
    const auto changes = d.redraw(without);
    EXPECT_TRUE(d.doorNumbers().empty());
    // The window is an object and not one of the walls part's instances, but its list of walls has
    // changed, so it must be reported too.
    EXPECT_TRUE(asSet(changes.instances).contains(d.door));
    ASSERT_EQ(d.shown.scene.walls->keptCutWalls.size(), 1u);
    EXPECT_EQ(app::wallKey(d.shown.scene.walls->keptCutWalls[0].wall), d.doorWall);
    // Built again at the same place, the window gets the new wall's number and its cut-out back.
    d.redraw(d.w);
    ASSERT_EQ(d.doorNumbers().size(), 1u);
    // Nothing comes before this lot's records, so the number equals the place in the list with no
    // base added.
    EXPECT_EQ(d.doorNumbers()[0], d.recordOf(*d.shown.scene.walls));
    ASSERT_NE(d.doorRecord(), nullptr);
    EXPECT_EQ(d.doorRecord()->rightMask, "doormask");
    // The kept cut is used up when it goes back on the wall; left there, it would be a second copy
    // of the same opening.
    EXPECT_TRUE(d.shown.scene.walls->keptCutWalls.empty());
}

TEST(WallScene, OtherLotsWallRecordsKeepTheirContentsAndNumbers) {
    DoorLot d;
    Scene& s = d.shown.scene;
    // Records of others around the lot's slice, as in a lot view with surroundings and houses.
    WallRecord before, after;
    before.from = {-5, -5};
    after.from = {50, 50};
    // The scene's list is now two foreign records, the lot's slice and one more foreign record.
    // Two in front push the lot's numbers up by 2, so every instance's numbers and recordBase have
    // to move together. The house is added afterwards with its final number and needs no shift.
    s.wallRecords.insert(s.wallRecords.begin(), {before, before});
    for (auto& instance : s.instances)
        for (auto& n : instance.wallRecords) n += 2;
    auto walls = std::make_shared<LotWalls>(*s.walls);
    walls->recordBase = 2;
    s.walls = walls;
    s.wallRecords.push_back(after);
    Instance house;
    house.name = "house wall";
    house.kind = instance_kind::wallPiece;
    house.wallRecords = {std::int32_t(s.wallRecords.size() - 1)};
    s.instances.push_back(house);
    const std::size_t houseIndex = s.instances.size() - 1;

    WallLot more = d.w;
    more.add(0, 1, 1, 1); // one record more
    d.redraw(more);
    EXPECT_EQ(s.walls->recordBase, 2);
    EXPECT_EQ(s.wallRecords[0].from, before.from);
    EXPECT_EQ(s.wallRecords[1].from, before.from);
    // The slice grew by one, so the record behind it moved up by one, and the house's number has
    // to follow it. The two records in front keep their places.
    ASSERT_EQ(s.wallRecords.size(), 2 + s.walls->records.size() + 1);
    EXPECT_EQ(s.wallRecords.back().from, after.from);
    EXPECT_EQ(s.instances[houseIndex].wallRecords, (std::vector<std::int32_t>{std::int32_t(s.wallRecords.size() - 1)}));
    ASSERT_EQ(d.doorNumbers().size(), 1u);
    EXPECT_EQ(d.doorNumbers()[0], 2 + d.recordOf(*s.walls));
    ASSERT_NE(d.doorRecord(), nullptr);
    EXPECT_EQ(d.doorRecord()->rightMask, "doormask");
}

TEST(WallScene, WithoutAWallsPartNothingChanges) {
    Scene live, rebuilt;
    app::TextureIndex textures;
    // This material must not turn up in the live scene: the missing walls have to be noticed
    // before any material is merged.
    rebuilt.materials.push_back(Material{});
    // An empty placement test will do, as the scene has no instances to ask about.
    const auto changes = app::putWallsInScene(live, rebuilt, {}, textures, {});
    EXPECT_TRUE(changes.meshes.empty() && changes.instances.empty() && changes.lightImages.empty());
    EXPECT_TRUE(live.materials.empty());
    app::releaseWallCuts(live, {});
    EXPECT_FALSE(live.walls);
}

TEST(WallScene, LightMapsGrowWithTheirWallFaces) {
    // faceBottom is the lower edge of the one wall face, in rows of an atlas that starts 3 rows
    // high. An edge at 3 just fits. At 7 the atlas grows to 7 rows and its half-size companion to
    // 7 / 2 = 3, so two images are reported. An edge at 1 shows that the atlas doesn't shrink
    // again.
    struct Case {
        std::int32_t faceBottom;
        std::uint32_t rows, halfRows;
        std::size_t grown;
    };
    for (const Case c : {Case{3, 3, 1, 0}, Case{7, 7, 3, 2}, Case{1, 3, 1, 0}}) {
        SCOPED_TRACE(c.faceBottom);
        Scene live, rebuilt;
        live.walls = std::make_shared<LotWalls>();
        rebuilt.walls = std::make_shared<LotWalls>();
        live.lotLightMaps.emplace();
        live.lotLightMaps->wallAtlas = 0;
        live.lotLightMaps->extraTexture = 1;
        Image atlas;
        atlas.width = 2, atlas.height = 3;
        // Four bytes for each of the 2 x 3 texels; the 7 marks old contents, so that they can be
        // told from the grey of new rows.
        atlas.pixels.assign(2 * 3 * 4, 7);
        Image half;
        half.width = 1, half.height = 1;
        half.pixels.assign(4, 7);
        live.textures = {atlas, half};
        rebuilt.lotLightMaps.emplace();
        rebuilt.lotLightMaps->wallFaces[{0, 1, 1, 2, 1}] = {0, 0, 2, c.faceBottom};
        app::TextureIndex textures;
        const auto changes = app::putWallsInScene(live, rebuilt, {}, textures, {});
        EXPECT_EQ(changes.lightImages.size(), c.grown);
        EXPECT_EQ(live.textures[0].height, c.rows);
        EXPECT_EQ(live.textures[1].height, c.halfRows);
        // The new faces are taken over in all three cases, whether or not the images had to grow.
        EXPECT_EQ(live.lotLightMaps->wallFaces, rebuilt.lotLightMaps->wallFaces);
        if (c.grown == 0) continue;
        // Old texels stay; new ones are mid grey, the companion's 0x80, 0x80, 0xFF, 0xFF.
        EXPECT_EQ(live.textures[0].pixels[0], 7);
        EXPECT_EQ(live.textures[0].pixels.size(), 2u * c.rows * 4);
        EXPECT_EQ(live.textures[0].pixels.back(), 0x80);
        const auto& p = live.textures[1].pixels;
        ASSERT_EQ(p.size(), 4u * c.halfRows);
        EXPECT_EQ((std::vector<std::uint8_t>(p.end() - 4, p.end())),
                  (std::vector<std::uint8_t>{0x80, 0x80, 0xFF, 0xFF}));
    }
}

TEST(WallScene, MaterialsAndTexturesAreSharedByName) {
    Scene live, rebuilt;
    Material kept;
    kept.name = "wall_brick";
    kept.diffuse = {1, 0, 0, 1};
    live.materials = {kept};
    Image picture;
    picture.width = picture.height = 1;
    picture.pixels = {1, 2, 3, 4};
    rebuilt.textures = {picture, picture};
    Material same = kept;
    same.diffuse = {0, 1, 0, 1}; // other settings, same name: the live one is used
    Material named;
    named.name = "wall_tile";
    named.texture = 0;
    named.environmentCube = 3;
    Material unnamed;
    unnamed.name = "wall_plain";
    unnamed.texture = 1;
    unnamed.maskTexture = 9; // names no image
    rebuilt.materials = {same, named, unnamed};
    // One name for two pictures: the second has no entry, which counts as unnamed.
    const std::vector<std::string> names{"tile"};
    app::TextureIndex textures;
    // The result gives the live number for each rebuilt material. The first is found by name as 0,
    // the other two are appended as 1 and 2.
    EXPECT_EQ(app::mergeMaterials(live, rebuilt, names, textures), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(live.materials[0].diffuse, kept.diffuse);
    EXPECT_EQ(live.materials[1].texture, 0);
    // Texture numbers of the rebuilt scene mean nothing in the live one. The base texture is
    // translated, while the cube number is dropped, and so is a mask number with no image behind
    // it.
    EXPECT_EQ(live.materials[1].environmentCube, -1);
    EXPECT_EQ(live.materials[2].texture, 1);
    EXPECT_EQ(live.materials[2].maskTexture, -1);
    EXPECT_EQ(textures.at("tile"), 0u);
    // A second merge: the named picture is shared, the unnamed one comes again.
    live.materials.resize(1);
    EXPECT_EQ(app::mergeMaterials(live, rebuilt, names, textures), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(live.materials[1].texture, 0);
    EXPECT_EQ(live.materials[2].texture, 2);
    EXPECT_EQ(live.textures.size(), 3u);
}

TEST(WallScene, MeshesCompareExactlyAfterTheRemap) {
    Mesh live;
    MeshPart part;
    part.material = 4;
    part.name = "wall";
    part.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    part.indices = {0, 1, 2};
    live.parts = {part};
    Mesh rebuilt = live;
    rebuilt.parts[0].material = 0;
    // Rebuilt material 0 stands for live material 4, so the parts agree only through this table.
    // With an empty table, material 0 has no live number and the meshes count as different.
    const std::vector<std::int32_t> remap{4};
    EXPECT_TRUE(app::sameMesh(live, rebuilt, remap));
    EXPECT_FALSE(app::sameMesh(live, rebuilt, {}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row changes a new copy of the rebuilt mesh in one field, so a failure names the field
    // that the comparison passed over.
    struct Change {
        const char* what;
        void (*apply)(MeshPart&);
    };
    const Change changes[] = {
        {"a position", [](MeshPart& p) { p.positions[4] = 0.5f; }},
        {"light coordinates", [](MeshPart& p) { p.uvs2 = {0, 0, 1, 0, 0, 1}; }},
        {"the triangles",
         [](MeshPart& p) {
             // The same three corners, turned the other way round: the order of the indices
             // counts, not just the set.
             p.indices = {0, 2, 1};
         }},
        {"the name", [](MeshPart& p) { p.name = "hub"; }},
        {"the opacity", [](MeshPart& p) { p.opacity = 1; }},
        {"bone weights in both",
         [](MeshPart& p) {
             p.boneWeights = {1, 0, 0, 0};
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Mesh changed = rebuilt;
        c.apply(changed.parts[0]);
        EXPECT_FALSE(app::sameMesh(live, changed, remap));
    }
    // Skinning data never counts as unchanged, even when both hold the same.
    Mesh skinnedLive = live, skinnedRebuilt = rebuilt;
    skinnedLive.parts[0].boneWeights = skinnedRebuilt.parts[0].boneWeights = {1, 0, 0, 0};
    EXPECT_FALSE(app::sameMesh(skinnedLive, skinnedRebuilt, remap));
    // A NaN is never equal to itself.
    Mesh nanLive = live, nanRebuilt = rebuilt;
    // Both meshes hold the same NaN, so a comparison of raw bytes would call them equal. Compared
    // as floats they differ, and such a mesh is replaced on each merge.
    nanLive.parts[0].positions[4] = nanRebuilt.parts[0].positions[4] = nan;
    EXPECT_FALSE(app::sameMesh(nanLive, nanRebuilt, remap));
    Mesh twoParts = rebuilt;
    // The first part still matches, so checking only as many parts as the live mesh has would miss
    // the extra one.
    twoParts.parts.push_back(rebuilt.parts[0]);
    EXPECT_FALSE(app::sameMesh(live, twoParts, remap));
}

TEST(WallScene, FreedMeshSlotsAreReusedLastFirst) {
    Scene live, rebuilt;
    live.meshes.resize(3);
    for (auto& mesh : live.meshes) mesh.parts.resize(1);
    rebuilt.meshes.resize(2);
    for (auto& mesh : rebuilt.meshes) mesh.parts.resize(1);
    const std::vector<std::int32_t> remap;
    app::SceneChanges changes;
    // Mesh 0 is drawn by two instances, meshes 1 and 2 by one each.
    app::MeshMerger merger{{}, rebuilt, remap, {}, live, {2, 1, 1}, changes};
    merger.release(0);
    EXPECT_FALSE(live.meshes[0].parts.empty());
    merger.release(2);
    merger.release(0);
    EXPECT_TRUE(live.meshes[0].parts.empty());
    EXPECT_EQ(changes.meshes, (std::vector<std::uint64_t>{2, 0}));
    // Slot 0 was freed last and is given out first, then slot 2. Asking again for the same rebuilt
    // mesh gives the same slot and reports nothing more, so the change list ends as two frees and
    // two fills, and no mesh is appended.
    EXPECT_EQ(merger.take(1), 0);
    EXPECT_EQ(merger.take(1), 0); // taken once per merge
    EXPECT_EQ(merger.take(0), 2);
    EXPECT_EQ(merger.take(0), 2);
    EXPECT_EQ(live.meshes.size(), 3u);
    EXPECT_EQ(changes.meshes, (std::vector<std::uint64_t>{2, 0, 0, 2}));
}

TEST(WallScene, WallKeysAreDoubledMidPoints) {
    LotWall w;
    w.x0 = 1, w.y0 = 2, w.x1 = 2, w.y1 = 2, w.level = 1;
    // The ends are added and not halved: 1 + 2 = 3 stands for the middle 1.5, so a whole number
    // can hold it. The sum is the same from either end, which makes the key independent of the
    // wall's direction.
    EXPECT_EQ(app::wallKey(w), (WallKey{3, 4, 1}));
    LotWall reversed = w;
    std::swap(reversed.x0, reversed.x1);
    EXPECT_EQ(app::wallKey(reversed), app::wallKey(w));
    w.x0 = -1.25f, w.x1 = 0;
    // The sum -1.25 + 0 rounds to -1, the nearest whole number, and not down to -2.
    EXPECT_EQ(app::wallKey(w)[0], -1);
    w.x0 = -1.5f; // half rounds away from zero
    EXPECT_EQ(app::wallKey(w)[0], -2);
}

TEST(FloorScene, FloorLayerInstances) {
    // Kind and name have to fit together: a storey grid of kind 2 or floors of kind 8 is no layer.
    // Names are compared with case, and either flag alone rules an instance out.
    struct Case {
        std::uint8_t kind;
        const char* name;
        std::uint8_t outside, excluded;
        bool layer;
    };
    const Case cases[] = {
        {2, "floors", 0, 0, true},
        {2, "stage floors", 0, 0, true},
        {2, "ceilings", 0, 0, true},
        {2, "floor edges", 0, 0, true},
        {2, "wall edge bands", 0, 0, true},
        {8, "storey grid", 0, 0, true},
        {8, "active storey grid", 0, 0, true},
        {9, "storey grid", 0, 0, true},
        {2, "storey grid", 0, 0, false},
        {8, "floors", 0, 0, false},
        {1, "floors", 0, 0, false},
        {2, "Floors", 0, 0, false},
        {2, "floors", 1, 0, false},
        {2, "floors", 0, 1, false},
    };
    for (const Case& c : cases) {
        Instance instance;
        instance.kind = c.kind;
        instance.name = c.name;
        instance.outsideLot = c.outside;
        instance.excluded = c.excluded;
        EXPECT_EQ(app::isFloorLayer(instance), c.layer) << int(c.kind) << " " << c.name;
    }
}

namespace {

// The floor-layer instances of a level by name, with what they draw.
std::map<std::string, std::pair<std::size_t, std::vector<float>>> layersOf(const Scene& s, std::int32_t level) {
    // Keeps the instance's index with its corner positions, so comparing two of these maps shows a
    // moved slot as well as a changed shape. Of two layers with one name only the later is kept. A
    // layer that draws nothing stays in the map with an empty list.
    std::map<std::string, std::pair<std::size_t, std::vector<float>>> out;
    for (std::size_t i = 0; i < s.instances.size(); ++i) {
        const Instance& inst = s.instances[i];
        if (!app::isFloorLayer(inst) || inst.level != level) continue;
        std::vector<float> positions;
        if (const Mesh* mesh = s.meshAt(inst.mesh))
            for (const auto& part : mesh->parts)
                positions.insert(positions.end(), part.positions.begin(), part.positions.end());
        out[inst.name] = {i, positions};
    }
    return out;
}

} // namespace

TEST(FloorScene, OneLevelIsReplacedInItsSlotsAndTheOthersAreLeftAlone) {
    Fixture f;
    WallLot w;
    w.room();
    Shown shown = buildLot(f.assets, w.lot);
    // A neighbour's house shown round the lot, with a floor on the same level.
    Instance house;
    // It has the name and kind of the lot's own floor, so only outsideLot keeps the merge from
    // overwriting it. Its mesh number 0 and its place at the end of the list are checked below.
    house.name = "floors";
    house.kind = instance_kind::floor;
    house.outsideLot = 1;
    house.mesh = 0;
    shown.scene.instances.push_back(house);
    // The positions are copied out here, so the comparison after the redraw is with the old state
    // and not with the live scene.
    const auto upper = layersOf(shown.scene, 1);
    const auto ground = layersOf(shown.scene, 0);
    ASSERT_TRUE(ground.contains("floors"));
    const auto meshes = shown.scene.meshes.size(), instances = shown.scene.instances.size();

    WallLot more = w;
    more.floor(0, 8, 8);
    const auto changes = redrawFloors(f.assets, shown, more.lot, {0});
    const auto after = layersOf(shown.scene, 0);
    const auto fresh = layersOf(buildLot(f.assets, more.lot).scene, 0);
    ASSERT_TRUE(after.contains("floors"));
    // The layer keeps its instance while its positions change, as the tile at (8, 8) now belongs
    // to it too.
    EXPECT_EQ(after.at("floors").first, ground.at("floors").first); // the same instance slot
    EXPECT_NE(after.at("floors").second, ground.at("floors").second);
    const std::int32_t floorsMesh = shown.scene.instances[after.at("floors").first].mesh;
    EXPECT_EQ(floorsMesh, shown.scene.instances[ground.at("floors").first].mesh);
    EXPECT_EQ(after.size(), fresh.size());
    for (const auto& [name, layer] : fresh) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains(name));
        EXPECT_EQ(after.at(name).second, layer.second);
    }
    EXPECT_TRUE(asSet(changes.meshes).contains(std::uint64_t(floorsMesh)));
    EXPECT_TRUE(asSet(changes.instances).contains(after.at("floors").first));
    EXPECT_EQ(layersOf(shown.scene, 1), upper);
    // The new shape went into the slots the level already had; a merge that appended and left the
    // old meshes behind would show up here.
    EXPECT_EQ(shown.scene.meshes.size(), meshes);
    EXPECT_EQ(shown.scene.instances.size(), instances);
    EXPECT_EQ(shown.scene.instances.back().mesh, 0);
    EXPECT_FALSE(asSet(changes.instances).contains(instances - 1));
}

TEST(FloorScene, ALostLayerKeepsItsSlotForItsReturn) {
    Fixture f;
    WallLot w;
    w.room();
    Shown shown = buildLot(f.assets, w.lot);
    const auto before = layersOf(shown.scene, 1);
    ASSERT_TRUE(before.contains("floors"));
    const std::size_t slot = before.at("floors").first;
    const std::int32_t mesh = shown.scene.instances[slot].mesh;
    const auto meshes = shown.scene.meshes.size(), instances = shown.scene.instances.size();

    // The upper storey loses every floor tile: its layer draws nothing but keeps its place.
    WallLot bare = w;
    for (int x = 2; x < 6; ++x)
        for (int y = 2; y < 5; ++y) bare.floor(1, x, y, 0);
    const auto changes = redrawFloors(f.assets, shown, bare.lot, {1});
    // Unlike a removed wall, whose instance gets mesh -1, a lost floor layer keeps its mesh number
    // and the mesh itself is emptied. That is why the mesh, too, has to be reported as changed.
    EXPECT_EQ(shown.scene.instances[slot].mesh, mesh);
    EXPECT_TRUE(shown.scene.meshes[std::size_t(mesh)].parts.empty());
    EXPECT_TRUE(asSet(changes.meshes).contains(std::uint64_t(mesh)));
    // Back again (an empty set redraws every level): the same instance and slot.
    redrawFloors(f.assets, shown, w.lot, {});
    // Compares slots and positions together, so the floor must be back in its old instance with
    // its old shape.
    EXPECT_EQ(layersOf(shown.scene, 1), before);
    EXPECT_EQ(shown.scene.meshes.size(), meshes);
    EXPECT_EQ(shown.scene.instances.size(), instances);
}

TEST(FloorScene, NewLayersAreAppendedAndTwinsMatchInOrder) {
    Scene live, rebuilt;
    Mesh drawn;
    drawn.parts.resize(1);
    Instance old;
    old.kind = instance_kind::floor;
    old.name = "floors";
    old.level = 2;
    old.mesh = 0;
    live.meshes = {drawn, drawn};
    // The two live layers can't be told apart by kind, name or level, so only their order can
    // decide which rebuilt twin belongs to which.
    live.instances = {old, old};
    live.instances[1].mesh = 1;
    // Three rebuilt twins of the same name and level; the live scene has no walls part, so they
    // keep their own placements.
    for (int k = 0; k < 3; ++k) {
        Mesh mesh;
        mesh.name = "floors " + std::to_string(k);
        mesh.parts.resize(1);
        rebuilt.meshes.push_back(mesh);
        Instance instance = old;
        instance.mesh = k;
        instance.placement = Transform::fromPositionYaw(float(k), 0, 0, 0);
        rebuilt.instances.push_back(instance);
    }
    app::TextureIndex textures;
    const auto changes = app::putFloorsInScene(live, rebuilt, {}, textures, {2});
    // The first two twins take over the two live instances with meshes 0 and 1. The third finds no
    // partner left, so it is appended as instance 2 with mesh 2, and all three appear in both
    // change lists.
    ASSERT_EQ(live.instances.size(), 3u);
    EXPECT_EQ(live.meshes[0].name, "floors 0");
    EXPECT_EQ(live.meshes[1].name, "floors 1");
    EXPECT_EQ(live.meshes[2].name, "floors 2");
    EXPECT_EQ(live.instances[2].mesh, 2);
    EXPECT_EQ(live.instances[1].placement, Transform::fromPositionYaw(1, 0, 0, 0));
    EXPECT_EQ(changes.meshes, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(changes.instances, (std::vector<std::uint64_t>{0, 1, 2}));
}

// Fence posts: the sorted post list, the posts a straight run gets, and which fence's
// post shows where several meet.

#include "content/wall_manager.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts2::content {
namespace {

using lotrecords::FencePost;
using test::EditedLot;
using test::emptyLot;
using test::seg;

// A straight run split into count segments of equal length; the cases here use whole tiles, so the
// post positions are exact floats and can be compared with ==.
struct Run {
    std::uint32_t type;
    float x0, y0, x1, y1;
    int count;
};

// Draws the run's fence segments, then places its posts.
WallManager::PlacedPosts build(EditedLot& edited, const Run& run, const std::function<bool(float, float)>& mayStand) {
    // The step of one segment. From x 1 to 7 in 6 segments dx is 1, so the segments join at 2, 3,
    // 4, 5 and 6. A count of zero would divide by zero.
    const float dx = (run.x1 - run.x0) / float(run.count), dy = (run.y1 - run.y0) / float(run.count);
    for (int i = 0; i < run.count; ++i)
        edited.walls->add(run.type, "", "",
                          seg(run.x0 + dx * float(i), run.y0 + dy * float(i), run.x0 + dx * float(i + 1),
                              run.y0 + dy * float(i + 1)));
    // The segments must be in place before this call, because whether a point needs a post depends
    // on the fences that meet there.
    return edited.walls->placeFencePosts(run.type, run.x0, run.y0, run.x1, run.y1, 0, run.count, mayStand);
}

// Reduces posts to their x in list order, so a case can state its expectation as a short row of
// numbers.
std::vector<float> xsOf(const std::vector<FencePost>& posts) {
    std::vector<float> xs;
    for (const auto& p : posts) xs.push_back(p.x);
    return xs;
}

struct RunCase {
    std::string name;
    std::vector<Run> before; // runs built first
    Run run;
    std::vector<float> addedAt; // x of the posts the run adds, all at y = 2
    std::function<bool(float, float)> mayStand = [](float, float) { return true; };
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class FenceRuns : public testing::TestWithParam<RunCase> {};

TEST_P(FenceRuns, PostsStandWhereTheRunNeedsThem) {
    const RunCase& c = GetParam();
    EditedLot edited(emptyLot(12));
    // Posts of earlier runs are not checked themselves; they matter because a point that already
    // has a post is missing from the tested run's added list.
    for (const auto& r : c.before) build(edited, r, c.mayStand);
    const auto placed = build(edited, c.run, c.mayStand);
    EXPECT_EQ(xsOf(placed.added), c.addedAt);
    for (const auto& p : placed.added) EXPECT_EQ(p.y, 2.0f);
    // The list must stay ordered by level, then x, then y, whatever order the runs were built in.
    EXPECT_TRUE(std::is_sorted(edited.lot.fencePosts.begin(), edited.lot.fencePosts.end(), [](auto& a, auto& b) {
        return std::tie(a.level, a.x, a.y) < std::tie(b.level, b.x, b.y);
    }));
}

// In the right-angle case (4, 2) is absent since the earlier fence's end already put a post there,
// and in the continuing case (7, 2) is absent for the same reason. In the last case the spacing
// asks for 1, 3, 5 and 7, and the predicate, with both bounds exclusive, leaves only 5.
INSTANTIATE_TEST_SUITE_P(
    , FenceRuns,
    testing::Values(RunCase{"spacing 2 gives every second point", {}, {test::kFence, 1, 2, 7, 2, 6}, {1, 3, 5, 7}},
                    RunCase{"spacing 0 gives the ends", {}, {test::kLowFence, 1, 2, 7, 2, 6}, {1, 7}},
                    RunCase{"an arch gets every point", {}, {test::kArch, 1, 2, 4, 2, 3}, {1, 2, 3, 4}},
                    RunCase{"a fence meeting at a right angle",
                            {{test::kLowFence, 4, 2, 4, 5, 3}},
                            {test::kLowFence, 1, 2, 7, 2, 6},
                            {1, 7}},
                    RunCase{"another spaced type continuing in line",
                            {{test::kTallFence, 7, 2, 9, 2, 2}},
                            {test::kFence, 1, 2, 7, 2, 6},
                            {1, 3, 5}},
                    RunCase{"where posts may not stand",
                            {},
                            {test::kFence, 1, 2, 7, 2, 6},
                            {5},
                            [](float x, float) { return x > 4.0f && x < 7.0f; }}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in test names, so spaces become
        // underscores. The cast keeps isalnum defined for negative char values. Two case names
        // that differ only in punctuation would collide.
        std::string name;
        for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Follows one point through both builds: needed first as the end of a fence, then as a junction.
// The second run must not report it as added again.
TEST(FenceRunsMeeting, RightAngleInnerPointGetsAPost) {
    EditedLot edited(emptyLot(12));
    build(edited, {test::kLowFence, 4, 2, 4, 5, 3}, [](float, float) { return true; });
    EXPECT_TRUE(edited.walls->postNeededAt(4, 2, 0)); // one fence ends there
    const auto placed = build(edited, {test::kLowFence, 1, 2, 7, 2, 6}, [](float, float) { return true; });
    EXPECT_EQ(xsOf(placed.added), (std::vector<float>{1, 7})); // (4, 2) stood already
    EXPECT_TRUE(edited.walls->postNeededAt(4, 2, 0));          // three fences meet
    EXPECT_FALSE(edited.walls->postNeededAt(2, 2, 0));         // in one line, no spacing
    EXPECT_TRUE(edited.walls->fencePostAt(4, 2, 0).has_value());
}

// When a taller fence joins at an existing post, no second post is added; the post changes its
// fence. The changed list holds the post as it was before, here with kFence, while the lot already
// holds the new one.
TEST(FenceRunsMeeting, TallerFenceTakesTheSharedPost) {
    EditedLot edited(emptyLot(12));
    const auto anywhere = [](float, float) { return true; };
    build(edited, {test::kFence, 1, 2, 3, 2, 2}, anywhere);
    const auto placed = build(edited, {test::kTallFence, 3, 2, 5, 2, 2}, anywhere);
    ASSERT_EQ(placed.changed.size(), 1u);
    EXPECT_EQ(placed.changed[0], (FencePost{0, 3, 2, test::kFence}));
    EXPECT_EQ(edited.walls->fencePostAt(3, 2, 0)->fenceId, test::kTallFence);

    // With equal heights the fence met first around the point (east before west) has it.
    EditedLot eastFirst(emptyLot(12));
    build(eastFirst, {test::kGreenhouse, 3, 2, 5, 2, 2}, anywhere);
    EXPECT_TRUE(build(eastFirst, {test::kFence, 1, 2, 3, 2, 2}, anywhere).changed.empty());
    EXPECT_EQ(eastFirst.walls->fencePostAt(3, 2, 0)->fenceId, test::kGreenhouse);

    // The same two fences with sides swapped: kFence now lies east of (3, 2) and takes the post,
    // although it was built second. So the side decides between equal heights, not the order of
    // building.
    EditedLot westFirst(emptyLot(12));
    build(westFirst, {test::kGreenhouse, 1, 2, 3, 2, 2}, anywhere);
    EXPECT_EQ(build(westFirst, {test::kFence, 3, 2, 5, 2, 2}, anywhere).changed.size(), 1u);
    EXPECT_EQ(westFirst.walls->fencePostAt(3, 2, 0)->fenceId, test::kFence);
}

// The expected order shows the sort key at work: level -1 comes first despite its x of 9, and on
// level 0 x decides before y.
TEST(FencePostList, AddRemoveAndLookUp) {
    EditedLot edited(emptyLot(12));
    auto& walls = *edited.walls;
    EXPECT_TRUE(walls.addFencePost({0, 2, 2, test::kFence}));
    EXPECT_TRUE(walls.addFencePost({0, 1, 5, test::kFence}));
    EXPECT_TRUE(walls.addFencePost({-1, 9, 9, test::kFence}));
    // A position holds one post, so a second one is refused even with another fence type, and the
    // first stays.
    EXPECT_FALSE(walls.addFencePost({0, 2, 2, test::kTallFence}));
    EXPECT_EQ(edited.lot.fencePosts,
              (std::vector<FencePost>{{-1, 9, 9, test::kFence}, {0, 1, 5, test::kFence}, {0, 2, 2, test::kFence}}));
    // Duplicates read from a lot file all go.
    edited.lot.fencePosts.push_back({0, 2, 2, test::kTallFence});
    EXPECT_TRUE(walls.removeFencePost(2, 2, 0));
    EXPECT_FALSE(walls.fencePostAt(2, 2, 0));
    EXPECT_FALSE(walls.removeFencePost(2, 2, 0));
    // NaN compares false with everything and would break the sorted order that lookups need, so
    // such a post is refused.
    EXPECT_FALSE(walls.addFencePost({0, std::numeric_limits<float>::quiet_NaN(), 2, test::kFence}));

    // Without a list to write to, adding reports failure and placing a run returns no added posts.
    walls.fencePosts = nullptr;
    EXPECT_FALSE(walls.addFencePost({0, 3, 3, test::kFence}));
    EXPECT_TRUE(walls.placeFencePosts(test::kFence, 1, 2, 3, 2, 0, 2, [](float, float) { return true; }).added.empty());
}

TEST(FencePostList, ArchShowsItsPostOverFences) {
    EditedLot edited(emptyLot(12));
    ASSERT_TRUE(edited.walls->add(test::kTallFence, "", "", seg(2, 2, 3, 2)));
    ASSERT_TRUE(edited.walls->add(test::kArch, "", "", seg(3, 2, 4, 2)));
    // The arch wins over the tall fence at their shared point, while the tall fence alone shows at
    // its free end. A point with no fence gives an empty result.
    EXPECT_EQ(edited.walls->postFenceAt(3, 2, 0), test::kArch);
    EXPECT_EQ(edited.walls->postFenceAt(2, 2, 0), test::kTallFence);
    EXPECT_FALSE(edited.walls->postFenceAt(8, 8, 0));
    // The two fences form one straight line here, yet a post is needed, since an arch wants one at
    // every point.
    EXPECT_TRUE(edited.walls->postNeededAt(3, 2, 0));
}

TEST(FencePostList, RefreshGivesThePostTheFenceThatShows) {
    EditedLot edited(emptyLot(12));
    ASSERT_TRUE(edited.walls->add(test::kTallFence, "", "", seg(2, 2, 3, 2)));
    // Added by hand with a fence type that doesn't stand there, so that the post and the fences
    // disagree.
    ASSERT_TRUE(edited.walls->addFencePost({0, 2, 2, test::kFence}));
    const auto before = edited.walls->refreshFencePost(2, 2, 0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->fenceId, test::kFence);
    EXPECT_EQ(edited.walls->fencePostAt(2, 2, 0)->fenceId, test::kTallFence);
    // The result is the old post only when something changed, so a second refresh returns nothing.
    EXPECT_FALSE(edited.walls->refreshFencePost(2, 2, 0));
}

} // namespace
} // namespace ts2::content

/*
 * Checks how animation clip names are chosen for walking, turning, stepping, starting and
 * stopping. The first two tests cover names built from age, gender and angle alone. The later ones
 * cover walk styles, whose comma separated entries are resolved through a look-up into a list of
 * clips, from which turns and steps are then picked by kind and angle. FakeClips stands behind
 * that look-up and records each name asked for, so a test can check the attempts as well as the
 * result. Angles are in radians, and a clip made for one side serves the other by mirroring.
 */
#include "sim/walk/walk_clip_names.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace {

using namespace ts2::sim;

constexpr float deg(float d) { return d * kPi / 180.0f; }

TEST(WalkClipNames, PlainNamesByAgeAndGender) {
    struct Row {
        int age, gender;
        const char *walk, *walkShort, *pose, *stepInPlace;
    };
    // The rows sit on both sides of age limits: 18 is still a teen and 19 an adult. Gender 1 gives
    // the female word, 0 and 2 the male one, and toddlers and children carry none. Teens share the
    // adult pose, elders the adult step in place, and age 1 has no names at all.
    const Row rows[] = {
        {1, 0, "", "", "", ""},
        {2, 1, "p-walk", "p-walkShort", "p-walkPose", ""},
        {3, 1, "c-walk-alt0-normal", "c-walkShort-alt0-normal", "c-walkPose", "c-stepInPlace"},
        {16, 1, "t-female-walk-alt0-normal", "t-female-walkShort-alt0-normal", "a-walkPose", "a-stepInPlace"},
        {18, 0, "t-male-walk-alt0-normal", "t-male-walkShort-alt0-normal", "a-walkPose", "a-stepInPlace"},
        {19, 2, "a-male-walk-alt0-normal", "a-male-walkShort-alt0-normal", "a-walkPose", "a-stepInPlace"},
        {51, 1, "e-female-walk-alt0-normal", "e-female-walkShort-alt0-normal", "e-walkPose", "a-stepInPlace"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(walkName(r.age, r.gender), r.walk);
        EXPECT_EQ(walkShortName(r.age, r.gender), r.walkShort);
        EXPECT_EQ(walkPoseName(r.age), r.pose);
        // With no style and an empty look-up, this overload has to fall back to the plain name.
        EXPECT_EQ(walkPoseName(nullptr, r.age, r.gender, {}, 0), r.pose);
        EXPECT_EQ(stepInPlaceName(r.age), r.stepInPlace);
    }
    struct Variant {
        int age, gender, variant;
        bool shortClip;
        const char* name;
    };
    // An empty name means there is no such walk, as for variants 9 and 11 of an adult or variant 3
    // of a toddler. Children keep the variant but drop the gender word.
    const Variant variants[] = {
        {30, 1, 2, false, "a-female-walk-alt2-sexy"},
        {10, 0, 7, true, "c-walkShort-alt7-skip"},
        {30, 0, 1, false, "a-male-walk-alt1-normal"},
        {30, 0, 0, true, "a-male-walkShort-alt0-normal"},
        {30, 0, 9, false, ""},
        {30, 0, 11, false, ""},
        {2, 0, 3, false, ""},
        {60, 0, 10, false, "e-male-walk-alt10-hotsand"},
    };
    for (const auto& v : variants) EXPECT_EQ(walkVariantName(v.age, v.gender, v.variant, v.shortClip), v.name);
    // Only the elder prefix is exchanged for the adult one. A name that is already adult gives an
    // empty string, so there is no second name to try.
    EXPECT_EQ(adultClipName("e-walkPose"), "a-walkPose");
    EXPECT_EQ(adultClipName("e-"), "a-");
    EXPECT_EQ(adultClipName("a-walk"), "");
}

TEST(WalkClipNames, TurnsAndSteps) {
    struct Turn {
        float to;
        int age;
        const char* name;
        bool mirrored;
        float angle;
    };
    // Positive turns play the clip mirrored, negative ones as it is. The angle returned is that of
    // the clip, not the one asked for: 170 degrees takes the 135 clip and leaves 35 over. By 175
    // the half turn is chosen, unmirrored and with angle -pi.
    const Turn turns[] = {
        {deg(90), 30, "a-TurnInPlace-90", true, kPi / 2},       {deg(-45), 2, "p-walkTurnInPlace-45", false, -kPi / 4},
        {deg(170), 30, "a-TurnInPlace-135", true, 3 * kPi / 4}, {deg(175), 30, "a-TurnInPlace-180", false, -kPi},
        {deg(90), 16, "t-TurnInPlace-90", true, kPi / 2},       {deg(90), 5, "c-TurnInPlace-90", true, kPi / 2},
    };
    for (const auto& t : turns) {
        auto c = turnInPlaceName(0, t.to, t.age);
        ASSERT_TRUE(c) << t.name;
        EXPECT_EQ(c->name, t.name);
        EXPECT_EQ(c->mirrored, t.mirrored) << t.name;
        EXPECT_NEAR(c->angle, t.angle, 1e-5) << t.name;
    }
    // 30 degrees is too little for a turn clip, and a baby or a NaN heading has none either.
    EXPECT_FALSE(turnInPlaceName(0, deg(30), 30));
    EXPECT_FALSE(turnInPlaceName(0, deg(90), 1));
    EXPECT_FALSE(turnInPlaceName(NAN, 0, 30));

    auto s = stepClipNames(deg(45), 30);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "a-step-45");
    EXPECT_EQ(s->shortName, "a-stepShort-45");
    EXPECT_TRUE(s->mirrored);
    // Steps have no R names, unlike the go and stop clips below, which fill all four.
    EXPECT_TRUE(s->nameR.empty());
    EXPECT_EQ(stepClipNames(deg(-90), 10)->name, "c-step-90");
    EXPECT_FALSE(stepClipNames(0, 2));
    EXPECT_FALSE(stepClipNames(INFINITY, 30));

    auto g = goClipNames(0, deg(-90), 30);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "a-turnAndGo-alt-90");
    EXPECT_EQ(g->shortName, "a-turnAndGoShort-alt-90");
    EXPECT_EQ(g->nameR, "a-turnAndGoR-alt-90");
    EXPECT_EQ(g->shortNameR, "a-turnAndGoShortR-alt-90");
    EXPECT_FALSE(g->mirrored);
    // Going straight on is still a valid stop and uses the 0 clip. Toddler names have their own
    // wording and no alt part.
    EXPECT_EQ(stopClipNames(0, 0, 2)->name, "p-walkTurnAndStop-0");
    EXPECT_EQ(stopClipNames(0, 0, 2)->shortNameR, "p-walkTurnAndStopShortR-0");
    EXPECT_EQ(goClipNames(0, deg(45), 8)->name, "c-turnAndGo-alt-45");
    EXPECT_FALSE(goClipNames(0, 0, 1));
    EXPECT_FALSE(goClipNames(0, NAN, 30));
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Clips are stored under their lower case name but keep their own spelling in the name field,
// which is what the tests compare.
struct FakeClips {
    std::map<std::string, LocoClip> clips;
    std::vector<std::string> asked;
    // The default speed is above zero because a walk clip that does not move is passed over.
    void add(const std::string& name, std::int16_t kind, float turn = 0, float speed = 0.001f) {
        LocoClip c;
        c.name = name;
        c.kind = kind;
        c.turn = turn;
        c.speed = speed;
        clips[lower(name)] = c;
    }
    // The returned function holds a pointer to this object, so the object must stay in place and
    // outlive it.
    ClipLookup lookup() {
        return [this](const std::string& n) -> std::optional<LocoClip> {
            // Recorded before the search and in the caller's spelling, so that misses show up too.
            asked.push_back(n);
            auto it = clips.find(lower(n)); // resource names ignore letter case
            if (it == clips.end()) return std::nullopt;
            return it->second;
        };
    }
};

std::vector<std::string> names(const std::vector<LocoClip>& list) {
    std::vector<std::string> r;
    for (const auto& c : list) r.push_back(c.name);
    return r;
}

TEST(WalkClipNames, WalkStyleClipsReadEntriesAndFallBack) {
    FakeClips f;
    f.add("a-female-sneakwalk", 100);
    f.add("a-female-walk-alt0-normal", 100, 0, 0); // a walk that does not move is not taken
    f.add("a-walkPose", 1);
    f.add("a-TurnInPlace-90", 8, -kPi / 2);
    f.add("a-TurnInPlace-180", 8, kPi);
    f.add("a-female-idle", 0); // not a locomotion clip
    f.add("a-stepInPlace", 10);
    // Entries are split at commas and trimmed of blanks. The first one also has an @ part and a
    // name in brackets, and the clip found for it is the bracketed sneakwalk.
    WalkStyle style{" walk@2 (sneakwalk) , walkPose", "tURNInPlace", "idle,StepInPlace"};
    auto list = walkStyleClips(style, 30, 1, f.lookup(), 0);
    // The clips follow the order of the style's entries, and the turn entry adds its angles from
    // small to large. Angles without a clip are left out, and idle is dropped because of its kind
    // although the look-up finds it.
    ASSERT_EQ(names(list), (std::vector<std::string>{"a-female-sneakwalk", "a-walkPose", "a-TurnInPlace-90",
                                                     "a-TurnInPlace-180", "a-stepInPlace"}));
    // The turn entry was tried at all five angles with no gender word; the pose without one.
    EXPECT_NE(std::find(f.asked.begin(), f.asked.end(), "a-tURNInPlace-135"), f.asked.end());
    EXPECT_NE(std::find(f.asked.begin(), f.asked.end(), "a-StepInPlace"), f.asked.end());
    EXPECT_EQ(walkPoseName(&style, 30, 1, f.lookup(), 0), "a-walkPose");

    // An elder falls back to the adult clip; a person baby and an empty look-up give nothing.
    auto elder = walkStyleClips(style, 60, 1, f.lookup(), 0);
    EXPECT_EQ(elder.front().name, "a-female-sneakwalk");
    EXPECT_TRUE(walkStyleClips(style, 1, 1, f.lookup(), 0).empty());
    EXPECT_TRUE(walkStyleClips(style, 30, 1, {}, 0).empty());
    // An old dog's clips fall back to the grown dog's prefix; pets carry no gender word.
    f.add("d-walk", 100);
    auto dog = walkStyleClips(WalkStyle{"walk", "", ""}, 60, 1, f.lookup(), 1);
    EXPECT_EQ(names(dog), std::vector<std::string>{"d-walk"});
    f.add("w-walk", 100);
    // At age 1 a pet does get a clip, unlike the person of the same age above.
    EXPECT_EQ(walkStyleClips(WalkStyle{"walk", "", ""}, 1, 1, f.lookup(), 1).size(), 1u);

    // Picking by kind and turn.
    EXPECT_EQ(firstClipOfKind(list, 8)->name, "a-TurnInPlace-90");
    EXPECT_EQ(secondClipOfKind(list, 8)->name, "a-TurnInPlace-180");
    // The list holds a single clip of kind 1, so there is no second.
    EXPECT_FALSE(secondClipOfKind(list, 1));
    // The only quarter turn clip turns by -90 degrees. A turn of +90 uses it mirrored and reports
    // the angle with its sign changed.
    auto t = turnInPlaceFromStyle(list, 0, deg(90));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "a-TurnInPlace-90");
    EXPECT_TRUE(t->mirrored); // the clip turns the other way
    EXPECT_FLOAT_EQ(t->angle, kPi / 2);
    EXPECT_FALSE(turnInPlaceFromStyle(list, 0, deg(90) * 0 + deg(10)));
    // The style has only 90 and 180 degree turns, and 45 is not stretched to the nearest of them.
    EXPECT_FALSE(turnInPlaceFromStyle(list, 0, deg(45)));
    auto right = turnInPlaceFromStyle(list, 0, deg(-90));
    ASSERT_TRUE(right);
    EXPECT_FALSE(right->mirrored);
}

TEST(WalkClipNames, StepNamesFromStyle) {
    auto mk = [](const char* n, std::int16_t kind, float turn) {
        LocoClip c;
        c.name = n;
        c.kind = kind;
        c.turn = turn;
        return c;
    };
    // Clips of the wanted kind and turn fill the names in list order: short, full, short R, full
    // R. The clip of kind 8 in between takes up no place, and the fifth match is ignored.
    std::vector<LocoClip> list{mk("goShort", 7, 0), mk("other", 8, 0), mk("go", 7, 0),        mk("goShortR", 7, 0),
                               mk("goR", 7, 0),     mk("fifth", 7, 0), mk("go90", 7, kPi / 2)};
    auto s = stepClipNamesFromStyle(list, 7, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->shortName, "goShort");
    EXPECT_EQ(s->name, "go");
    EXPECT_EQ(s->shortNameR, "goShortR");
    EXPECT_EQ(s->nameR, "goR");
    // Only go90 fits, and mirrored. As the first match it fills the short name, and the full name
    // stays empty.
    auto r = stepClipNamesFromStyle(list, 7, 0, deg(-90));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->shortName, "go90");
    EXPECT_TRUE(r->name.empty());
    EXPECT_TRUE(r->mirrored);
    // A kind that is not in the list and a NaN heading both give no result.
    EXPECT_FALSE(stepClipNamesFromStyle(list, 9, 0, 0));
    EXPECT_FALSE(stepClipNamesFromStyle(list, 7, NAN, 0));
}

} // namespace

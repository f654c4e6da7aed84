/*
 * Checks the lamp light maths from the bottom up: sine, cosine and power, then facings and
 * placements, then the level, room and area of a light, and last the lights found in a model's
 * node tree. Expected values come from the platform's maths functions or from short hand
 * calculations. twoLevels supplies a small fake lot through callbacks, and node builds tree
 * entries whose children are indices into the model's node list.
 */
#include "scene/lamp_lights.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ts2::scene::lamplights;

// How many representable doubles lie between the two.
double ulpsApart(double a, double b) {
    // Equal values leave early, which also covers two zeros of either sign. Otherwise the spacing
    // is taken at b, so b must be the reference value.
    if (a == b) return 0;
    const double ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

TEST(LampLights, SineAndCosineFollowThePlatformsWithinAnUlp) {
    double worstSin = 0, worstCos = 0;
    const int steps = 1000000;
    for (int i = 0; i <= steps; ++i) {
        // Each x is computed from i instead of by adding steps, so rounding does not pile up. The
        // sweep moves by 0.002 and hits both ends and 0 exactly.
        const double x = -1000.0 + 2000.0 * double(i) / steps;
        worstSin = std::max(worstSin, ulpsApart(lightSin(x), std::sin(x)));
        worstCos = std::max(worstCos, ulpsApart(lightCos(x), std::cos(x)));
    }
    EXPECT_LE(worstSin, 1.0);
    EXPECT_LE(worstCos, 1.0);
}

TEST(LampLights, SineAndCosineEdges) {
    EXPECT_TRUE(std::isnan(lightSin(NAN)));
    EXPECT_TRUE(std::isnan(lightSin(INFINITY)));
    EXPECT_TRUE(std::isnan(lightCos(-INFINITY)));
    // M_PI is the double nearest to pi, not pi itself, so its true sine is this small remainder
    // and not 0.
    EXPECT_NEAR(lightSin(M_PI), 1.2246467991473532e-16, 1e-30);
    EXPECT_EQ(lightSin(0.0), 0.0);
    EXPECT_EQ(lightCos(0.0), 1.0);
    EXPECT_LE(ulpsApart(lightSin(1e-300), 1e-300), 1.0);
    // Past a million the argument is first taken modulo 2 pi.
    EXPECT_EQ(lightSin(3e6), lightSin(std::fmod(3e6, 6.283185307179586)));
    // This argument is below a million, so it skips that reduction; two ulps are allowed here
    // instead of one.
    EXPECT_LE(ulpsApart(lightCos(99999.5), std::cos(99999.5)), 2.0);
}

TEST(LampLights, Power) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(lightPow(NAN, 1)));
    EXPECT_TRUE(std::isnan(lightPow(2, NAN)));
    // A negative base gives NaN even for a whole exponent, unlike std::pow, which returns 4 here.
    EXPECT_TRUE(std::isnan(lightPow(-2, 2)));
    EXPECT_EQ(lightPow(5, 0), 1.0);
    EXPECT_EQ(lightPow(1, inf), 1.0);
    EXPECT_EQ(lightPow(0, 2), 0.0);
    // A zero exponent wins over a zero base, so the result is 1.
    EXPECT_EQ(lightPow(0, 0.0), 1.0);
    EXPECT_EQ(lightPow(0, -1), inf);
    EXPECT_EQ(lightPow(inf, 2), inf);
    EXPECT_EQ(lightPow(inf, -2), 0.0);
    // The largest double is about 1.8e308, so 10^400 overflows to infinity and 10^-400 underflows
    // to 0.
    EXPECT_EQ(lightPow(10, 400), inf);
    EXPECT_EQ(lightPow(10, -400), 0.0);
    // Results range from about 0.003 to 1024, so the ratio is compared: that makes 1e-14 a
    // relative error.
    for (const auto& [a, b] : {std::pair{2.0, 10.0}, {0.5, 3.3}, {7.25, -1.5}, {1e-10, 0.25}, {123.0, 0.5}})
        EXPECT_NEAR(lightPow(a, b) / std::pow(a, b), 1.0, 1e-14) << a << "^" << b;
}

TEST(LampLights, FacingsTurnAboutTheVerticalAxis) {
    // Facing 2 is the unturned one. Each step up turns 45 degrees clockwise seen from above:
    // facing 4 sends +x to -y, and facing 0 sends it to +y.
    EXPECT_EQ(facingRotation(2), (Rotation{0, 0, 0, 1}));
    const struct {
        std::int16_t facing;
        Vec3 x;
    } cases[] = {{0, {0, 1, 0}}, {4, {0, -1, 0}}, {6, {-1, 0, 0}}, {2, {1, 0, 0}}};
    for (const auto& c : cases) {
        const Vec3 turned = rotate(facingRotation(c.facing), {1, 0, 0});
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], c.x[i], 1e-6f) << c.facing;
    }
    const Placement parent{{1, 2, 3}, facingRotation(0)};
    // The child's offset is turned before it is added: (1, 0, 0) becomes (0, 1, 0), giving (1, 3,
    // 3). The two quarter turns add up to a half turn, so x ends up at -x.
    const Placement child = compose(parent, {{1, 0, 0}, facingRotation(0)});
    EXPECT_NEAR(child.position[0], 1, 1e-6f);
    EXPECT_NEAR(child.position[1], 3, 1e-6f);
    EXPECT_NEAR(rotate(child.rotation, {1, 0, 0})[0], -1, 1e-6f);
}

// Floors lie at heights 0 and 3 over a 4 × 4 square. The room number carries the level in its
// tens, so a light put on the wrong level also shows a wrong room.
LevelQueries twoLevels() {
    LevelQueries q;
    q.lowestLevel = 0;
    q.highestLevel = 1;
    q.heightAt = [](int level, float, float) { return 3.0f * float(level); };
    q.inside = [](int x, int y, int) { return x >= 0 && y >= 0 && x < 4 && y < 4; };
    q.roomAt = [](float x, float, int level) -> std::int16_t { return std::int16_t(level * 10 + (x < 2 ? 1 : 2)); };
    return q;
}

TEST(LampLights, LevelsOfPoints) {
    const LevelQueries q = twoLevels();
    EXPECT_EQ(levelAt(q, 0, 0, 3.0f), 1); // standing exactly on the floor
    EXPECT_EQ(levelAt(q, 0, 0, 2.9f), 0);
    // A point below all floors falls back to the lowest level.
    EXPECT_EQ(levelAt(q, 0, 0, -5.0f), 0);
    LevelQueries deep;
    deep.lowestLevel = -70;
    // The lowest level of -70 is cut off at -64.
    EXPECT_EQ(levelAt(deep, 0, 0, 0), -64);
}

TEST(LampLights, AreaLights) {
    const LevelQueries q = twoLevels();
    ts2::content::Lighting::AttribOverride section;
    // An empty section sets no intensity, and then no light is made.
    EXPECT_FALSE(makeLightSource(diffusionSettings(&section), {1.5f, 1.5f, 0.5f}, {0, 0, 0, 1}, q));
    section.diffusionSourceIntensity = 2;
    section.diffusionSourceColor = ts2::content::Lighting::Vector{0.5f, 0.25f, 1};
    section.diffusionSourceFalloff = 3;
    const DiffusionSettings settings = diffusionSettings(&section);
    EXPECT_EQ(settings.interFloorFalloff, 0.5f);
    const auto light = makeLightSource(settings, {1.5f, 1.5f, 0.5f}, {0, 0, 0, 1}, q);
    ASSERT_TRUE(light);
    // Colour is multiplied by the intensity of 2 and not capped, so blue may exceed 1.
    EXPECT_EQ(light->color, (std::array<float, 3>{1, 0.5f, 2}));
    EXPECT_FLOAT_EQ(light->heading, 1.5707964f); // pointing down: heading from the turned y axis
    // The default area reaches 0.5 to each side of the light, so 1.5 spans 1 to 2.
    EXPECT_NEAR(light->minX, 1.0f, 1e-6f);
    EXPECT_NEAR(light->maxX, 2.0f, 1e-6f);
    EXPECT_NEAR(light->minY, 1.0f, 1e-6f);
    EXPECT_NEAR(light->maxY, 2.0f, 1e-6f);
    EXPECT_EQ(light->level, 0);
    EXPECT_EQ(light->room, 1);
    EXPECT_EQ(light->falloff, 3.0f);

    // x = -0.5 truncates to cell 0, which is inside.
    EXPECT_TRUE(makeLightSource(settings, {-0.5f, 1.0f, 3.5f}, {0, 0, 0, 1}, q));
    EXPECT_EQ(makeLightSource(settings, {-0.5f, 1.0f, 3.5f}, {0, 0, 0, 1}, q)->room, 11);
    // Here x truncates to -1, outside the square. NaN must be refused before any conversion to a
    // cell, since converting it to an integer is undefined.
    EXPECT_FALSE(makeLightSource(settings, {-1.5f, 1.0f, 0}, {0, 0, 0, 1}, q));
    EXPECT_FALSE(makeLightSource(settings, {NAN, 1.0f, 0}, {0, 0, 0, 1}, q));
    EXPECT_FALSE(makeLightSource(settings, {2e6f, 1.0f, 0}, {0, 0, 0, 1}, q));
    EXPECT_FALSE(makeLightSource(settings, {1, 1, 0}, {0, 0, 0, 1}, LevelQueries{}));

    // The second factor and the final 3 multiply the intensity, 2 × 0.5 × 3 = 3, and the fourth
    // factor the fall-off, 3 × 2 = 6. The nines would show up if a wrong entry were used.
    const DiffusionSettings scaled = scaleDiffusion(settings, {9, 0.5f, 9, 2}, 3);
    EXPECT_EQ(scaled.intensity, 3.0f);
    EXPECT_EQ(scaled.falloff, 6.0f);
    EXPECT_EQ(diffusionSettings(nullptr).minX, -0.5f);
}

ts2::scenegraph::SceneNode node(ts2::scenegraph::NodeKind kind, std::string name, std::vector<std::uint32_t> children,
                                Vec3 at = {0, 0, 0}) {
    ts2::scenegraph::SceneNode n;
    n.kind = kind;
    n.name = std::move(name);
    n.children = std::move(children);
    n.translation = at;
    return n;
}

TEST(LampLights, LightsOfAModel) {
    using Kind = ts2::scenegraph::NodeKind;
    ts2::scenegraph::ResourceNode model;
    // Child 7 is past the end of the list and must be skipped. The unnamed light and the plain
    // transform called "bulb" give no light either, which leaves two.
    model.nodes = {node(Kind::transform, "root", {1, 2, 7}),
                   node(Kind::lightReference, "Bulb", {}, {1, 0, 0}),
                   node(Kind::transform, "arm", {3, 0, 4, 5}, {0, 0, 2}), // back to the root: visited once
                   node(Kind::lightReference, "shade", {}, {0, 1, 0}),
                   node(Kind::lightReference, "", {}),
                   node(Kind::transform, "bulb", {})};
    const Placement placement{{10, 20, 0}, facingRotation(2)};
    // Names match without regard to case, and the override replaces the node's own offset: 5 + 2
    // from the arm gives z = 7, and the shade's y offset of 1 is gone. The NaN override is
    // ignored, so Bulb keeps its place.
    const PartOverride moved{"SHADE", {{0, 0, 5}, {0, 0, 0, 1}}};
    const PartOverride broken{"bulb", {{NAN, 0, 0}, {0, 0, 0, 1}}};
    const std::vector<PartOverride> overrides{broken, moved};
    const std::vector<PlacedLight> lights = placeLights(model, placement, overrides);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].name, "Bulb");
    EXPECT_EQ(lights[0].position, (Vec3{11, 20, 0}));
    EXPECT_EQ(lights[1].name, "shade");
    EXPECT_EQ(lights[1].position, (Vec3{10, 20, 7}));
    EXPECT_TRUE(placeLights(ts2::scenegraph::ResourceNode{}, placement, {}).empty());

    // A chain 70 deep keeps the lights down to depth 64.
    ts2::scenegraph::ResourceNode deep;
    // Each node is the only child of the one before, and the last points past the end. Depths 0 to
    // 64 are kept, hence 65 lights.
    for (std::uint32_t i = 0; i < 70; ++i)
        deep.nodes.push_back(node(Kind::lightReference, "l" + std::to_string(i), {i + 1}));
    EXPECT_EQ(placeLights(deep, placement, {}).size(), 65u);
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    const std::string log(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
    EXPECT_NE(log.find("lamp lights: lights nested deeper than 64 levels in a model are dropped"), std::string::npos);
}

} // namespace

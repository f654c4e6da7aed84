/*
 * Turns hand-made particles into vertices through appendParticleSprites and checks the result: one
 * particle gives six vertices, two triangles forming a quad. The helpers supply a plain field
 * block, an emitter with one particle and a camera; a test changes the few fields it is about and
 * reads corners by index, so vertex order matters throughout. Vertices 0 and 2 are opposite
 * corners, as are 1 and 5, while 3 and 4 repeat 0 and 2. drawLayer is checked apart from the
 * quads.
 */
#include "scene/particle_emitter.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using ts2::effects::ParticleFields;

namespace {

// Size runs from 0.5 at birth to 1.5 at the end of life, so a particle at age 1 of its 2 s has
// sides of exactly 1.
ParticleFields spriteBlock() {
    ParticleFields b;
    b.lifeMin = b.lifeMax = 2;
    b.sizeCurve.values = {0.5f, 1.5f};
    b.aspectCurve.values = {1};
    b.alphaCurve.values = {1};
    return b;
}

// An emitter holding one particle at `position` with `age` of a 2 s life.
ParticleEmitter withParticle(const ParticleFields& b, Vec3 position, float age) {
    ParticleEmitter e(b, 1);
    Particle p;
    p.position = position;
    p.age = age;
    p.life = 2;
    e.particles.push_back(p);
    return e;
}

// Right is x and up is y, so the quad lies in the xy plane and its edges read off as plain x and y
// differences.
ParticleView lookingDown() {
    ParticleView v;
    v.forward = {0, 0, -1};
    v.right = {1, 0, 0};
    v.up = {0, 1, 0};
    return v;
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float length(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

} // namespace

TEST(ParticleSprites, NoParticlesNoVertices) {
    const ParticleFields b = spriteBlock();
    ParticleEmitter e(b, 1);
    std::vector<ParticleVertex> out;
    appendParticleSprites(b, e, {}, lookingDown(), out);
    EXPECT_TRUE(out.empty());
}

TEST(ParticleSprites, CameraFacingQuadOfTheCurveSizeAroundTheParticle) {
    const ParticleFields b = spriteBlock();
    const ParticleEmitter e = withParticle(b, {1, 2, 3}, 1); // t = 0.5: size 1
    EmitterPlace world;
    // Added to the particle's own position: (10, 0, 0) + (1, 2, 3) gives the centre (11, 2, 3)
    // expected below.
    world.position = {10, 0, 0};
    ParticleView view;
    view.right = {1, 0, 0};
    view.up = {0, 0, 1};
    std::vector<ParticleVertex> out;
    appendParticleSprites(b, e, world, view, out);
    ASSERT_EQ(out.size(), 6u);
    const Vec3 top = out[0].position, corner = out[1].position, right = out[2].position, far = out[5].position;
    EXPECT_NEAR(length(minus(top, corner)), 1, 1e-5);
    EXPECT_NEAR(length(minus(right, corner)), 1, 1e-5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((corner[i] + far[i]) / 2, (Vec3{11, 2, 3})[i], 1e-5);
    EXPECT_EQ(minus(top, corner)[1], 0); // in the camera's plane
    EXPECT_EQ(out[0].uv, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(out[2].uv, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(out[0].color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(out[3].position, top);
    EXPECT_EQ(out[4].position, right);
}

TEST(ParticleSprites, UpAxisNeverPointsDown) {
    const ParticleFields b = spriteBlock();
    const ParticleEmitter e = withParticle(b, {0, 0, 0}, 1);
    ParticleView view = lookingDown();
    // With z = -0.8 here, a quad built on this vector unchanged would have its top below its
    // bottom. The edge from vertex 1 to vertex 0 must still not descend.
    view.up = {0, 0.6f, -0.8f};
    std::vector<ParticleVertex> out;
    appendParticleSprites(b, e, {}, view, out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_GE(minus(out[0].position, out[1].position)[2], 0);
}

TEST(ParticleSprites, DrawLayers) {
    struct Case {
        float layer;
        bool bit31;
        std::int32_t expected;
    };
    // Negative layers come through unchanged with or without the bit. Without it, 0 and NaN both
    // give 17 and 2000000 is held at 800017. With it, 3 becomes 13, but 0.4 ends at 0.
    const Case cases[] = {{0, false, 17}, {-1, false, -1}, {2000000, false, 800017},  {3, true, 13},
                          {-5, true, -5}, {0.4f, true, 0}, {std::nanf(""), false, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        ParticleFields b;
        b.layer = c.layer;
        b.flags = c.bit31 ? (1ull << 31) : 0;
        EXPECT_EQ(drawLayer(b), c.expected);
    }
}

TEST(ParticleSprites, AtlasFrames) {
    struct Case {
        std::uint8_t columns, rows, frameCount;
        float age;
        std::array<float, 2> uv; // of the first vertex
        std::array<float, 2> size;
    };
    // At 8 frames a second, age 0.7 gives 5.6, so frame 5. With a frame count of 0 the frame wraps
    // at columns times rows: 0 x 2 acts as 1 x 2, where 5 mod 2 = 1 is the second row, and 3 x 2
    // acts as 2 x 2, where 5 mod 4 = 1 is column 1 of row 0.
    const Case cases[] = {
        {4, 2, 0, 0.7f, {0.25f, 0.5f}, {0.25f, 0.5f}}, // frame 5: column 1, row 1
        {4, 2, 3, 0.7f, {0.5f, 0}, {0.25f, 0.5f}},     // 5 looped over 3 frames: 2
        {1, 1, 0, 0.7f, {0, 0}, {1, 1}},               // no atlas
        {0, 2, 0, 0.7f, {0, 0.5f}, {1, 0.5f}},         // no columns count as one
        {3, 2, 0, 0.7f, {0.5f, 0}, {0.5f, 0.5f}},      // three columns are taken as two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.columns) << "x" << int(c.rows) << " count " << int(c.frameCount));
        ParticleFields b = spriteBlock();
        b.atlasColumns = c.columns;
        b.atlasRows = c.rows;
        b.framesPerSecond = 8;
        b.frameCount = c.frameCount;
        const ParticleEmitter e = withParticle(b, {0, 0, 0}, c.age);
        std::vector<ParticleVertex> out;
        appendParticleSprites(b, e, {}, lookingDown(), out);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_FLOAT_EQ(out[0].uv[0], c.uv[0]);
        EXPECT_FLOAT_EQ(out[0].uv[1], c.uv[1]);
        EXPECT_FLOAT_EQ(out[5].uv[0] - out[0].uv[0], c.size[0]);
        EXPECT_FLOAT_EQ(out[1].uv[1] - out[0].uv[1], c.size[1]);
        for (const ParticleVertex& v : out) {
            EXPECT_LE(v.uv[0], 1.0f);
            EXPECT_LE(v.uv[1], 1.0f);
        }
    }
}

TEST(ParticleSprites, EdgeFade) {
    ParticleFields b = spriteBlock();
    b.edgeAlphaSlope = b.edgeSizeSlope = 255;
    b.edgeAlphaFloor = 51; // 0.2
    b.edgeSizeFloor = 102; // 0.4
    ParticleView view = lookingDown();
    // Clip x = world x / 4, clip y = world y / 4, w = 1.
    view.viewProjection = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        Vec3 where;
        float size;
        std::uint8_t alpha;
    };
    // At x = 8 clip x is 2, beyond the edge at 1, so both fades rest on their floors: size 1 x 0.4
    // and alpha 255 x 0.2 = 51. In the centre neither fade applies.
    const Case cases[] = {{{0, 0, 0}, 1, 255}, {{8, 0, 0}, 0.4f, 51}};
    for (const Case& c : cases) {
        const ParticleEmitter e = withParticle(b, c.where, 1);
        std::vector<ParticleVertex> out;
        appendParticleSprites(b, e, {}, view, out);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_NEAR(length(minus(out[0].position, out[1].position)), c.size, 1e-5);
        EXPECT_EQ(out[0].color[3], c.alpha);
    }
}

TEST(ParticleSprites, ColourAndTint) {
    ParticleFields b = spriteBlock();
    b.colourCurve = {{1, 0.5f, 0}, {1, 0.5f, 1}};
    b.alphaCurve.values = {0.5f};
    ParticleEmitter e = withParticle(b, {0, 0, 0}, 1); // t = 0.5: (1, 0.5, 0.5)
    e.tint = {0.5f, 1, 1};
    e.alphaScale = 0.5f;
    std::vector<ParticleVertex> out;
    appendParticleSprites(b, e, {}, lookingDown(), out);
    ASSERT_EQ(out.size(), 6u);
    // Each colour channel comes to 0.5, or 127.5 as a byte, and alpha to 0.5 x 0.5 = 0.25, or
    // 63.75. Expecting 128 and 64 pins rounding to nearest; cutting off would give 127 and 63.
    EXPECT_EQ(out[0].color, (std::array<std::uint8_t, 4>{128, 128, 128, 64}));
}

TEST(ParticleSprites, RotationTurnsTheQuadInItsPlane) {
    ParticleFields b = spriteBlock();
    b.rotationOffset = 0.25f; // a quarter turn
    const ParticleEmitter e = withParticle(b, {0, 0, 0}, 1);
    std::vector<ParticleVertex> out;
    appendParticleSprites(b, e, {}, lookingDown(), out);
    ASSERT_EQ(out.size(), 6u);
    const Vec3 vertical = minus(out[0].position, out[1].position);
    EXPECT_NEAR(vertical[0], -1, 1e-5); // up (0, 1) turned a quarter turn is (-1, 0)
    EXPECT_NEAR(vertical[1], 0, 1e-5);
}

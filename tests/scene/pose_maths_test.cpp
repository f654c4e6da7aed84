#include "scene/pose_maths.hpp"

#include "pose_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::scene;
using namespace posetest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expectNear(const Quaternion& a, const Quaternion& b, float e = 1e-6f) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], e) << i;
}

} // namespace

TEST(PoseMaths, EulerAnglesTurnAboutXThenYThenZ) {
    expectNear(eulerToQuaternion(90, 0, 0), turnAbout(0, 90));
    expectNear(eulerToQuaternion(0, 0, -170), turnAbout(2, -170));
    // X first: z after x is the product z * x.
    expectNear(eulerToQuaternion(30, 0, 40), quaternionProduct(turnAbout(2, 40), turnAbout(0, 30)));
    expectNear(eulerToQuaternion(10, 20, 30),
               quaternionProduct(turnAbout(2, 30), quaternionProduct(turnAbout(1, 20), turnAbout(0, 10))));
}

TEST(PoseMaths, RotationsAreSampledAtFrameTimesAndBlended) {
    const auto c =
        channel("x", kRotation, {curve({{0, 0}, {33, 60}, {66, 120}, {100, 180}}), constant(0), constant(0)});
    // At 50 ms: the frames at 33 and 66 ms, 17/33 of the way.
    const Quaternion at33 = sampleEulerRotation(c, 33), at66 = sampleEulerRotation(c, 66);
    const float f = 17.0f / 33.0f;
    const float angle = std::acos(at33[0] * at66[0] + at33[3] * at66[3]);
    ASSERT_LT(std::cos(angle), 0.95f); // far enough apart to be turned spherically
    const float a = std::sin((1 - f) * angle) / std::sin(angle), b = std::sin(f * angle) / std::sin(angle);
    expectNear(sampleRotation(c, 50), {a * at33[0] + b * at66[0], 0, 0, a * at33[3] + b * at66[3]});
    // A frame time gives its frame; a time that is not finite the first; before the start too.
    expectNear(sampleRotation(c, 100), turnAbout(0, 180));
    expectNear(sampleRotation(c, kNaN), sampleRotation(c, 0));
    expectNear(sampleRotation(c, INFINITY), sampleRotation(c, 0));
    expectNear(sampleRotation(c, -50), sampleRotation(c, 0));
    // Far beyond any int the frames are still floats.
    const Quaternion far = sampleRotation(c, 1e30f);
    EXPECT_TRUE(std::isfinite(far[0]) && std::isfinite(far[3]));
    expectNear(far, turnAbout(0, 180));
    // The bone's orientation goes in front.
    Bone oriented;
    oriented.orientation = turnAbout(1, 90);
    expectNear(boneRotationAt(oriented, c, 100), quaternionProduct(turnAbout(1, 90), turnAbout(0, 180)));
}

TEST(PoseMaths, ChannelWeights) {
    auto a = animation({channel("inGroup0", kRotation, {constant(0), constant(0), constant(0)}, true, 0),
                        channel("inGroup1", kRotation, {constant(0), constant(0), constant(0)}, true, 1),
                        channel("noGroup", kRotation, {constant(0), constant(0), constant(0)}, true, 15),
                        scalar("w", 0.25f), scalar("nan", kNaN), scalar("big", 1.5f),
                        channel("inGroup5", kRotation, {constant(0), constant(0), constant(0)}, true, 5)});
    RigAnimation ra;
    ra.animation = a;
    ra.groupWeights = {3, -1};
    EXPECT_FLOAT_EQ(ra.channelWeight(0, 0), 0.75f);
    EXPECT_EQ(ra.channelWeight(1, 0), -1.0f); // a group without weight channel
    EXPECT_EQ(ra.channelWeight(2, 0), 1.0f);  // no group
    EXPECT_EQ(ra.channelWeight(6, 0), 1.0f);  // a group past the records
    EXPECT_EQ(ra.channelWeight(-1, 0), 1.0f);
    EXPECT_EQ(ra.channelWeight(99, 0), 1.0f);
    EXPECT_EQ(RigAnimation{}.channelWeight(0, 0), 1.0f);
    EXPECT_EQ(sampleChannelWeight(*a, 4, 0), 0.0f);
    EXPECT_EQ(sampleChannelWeight(*a, 5, 0), 1.0f);
    EXPECT_EQ(sampleChannelWeight(*a, 3, kNaN), 0.25f);
    EXPECT_EQ(sampleChannelWeight(*a, -1, 0), 1.0f);
}

TEST(PoseMaths, QuaternionOperations) {
    for (const float s : {0.0f, 0.5f, 3.0f, -2.0f}) expectNear(scaleRotation({0, 0, 0, 1}, s), {0, 0, 0, 1});
    expectNear(scaleRotation(turnAbout(2, 90), 0.5f), turnAbout(2, 45));
    expectNear(scaleRotation(turnAbout(0, 60), 2.0f), turnAbout(0, 120));
    const Quaternion q{0.1f, 0.2f, 0.3f, 0.927f};
    EXPECT_EQ(mirrorRotation(q, -1), q);
    EXPECT_EQ(mirrorRotation(q, 3), q);
    EXPECT_EQ(mirrorRotation(q, 0), (Quaternion{0.1f, -0.2f, -0.3f, 0.927f}));
    EXPECT_EQ(mirrorRotation(q, 2), (Quaternion{-0.1f, -0.2f, 0.3f, 0.927f}));
    EXPECT_EQ(turnRotation(q, 1, 0), q);
    EXPECT_EQ(turnRotation(q, -1, 1), q);
    expectNear(turnRotation(turnAbout(2, 30), 2, 60 * 0.017453292f), turnAbout(2, 90));
    // Slerp takes the short way and keeps a when the blend has no length.
    Quaternion far{0, 0, -std::sin(0.4f), -std::cos(0.4f)};
    expectNear(slerpQuaternion({0, 0, 0, 1}, far, 0.5f), {0, 0, std::sin(0.2f), std::cos(0.2f)});
    EXPECT_EQ(far[3], std::cos(0.4f)); // negated in place
    Quaternion zero{0, 0, 0, 0};
    EXPECT_EQ(slerpQuaternion({0, 0, 0, 0}, zero, 0.5f), (Quaternion{0, 0, 0, 0}));
}

TEST(PoseMaths, TranslationOperations) {
    const Vec3 v{1, 2, 3};
    EXPECT_EQ(mirrorTranslation(v, -1), v);
    EXPECT_EQ(mirrorTranslation(v, 1), (Vec3{1, -2, 3}));
    EXPECT_EQ(rotateAboutAxis(v, 7, 1), v);
    const Vec3 turned = rotateAboutAxis({1, 0, 5}, 2, 1.5707964f);
    EXPECT_NEAR(turned[0], 0, 1e-6f);
    EXPECT_NEAR(turned[1], 1, 1e-6f);
    EXPECT_EQ(turned[2], 5);
    RigAnimation ra;
    ra.translationScales = {{1, 2.0f, -1, nullptr}};
    EXPECT_EQ(translationScaleOf(ra, 0).axis, 1);
    EXPECT_EQ(translationScaleOf(ra, 5).axis, -1);
    EXPECT_EQ(translationScaleOf(ra, -1).offset, -1.0f);

    // Scaled where the offset and the value differ in sign, offset where they agree.
    EXPECT_EQ(stretchTranslation({1, 2.0f, -1, nullptr}, v, 0), (Vec3{1, 4, 3}));
    EXPECT_EQ(stretchTranslation({2, 2.0f, 0.5f, nullptr}, v, 0), (Vec3{1, 2, 3.5f}));
    EXPECT_EQ(stretchTranslation({-1, 2.0f, -1, nullptr}, v, 0), v);
    // A fade of 1 takes the stretch away, one that is not a number keeps it whole.
    const std::vector<ts2::anim::Curve> fade{curve({{0, 1}, {100, 0}})};
    EXPECT_EQ(stretchTranslation({1, 2.0f, -1, &fade}, v, 0), v);
    EXPECT_EQ(stretchTranslation({1, 2.0f, -1, &fade}, v, 100), (Vec3{1, 4, 3}));
    const std::vector<ts2::anim::Curve> broken{constant(kNaN)};
    EXPECT_EQ(stretchTranslation({1, 2.0f, -1, &broken}, v, 0), (Vec3{1, 4, 3}));
}

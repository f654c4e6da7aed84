// The family picture's layout: slots, couple, holding and solo poses, camera letters and the
// refusals of households whose picture the rules don't settle.

#include "sim/family_picture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ts2::sim;
using ts2::famt::TieType;

namespace {

// The gender codes passed as the last field of a Sim; child() and pet() write 1 there directly.
constexpr std::int16_t kFemale = 1, kMale = 2;

// The fields run id, member number, species, age, gender. The id is what ties and relationships
// refer to, while the member number steers the choice of pose, so tests vary the two separately.
FamilyPictureSim adult(std::int16_t id, std::uint32_t member, std::int16_t gender = kMale, std::int16_t age = 27) {
    return {id, member, 0, age, gender};
}
FamilyPictureSim child(std::int16_t id, std::uint32_t member, std::int16_t age = 8) { return {id, member, 0, age, 1}; }
// A species other than 0 is what sets a pet apart from the people above; the age of 30 would
// otherwise be a grown-up's.
FamilyPictureSim pet(std::int16_t id, std::uint32_t member, std::int16_t species = 1) {
    return {id, member, species, 30, 1};
}

// Ties and relationships written out by hand.
struct Household {
    std::vector<FamilyPictureSim> sims;
    // Keyed by the Sim who has the tie and its type; the list holds the Sims at the other end.
    std::map<std::pair<std::int16_t, TieType>, std::vector<std::int16_t>> ties;
    // Directed: {1, 2} is how Sim 1 stands to Sim 2, and {2, 1} is a separate entry that may
    // differ or be absent.
    std::map<std::pair<std::int16_t, std::int16_t>, std::vector<std::int32_t>> relationships;

    // The tie is written from both ends, because a lookup only sees ties stored under the Sim it
    // asks about.
    void marry(std::int16_t a, std::int16_t b) {
        ties[{a, TieType::Spouse}].push_back(b);
        ties[{b, TieType::Spouse}].push_back(a);
    }
    // The parent's end is a Child tie and the child's end is of the type given. The default is
    // Mother whatever the parent's gender, so a test that wants a father has to say so.
    void parent(std::int16_t p, std::int16_t c, TieType as = TieType::Mother) {
        ties[{p, TieType::Child}].push_back(c);
        ties[{c, as}].push_back(p);
    }
    // Both functions hold a pointer to this household and read it when called, so they mustn't
    // outlive it. A missing tie gives an empty list, while a missing relationship gives nullopt,
    // which keeps "no record" apart from a record with no values.
    FamilyPictureLookups lookups() const {
        return {[this](std::int16_t id, TieType type) {
                    const auto it = ties.find({id, type});
                    return it == ties.end() ? std::vector<std::int16_t>{} : it->second;
                },
                [this](std::int16_t from, std::int16_t to) -> std::optional<std::vector<std::int32_t>> {
                    const auto it = relationships.find({from, to});
                    if (it == relationships.end()) return std::nullopt;
                    return it->second;
                }};
    }
    FamilyPicture arrange() const { return arrangeFamilyPicture(sims, lookups()); }
};

// Null means the Sim was left out of the picture. The pointer leads into the picture's own list,
// so the picture must be kept in a variable while it is used.
const FamilyPicture::Pose* poseOf(const FamilyPicture& p, std::int16_t id) {
    for (const auto& pose : p.poses)
        if (pose.neighborId == id) return &pose;
    return nullptr;
}

} // namespace

TEST(FamilyPicture, EmptyAndOversizedHouseholdsAreRefusedAtOnce) {
    std::vector<FamilyPictureSim> many;
    // The ids 1 to 65 are all different, so the size alone is the ground for refusal.
    for (std::int16_t i = 1; i <= 65; ++i) many.push_back(adult(i, std::uint32_t(i)));
    for (const auto& sims : {std::vector<FamilyPictureSim>{}, many}) {
        const auto p = arrangeFamilyPicture(sims, {});
        EXPECT_EQ(p.refusal, "an empty or oversized household");
        EXPECT_TRUE(p.camera.empty());
        EXPECT_TRUE(p.poses.empty());
    }
}

TEST(FamilyPicture, TwoSimsInOneBucketAreRefused) {
    // The clash comes from the ids, 5 and 198, which lie 193 apart; the member numbers 5 and 6
    // differ by one and share a household elsewhere without trouble.
    const auto p = arrangeFamilyPicture({adult(5, 5), adult(198, 6, kFemale)}, {});
    EXPECT_EQ(p.refusal, "two household members share a bucket of the per-Sim table");
}

TEST(FamilyPicture, AMarriedCoupleStandsOnTwoAndThreeWithTheirMemberNumbersGesture) {
    struct Case {
        // Only the first partner's member number changes between cases; the second keeps 7. So 1
        // gives the kiss, 3 the bunny ears and 2 the arm behind the back, for both partners alike.
        std::uint32_t memberA;
        bool bothAtOdds;
        const char* poseA;
        const char* poseB;
    } cases[] = {
        {1, false, "a2a-couple-simA-portraitPose-kissCheek_anim", "a2a-couple-simB-portraitPose-kissCheek_anim"},
        {3, false, "a2a-couple-simA-portraitPose-bunnyEars_anim", "a2a-couple-simB-portraitPose-bunnyEars_anim"},
        {2, false, "a2a-couple-simA-portraitPose-armBehindBack_anim",
         "a2a-couple-simB-portraitPose-armBehindBack_anim"},
        {2, true, "a2a-couple-simA-portraitPoseDisgruntled-armBehindBack_anim",
         "a2a-couple-simB-portraitPoseDisgruntled-armBehindBack_anim"},
    };
    for (const auto& c : cases) {
        Household h;
        h.sims = {adult(1, c.memberA), adult(2, 7, kFemale)};
        h.marry(1, 2);
        // The first value stays at 50 in every case, so the second one alone decides: 0 puts the
        // partners at odds and 2 doesn't.
        const std::int32_t second = c.bothAtOdds ? 0 : 2;
        h.relationships[{1, 2}] = {50, second};
        h.relationships[{2, 1}] = {50, second};
        const auto p = h.arrange();
        EXPECT_EQ(p.refusal, "");
        EXPECT_EQ(p.camera, "A");
        // Stops the test here on a wrong count, since the lines below index both poses.
        ASSERT_EQ(p.poses.size(), 2u);
        EXPECT_EQ(p.poses[0].slot, 2);
        EXPECT_EQ(p.poses[1].slot, 3);
        EXPECT_EQ(p.poses[0].animation, c.poseA) << c.memberA;
        EXPECT_EQ(p.poses[1].animation, c.poseB) << c.memberA;
    }
}

TEST(FamilyPicture, OnePartnerAtOddsMakesBothPoseAlone) {
    Household h;
    h.sims = {adult(1, 1), adult(2, 7, kFemale)};
    h.marry(1, 2);
    // Only Sim 1's side holds the 0. The pair then gets no couple animation: Sim 1 poses
    // disgruntled on slot 2 and Sim 2 poses normally on slot 3.
    h.relationships[{1, 2}] = {50, 0};
    h.relationships[{2, 1}] = {50, 2};
    const auto p = h.arrange();
    EXPECT_EQ(poseOf(p, 1)->animation, "a-solo-portraitPoseDisgruntled-slot02_anim");
    EXPECT_EQ(poseOf(p, 2)->animation, "a-solo-female-portraitPose-slot03_anim");
}

TEST(FamilyPicture, BabiesAreHeldByTheirFamilysGrownUps) {
    struct Case {
        int babies;
        const char* refusal;
        // Slot and animation by Sim id: 1 and 2 are the couple, 10 and 11 the babies. The refused
        // case leaves it empty, so only its refusal is compared.
        std::map<std::int16_t, std::pair<std::int32_t, std::string>> poses;
    } cases[] = {
        {1,
         "",
         {{1, {2, "a2a-couple-simA-portraitPose-coupleHoldingBaby_anim"}},
          {2, {3, "a2b-couple-simB-portraitPose-coupleHoldingBaby_anim"}},
          {10, {3, "b2a-couple-simB-portraitPose-coupleHoldingBaby_anim"}}}},
        {2,
         "",
         {{1, {2, "A2b-portraitPose-holdLeftArm_anim"}},
          {2, {3, "A2b-portraitPose-holdRightArm_anim"}},
          {10, {2, "b2a-portraitPose-holdLeftArm_anim"}},
          {11, {3, "b2a-portraitPose-holdRightArm_anim"}}}},
        {3, "one Sim holding two babies", {}},
    };
    for (const auto& c : cases) {
        Household h;
        h.sims = {adult(1, 1), adult(2, 7, kFemale)};
        h.marry(1, 2);
        for (int i = 0; i < c.babies; ++i) {
            const auto id = std::int16_t(10 + i);
            h.sims.push_back({id, std::uint32_t(20 + i), 0, 1, 1});
            // The baby is tied to Sim 1 only, yet with one baby it is Sim 2 who shares slot 3 with
            // it: the spouse can do the holding.
            h.parent(1, id);
        }
        const auto p = h.arrange();
        EXPECT_EQ(p.refusal, c.refusal) << c.babies;
        for (const auto& [id, expected] : c.poses) {
            const auto* pose = poseOf(p, id);
            ASSERT_TRUE(pose) << id;
            EXPECT_EQ(pose->slot, expected.first) << id;
            EXPECT_EQ(pose->animation, expected.second) << id;
        }
    }
}

TEST(FamilyPicture, ALoneAdultHoldsAToddlerOnHisSlot) {
    Household h;
    // Age 2 makes the second Sim a toddler, where the babies above have age 1.
    h.sims = {adult(1, 4), {2, 5, 0, 2, 1}};
    h.parent(1, 2, TieType::Father);
    const auto p = h.arrange();
    EXPECT_EQ(p.refusal, "");
    ASSERT_EQ(p.poses.size(), 2u);
    EXPECT_EQ(poseOf(p, 1)->slot, 2);
    // A held Sim takes no slot of its own but shares the holder's, so both poses carry slot 2.
    EXPECT_EQ(poseOf(p, 2)->slot, 2);
    EXPECT_EQ(poseOf(p, 1)->animation, "a2p-portraitPose-holdInArms_anim");
    EXPECT_EQ(poseOf(p, 2)->animation, "p2a-portraitPose-holdInArms_anim");
}

TEST(FamilyPicture, FiveCouplesKeepTheFirstReason) {
    Household h;
    for (std::int16_t i = 0; i < 5; ++i) {
        // Round i adds ids 2i + 1 and 2i + 2, so the last couple is 9 and 10. Ten grown-ups are
        // also more than their eight slots can take, but the couple count is the reason that must
        // remain.
        h.sims.push_back(adult(std::int16_t(2 * i + 1), std::uint32_t(2 * i + 1)));
        h.sims.push_back(adult(std::int16_t(2 * i + 2), std::uint32_t(2 * i + 2), kFemale));
        h.marry(std::int16_t(2 * i + 1), std::int16_t(2 * i + 2));
    }
    EXPECT_EQ(h.arrange().refusal, "more than four couples");
}

TEST(FamilyPicture, NineChildrenRunOutOfSlots) {
    Household h;
    // No ties are given, so nobody is held and each child needs a slot of its own.
    for (std::int16_t i = 1; i <= 9; ++i) h.sims.push_back(child(i, std::uint32_t(i)));
    EXPECT_EQ(h.arrange().refusal, "a child or toddler with every candidate slot taken");
}

TEST(FamilyPicture, ALoneWomanTakesTheNameOfASlotHerNumberPicks) {
    struct Case {
        std::uint32_t member;
        const char* pose;
    } cases[] = {{10, "a-solo-female-portraitPose-slot02_anim"},
                 {13, "a-solo-female-portraitPose-slot05_anim"},
                 {15, "a-solo-female-portraitPose-slot07_anim"},
                 {4, "a-solo-female-portraitPose-slot07_anim"}};
    for (const auto& c : cases) {
        const auto p = arrangeFamilyPicture({adult(1, c.member, kFemale)}, {});
        ASSERT_EQ(p.poses.size(), 1u);
        // The slot stood on is 2 in each case; the number in the animation name is chosen apart
        // from it, so member 13 stands on slot 2 with the slot05 pose.
        EXPECT_EQ(p.poses[0].slot, 2);
        EXPECT_EQ(p.poses[0].animation, c.pose) << c.member;
        EXPECT_EQ(p.camera, "A");
    }
}

TEST(FamilyPicture, SoloPosesOfChildrenTeensAndPets) {
    Household h;
    h.sims = {adult(1, 1), child(2, 3), child(3, 4), child(4, 5), {5, 6, 0, 17, 2}, {6, 7, 0, 17, 1}};
    h.parent(1, 5);
    // Only the teen's view of the parent is recorded, and a single negative value is enough for
    // the disgruntled pose.
    h.relationships[{5, 1}] = {-3};
    const auto p = h.arrange();
    EXPECT_EQ(p.camera, "F");
    EXPECT_EQ(poseOf(p, 1)->animation, "a-solo-male-portraitPose-slot02_anim");
    // Children on slots 7, 8 and 6: the member number picks among the named poses.
    EXPECT_EQ(poseOf(p, 2)->slot, 7);
    // Member number 3 gets a named pose, while 4 and 5 below get the pose named after the slot
    // they stand on.
    EXPECT_EQ(poseOf(p, 2)->animation, "c-solo-portraitPose-handsOnHead_anim");
    EXPECT_EQ(poseOf(p, 3)->slot, 8);
    EXPECT_EQ(poseOf(p, 3)->animation, "c-solo-portraitPose-slot08_anim");
    EXPECT_EQ(poseOf(p, 4)->slot, 6);
    EXPECT_EQ(poseOf(p, 4)->animation, "c-solo-portraitPose-slot06_anim");
    // A teen who doesn't get on with a parent at home, and one with no parent.
    EXPECT_EQ(poseOf(p, 5)->animation, "t-solo-portraitPoseDisgruntled-slot03_anim");
    EXPECT_EQ(poseOf(p, 6)->slot, 1);
    EXPECT_EQ(poseOf(p, 6)->animation, "t-solo-portraitPose-armsCrossedCool_anim");

    const auto pets = arrangeFamilyPicture({pet(1, 1)}, {});
    EXPECT_EQ(pets.camera, "H");
    // A refusal doesn't mean an empty picture: the camera and the pose are still filled in beside
    // it.
    EXPECT_EQ(pets.refusal, "camera H, which no game package holds");
    ASSERT_EQ(pets.poses.size(), 1u);
    EXPECT_EQ(pets.poses[0].animation, "d-solo-portraitPose-slot07_anim");
    EXPECT_EQ(arrangeFamilyPicture({adult(1, 1), pet(2, 2, 3)}, {}).refusal,
              "a household with pets, whose camera choice is not known yet");
}

TEST(FamilyPicture, CamerasFollowTheHouseholdsSize) {
    // The letters don't rise steadily with the size: nine Sims get G, but eight and eleven both
    // get D. Eleven adults are refused for want of slots, and the camera is set all the same.
    const std::pair<int, const char*> cases[] = {{1, "A"}, {3, "A"}, {4, "B"}, {5, "C"}, {8, "D"}, {9, "G"}, {11, "D"}};
    for (const auto& [n, camera] : cases) {
        std::vector<FamilyPictureSim> sims;
        for (int i = 1; i <= n; ++i) sims.push_back(adult(std::int16_t(i), std::uint32_t(i)));
        const auto p = arrangeFamilyPicture(sims, {});
        EXPECT_EQ(p.camera, camera) << n;
    }
}

TEST(FamilyPicture, OnlyTheFirstNineSlotsArePosed) {
    // Eleven adults: grown-ups take 2, 3, 1, 4, 5, 6, 8, 7 and the rest find no slot.
    std::vector<FamilyPictureSim> sims;
    for (int i = 1; i <= 11; ++i) sims.push_back(adult(std::int16_t(i), std::uint32_t(i)));
    const auto p = arrangeFamilyPicture(sims, {});
    EXPECT_EQ(p.refusal, "a Sim whose slot queue is empty");
    std::set<std::int32_t> slots;
    // The set drops repeats, so this checks which slots are used, not how many Sims were posed;
    // slot 9 must not appear for grown-ups.
    for (const auto& pose : p.poses) slots.insert(pose.slot);
    EXPECT_EQ(slots, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(FamilyPicture, APetStandingOnSlotTenIsLeftOut) {
    // Four pets take 7, 6, 8, 5 and a fifth and sixth 9 and 10.
    std::vector<FamilyPictureSim> sims;
    for (int i = 1; i <= 6; ++i) sims.push_back(pet(std::int16_t(i), std::uint32_t(i)));
    const auto p = arrangeFamilyPicture(sims, {});
    EXPECT_EQ(p.poses.size(), 5u);
    // The sixth pet is the one on slot 10, so it has no pose although the other five do.
    EXPECT_FALSE(poseOf(p, 6));
}

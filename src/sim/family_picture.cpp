/*
 * Arranges a household for a group photo: gives Sims a numbered slot and an animation name, and
 * picks a camera letter. One pass gathers relatives into groups and finds couples, the next fills
 * four queues of free slots from the household's counts, and the third hands slots out to couples,
 * pets, holders of babies and toddlers, and then the rest. Sims still without an animation get a
 * solo pose last, since its name depends on the slot. The passes share the entries through
 * pointers and must run in that order. Trouble is noted as a refusal text while the work goes on,
 * so a refused picture can still carry poses.
 */
#include "sim/family_picture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <utility>

namespace ts2::sim {

namespace {

constexpr int kKinds = 14;
// Kinds 5 to 12 are the pets. The numbers index both kPrefixes and the byKind arrays, so a kind
// can't be renumbered on its own.
constexpr int kAdult = 0, kChild = 1, kToddler = 2, kTeen = 3, kElder = 4, kBaby = 13;

// Kind numbers from species and age: people by age, pets by species and age.
int kindOf(std::int16_t species, std::int16_t age) {
    switch (species) {
    case 0:
        if (age <= 1) return kBaby;
        if (age == 2) return kToddler;
        if (age <= 15) return kChild;
        if (age <= 18) return kTeen;
        if (age <= 50) return kAdult;
        return kElder;
    case 1:
    case 2:
        // Species 1 and 2 share kind 11 up to age 18 and part after it: species 2 aged 60 gives 7
        // + 1 = 8, species 1 aged 30 gives 5.
        if (age <= 18) return 11;
        return (species == 1 ? 5 : 7) + (age > 50 ? 1 : 0);
    case 3:
        if (age <= 18) return 12;
        return age > 50 ? 10 : 9;
    default: return kAdult;
    }
}

// Indexed by kind. Teens and elders share the adults' prefix, and babies share the toddlers', so a
// teen's special poses spell out their own "t" in poseSolo.
constexpr std::array<const char*, kKinds> kPrefixes{"a", "c", "p", "a", "a", "d", "d",
                                                    "l", "l", "f", "f", "w", "k", "p"};

bool isPetKind(int kind) { return kind >= 5 && kind <= 12; }
bool isGrownUpKind(int kind) { return kind == kAdult || kind == kTeen || kind == kElder; }

bool among(std::int32_t value, std::initializer_list<std::int32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

} // namespace

// The working state of one arrangement; entries never move once made, as everything else points
// into them.
class FamilyPictureLayout {
public:
    struct Entry {
        std::int16_t neighborId = 0;
        std::uint32_t memberId = 0;
        std::int16_t species = 0;
        std::int16_t age = 0;
        std::int16_t gender = 0;
        std::int32_t kind = 0;
        // 0 means not placed yet. The later passes pick whom to serve by this test, and someone
        // held shares the holder's slot.
        std::int32_t slot = 0;
        std::string animation;
        // Set from relationship values by poseCouple or poseSolo; it selects the Disgruntled
        // animations.
        bool atOdds = false;
        bool grouped = false;
    };
    // Relatives living together. The heads are filled in by setGroupHeads and stay null in a group
    // with neither a couple nor an adult.
    struct Group {
        Entry* first = nullptr;
        Entry* second = nullptr;
        std::array<std::vector<Entry*>, kKinds> byKind;
    };
    using Queue = std::vector<std::int32_t>;

    FamilyPictureLayout(const std::vector<FamilyPictureSim>& sims, const FamilyPictureLookups& lookups);
    FamilyPicture arrange();

private:
    // Held by reference, so the caller's lookups must outlive the layout.
    const FamilyPictureLookups& lookups;
    std::vector<Entry> entries;
    std::array<std::vector<Entry*>, kKinds> byKind;
    std::map<std::int16_t, Entry*> byId;
    // Members by ascending table bucket rather than household order. It decides who is paired
    // first and who gets the earlier slots.
    std::vector<Entry*> order;
    std::vector<std::unique_ptr<Group>> groups;
    std::map<std::int16_t, Group*> groupOf;
    std::vector<std::pair<Entry*, Entry*>> couples;
    // Slots are taken from the front. A slot stands in at most one of the queues when they are
    // filled, which keeps two Sims from being sent to the same mark.
    Queue coupleSlots, grownUpSlots, childSlots, petSlots;
    std::string refusal;

    // The first reason stays and later ones are dropped, because a later one may just follow from
    // it.
    void refuse(const char* reason) {
        if (refusal.empty()) refusal = reason;
    }
    // Null for a relative who lives outside the household, so callers must test the result before
    // using a tie.
    Entry* member(std::int16_t id) const {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    std::vector<std::int16_t> ties(std::int16_t id, famt::TieType type) const {
        return lookups.ties ? lookups.ties(id, type) : std::vector<std::int16_t>{};
    }
    std::optional<std::int16_t> firstTie(std::int16_t id, famt::TieType type) const {
        const auto found = ties(id, type);
        if (found.empty()) return std::nullopt;
        return found.front();
    }
    // Directional: the values from one Sim to another may differ from those the other way round,
    // so poseCouple asks twice.
    std::optional<std::vector<std::int32_t>> relationship(std::int16_t from, std::int16_t to) const {
        if (!lookups.relationship) return std::nullopt;
        return lookups.relationship(from, to);
    }
    std::size_t countKinds(bool (*test)(int)) const {
        std::size_t n = 0;
        for (int k = 0; k < kKinds; ++k)
            if (test(k)) n += byKind[std::size_t(k)].size();
        return n;
    }
    std::size_t grownUpCount() const { return countKinds(isGrownUpKind); }
    std::size_t childCount() const { return byKind[kChild].size() + byKind[kToddler].size(); }
    std::size_t petCount() const { return countKinds(isPetKind); }

    bool join(Group& group, Entry& entry);
    void gatherGroup(std::int16_t id, std::size_t depth);
    void findCouples();
    void setGroupHeads();
    void formGroups();
    void queueFreeSlots(Queue& queue, std::size_t count, std::initializer_list<std::int32_t> candidates, bool child);
    bool queued(std::int32_t slot) const;
    void fillSlotQueues();
    Queue& slotClass(const Entry& entry);
    void takeSlot(Entry& entry, Queue& queue);
    void holdBabies(Entry* a, Entry* b, const std::vector<Entry*>& babies);
    void hold(Entry& holder, Entry& held, bool left);
    void poseCouple(Entry& a, Entry& b);
    void placeSims();
    void poseSolo(Entry& entry);
    std::string chooseCamera();
};

FamilyPictureLayout::FamilyPictureLayout(const std::vector<FamilyPictureSim>& sims, const FamilyPictureLookups& lookups)
    : lookups(lookups) {
    // Pointers to the entries are stored while the loop still adds more. Without room reserved up
    // front, a growing vector would move the entries and leave those pointers dangling.
    entries.reserve(sims.size());
    for (const auto& sim : sims) {
        Entry& e = entries.emplace_back();
        e.neighborId = sim.neighborId;
        e.memberId = sim.memberId;
        e.species = sim.species;
        e.age = sim.age;
        e.gender = sim.gender;
        e.kind = kindOf(sim.species, sim.age);
        byKind[std::size_t(e.kind)].push_back(&e);
        byId[e.neighborId] = &e;
    }
    // The game keeps its Sims in a small table by neighbor id; two in one bucket break it.
    std::array<bool, 193> taken{};
    std::vector<std::pair<std::uint32_t, Entry*>> buckets;
    for (Entry& e : entries) {
        // The id is read as unsigned, so a negative one still gives a valid index: -1 becomes
        // 65535 and lands in bucket 108. Ids 1 and 194 both land in bucket 1 and cause a refusal.
        const std::uint32_t bucket = std::uint16_t(e.neighborId) % 193u;
        if (taken[bucket]) refuse("two household members share a bucket of the per-Sim table");
        taken[bucket] = true;
        buckets.emplace_back(bucket, &e);
    }
    // Id 200 has bucket 7 and so comes before id 10 in bucket 10. Being stable, the sort keeps
    // household order within a shared bucket.
    std::stable_sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [bucket, e] : buckets) order.push_back(e);
}

// False means the entry already belongs to a group. gatherGroup recurses only after a true result,
// which stops it from circling between spouses or siblings.
bool FamilyPictureLayout::join(Group& group, Entry& entry) {
    if (entry.grouped) return false;
    entry.grouped = true;
    group.byKind[std::size_t(entry.kind)].push_back(&entry);
    groupOf[entry.neighborId] = &group;
    return true;
}

// Walks from one member through spouse, children and siblings, joining those in the household.
// Parents are not followed, so a walk begun at a child could miss them; formGroups therefore
// starts from the oldest. In a recursive call the id already has a group, and the walk goes on
// filling that one.
void FamilyPictureLayout::gatherGroup(std::int16_t id, std::size_t depth) {
    if (depth > entries.size()) return;
    Group* group = nullptr;
    if (const auto it = groupOf.find(id); it != groupOf.end()) {
        group = it->second;
    } else {
        group = groups.emplace_back(std::make_unique<Group>()).get();
        if (Entry* e = member(id)) join(*group, *e);
    }
    if (const auto spouse = firstTie(id, famt::TieType::Spouse))
        if (Entry* e = member(*spouse); e && join(*group, *e)) gatherGroup(*spouse, depth + 1);
    for (const auto type : {famt::TieType::Child, famt::TieType::Sibling})
        for (const std::int16_t other : ties(id, type))
            if (Entry* e = member(other); e && join(*group, *e)) gatherGroup(other, depth + 1);
}

// Pairs a person aged 19 to 50 with the first listed spouse in the household. The age test applies
// to the one who starts the pair, so an adult can pair with an elder, but two elders form no
// couple.
void FamilyPictureLayout::findCouples() {
    std::vector<Entry*> left = order;
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            Entry* e = left[i];
            if (e->species != 0 || e->age < 19 || e->age > 50) continue;
            const auto spouse = firstTie(e->neighborId, famt::TieType::Spouse);
            Entry* partner = spouse ? member(*spouse) : nullptr;
            if (!partner) continue;
            couples.emplace_back(e, partner);
            // Erasing shifts the indexes of the list being scanned, so the scan stops here and
            // starts over from the front.
            std::erase(left, e);
            std::erase(left, partner);
            found = true;
            break;
        }
    }
}

// A couple takes precedence as heads; where a group holds several couples, the last one found
// stays. A group without a couple is headed by its first adult in household order, with no second.
void FamilyPictureLayout::setGroupHeads() {
    for (const auto& [first, second] : couples)
        if (const auto it = groupOf.find(first->neighborId); it != groupOf.end()) {
            it->second->first = first;
            it->second->second = second;
        }
    for (Entry* adult : byKind[kAdult])
        if (const auto it = groupOf.find(adult->neighborId); it != groupOf.end() && !it->second->first)
            it->second->first = adult;
}

// Elders and adults go first so that their walks draw in the younger relatives. The heads are set
// once those groups exist, and the later seeds add groups just for members not yet reached.
void FamilyPictureLayout::formGroups() {
    const auto seed = [this](int kind) {
        for (Entry* e : byKind[std::size_t(kind)])
            if (!e->grouped) gatherGroup(e->neighborId, 0);
    };
    seed(kElder);
    seed(kAdult);
    findCouples();
    setGroupHeads();
    for (const int kind : {kTeen, kToddler, kChild, kBaby}) seed(kind);
    for (int kind = 5; kind <= 12; ++kind) seed(kind);
}

bool FamilyPictureLayout::queued(std::int32_t slot) const {
    for (const Queue* q : {&coupleSlots, &grownUpSlots, &childSlots, &petSlots})
        if (std::find(q->begin(), q->end(), slot) != q->end()) return true;
    return false;
}

// Queues up to count slots, preferring the earlier candidates and skipping any already in one of
// the four queues. Running out is refused at once for children; for the others the queue stays
// short, and takeSlot refuses if someone later needs the missing slot, which a held Sim does not.
void FamilyPictureLayout::queueFreeSlots(Queue& queue, std::size_t count,
                                         std::initializer_list<std::int32_t> candidates, bool child) {
    auto next = candidates.begin();
    for (std::size_t i = 0; i < count; ++i) {
        while (next != candidates.end() && queued(*next)) ++next;
        if (next == candidates.end()) {
            if (child) refuse("a child or toddler with every candidate slot taken");
            return;
        }
        queue.push_back(*next++);
    }
}

// The filling order is a priority, as each queue gets what the earlier ones left. With a couple,
// one more grown-up, a pet and a child, the couple gets 2 and 3, the grown-up 1, the pet 7, and
// the child 8 because 7 is gone.
void FamilyPictureLayout::fillSlotQueues() {
    const std::size_t c = couples.size();
    if (c == 1) {
        coupleSlots = {2, 3};
    } else if (c >= 2 && c <= 4) {
        // Each pair is two consecutive slots, lower first. poseCouple relies on this when it tests
        // for neighbouring slots.
        constexpr std::array<std::array<std::int32_t, 2>, 4> pairs{{{1, 2}, {3, 4}, {7, 8}, {5, 6}}};
        for (std::size_t i = 0; i < c; ++i) coupleSlots.insert(coupleSlots.end(), pairs[i].begin(), pairs[i].end());
    } else if (c > 4) {
        refuse("more than four couples");
    }
    const std::size_t grownUps = grownUpCount();
    // The counts are unsigned, so the comparison keeps the subtraction from wrapping to a huge
    // number when couples account for more places than there are grown-ups.
    queueFreeSlots(grownUpSlots, grownUps > 2 * c ? grownUps - 2 * c : 0, {2, 3, 1, 4, 5, 6, 8, 7}, false);
    queueFreeSlots(petSlots, petCount(), {7, 6, 8, 5, 9, 10}, false);
    queueFreeSlots(childSlots, childCount(), {7, 8, 6, 4, 5, 1, 3, 2}, true);
}

// Babies fall in with the children here, though childCount queues no slot for them; one that
// nobody holds competes for the children's slots.
FamilyPictureLayout::Queue& FamilyPictureLayout::slotClass(const Entry& entry) {
    if (entry.species != 0) return petSlots;
    return entry.age < 16 ? childSlots : grownUpSlots;
}

// With an empty queue the entry keeps slot 0, and arrange then leaves it out of the picture.
void FamilyPictureLayout::takeSlot(Entry& entry, Queue& queue) {
    if (queue.empty()) {
        refuse("a Sim whose slot queue is empty");
        return;
    }
    entry.slot = queue.front();
    queue.erase(queue.begin());
}

// Puts the held one on the holder's slot and gives both the matching halves of one animation.
// Nothing happens while the holder has no slot, so takeSlot must come first.
void FamilyPictureLayout::hold(Entry& holder, Entry& held, bool left) {
    if (holder.slot == 0) return;
    held.slot = holder.slot;
    const bool baby = held.species == 0 && std::uint16_t(held.age) <= 1;
    if (baby) {
        holder.animation = left ? "A2b-portraitPose-holdLeftArm_anim" : "A2b-portraitPose-holdRightArm_anim";
        held.animation = left ? "b2a-portraitPose-holdLeftArm_anim" : "b2a-portraitPose-holdRightArm_anim";
    } else {
        holder.animation = "a2p-portraitPose-holdInArms_anim";
        held.animation = "p2a-portraitPose-holdInArms_anim";
    }
}

// With two holders, one baby gets a pose shared by the couple and two babies go one to each. A
// lone holder can take just one baby. The poses set here make placeSims skip poseCouple for the
// couple.
void FamilyPictureLayout::holdBabies(Entry* a, Entry* b, const std::vector<Entry*>& babies) {
    if (!a || babies.empty()) return;
    if (b) {
        switch (babies.size()) {
        case 1:
            a->animation = "a2a-couple-simA-portraitPose-coupleHoldingBaby_anim";
            b->animation = "a2b-couple-simB-portraitPose-coupleHoldingBaby_anim";
            babies[0]->animation = "b2a-couple-simB-portraitPose-coupleHoldingBaby_anim";
            babies[0]->slot = b->slot;
            break;
        case 2:
            hold(*a, *babies[0], true);
            hold(*b, *babies[1], false);
            break;
        case 3:
        case 4: refuse("one Sim holding two babies"); break;
        default: break; // placed by the last pass
        }
        return;
    }
    if (babies.size() == 1) hold(*a, *babies[0], true);
    else refuse("one Sim holding two babies");
}

void FamilyPictureLayout::poseCouple(Entry& a, Entry& b) {
    if (a.slot == 0 || b.slot == 0) return;
    const auto ab = relationship(a.neighborId, b.neighborId);
    const auto ba = relationship(b.neighborId, a.neighborId);
    if (ab && ba) {
        // Bit 2 of the second value must be set for the Sim to be on good terms: 3 passes, 1 or a
        // missing value does not. If either direction has no values, neither partner counts as at
        // odds.
        a.atOdds = ab->size() < 2 || ((*ab)[1] & 2) == 0;
        b.atOdds = ba->size() < 2 || ((*ba)[1] & 2) == 0;
    }
    if (b.slot == a.slot + 1) {
        // The first partner's member id varies the pose. On slots 1 to 3 a remainder of 0 gives
        // bunnyEars and 1 gives kissCheek; id 8 leaves 2, so on slot 2 that couple gets
        // armBehindBack.
        const std::uint32_t v = a.memberId % 3;
        if (a.slot <= 3 && v != 2) {
            const char* gesture = v == 1 ? "kissCheek" : "bunnyEars";
            a.animation = fmt::format("a2a-couple-simA-portraitPose-{}_anim", gesture);
            b.animation = fmt::format("a2a-couple-simB-portraitPose-{}_anim", gesture);
        } else {
            const char* gesture = a.slot == 3   ? "armOnShoulder"
                                  : a.slot == 5 ? "kneelingArmOnShoulder"
                                  : a.slot == 7 ? "kneelingSquatBeside"
                                                : "armBehindBack";
            const char* mood = a.atOdds && b.atOdds ? "Disgruntled" : "";
            a.animation = fmt::format("a2a-couple-simA-portraitPose{}-{}_anim", mood, gesture);
            b.animation = fmt::format("a2a-couple-simB-portraitPose{}-{}_anim", mood, gesture);
        }
    }
    // When just one of them is at odds, the shared pose chosen above is replaced by two solo
    // poses, one disgruntled and one plain.
    if (a.atOdds != b.atOdds) {
        for (Entry* e : {&a, &b})
            e->animation = e->atOdds ? fmt::format("a-solo-portraitPoseDisgruntled-slot0{}_anim", e->slot)
                                     : fmt::format("a-solo-{}portraitPose-slot0{}_anim",
                                                   e->gender == 1 ? "female-" : "male-", e->slot);
    }
}

// Couples come first, then pets, then those who carry someone, then everybody still on slot 0.
// Holders must be settled before the last pass, or a baby or toddler would be given a mark of its
// own.
void FamilyPictureLayout::placeSims() {
    for (const auto& [first, second] : couples) {
        // With more than four couples no couple slots were queued, so the loop ends here and the
        // partners go on to the later passes.
        if (coupleSlots.size() < 2) {
            refuse("a couple without slots");
            break;
        }
        takeSlot(*first, coupleSlots);
        takeSlot(*second, coupleSlots);
        if (const auto it = groupOf.find(first->neighborId); it != groupOf.end())
            holdBabies(first, second, it->second->byKind[kBaby]);
        if (first->animation.empty() && second->animation.empty()) poseCouple(*first, *second);
    }
    for (Entry* e : order)
        if (e->species != 0 && e->slot == 0) takeSlot(*e, petSlots);
    for (const auto& group : groups) {
        const auto& babies = group->byKind[kBaby];
        // Reached when a head has no slot yet, as with a lone adult; a placed couple has already
        // dealt with its babies. The test also ensures that at least one head exists, so the
        // holder below is not null.
        if (!babies.empty() &&
            ((group->first && group->first->slot == 0) || (group->second && group->second->slot == 0))) {
            Entry* holder = group->first ? group->first : group->second;
            if (holder->slot == 0) takeSlot(*holder, slotClass(*holder));
            holdBabies(holder, nullptr, babies);
        }
        for (Entry* toddler : group->byKind[kToddler]) {
            Entry* holder = nullptr;
            // Looks for someone still without a slot, adults before elders before teens. Whoever
            // holds one child has a slot by then and can't be chosen again. A lone adult with two
            // toddlers takes slot 2 with the first, and the second is left for the last pass,
            // which puts it on slot 7.
            for (const int kind : {kAdult, kElder, kTeen}) {
                for (Entry* e : group->byKind[std::size_t(kind)])
                    if (e->slot == 0) {
                        holder = e;
                        break;
                    }
                if (holder) break;
            }
            if (!holder) continue;
            takeSlot(*holder, slotClass(*holder));
            if (holder->slot == 0) continue;
            toddler->slot = holder->slot;
            holder->animation = "a2p-portraitPose-holdInArms_anim";
            toddler->animation = "p2a-portraitPose-holdInArms_anim";
        }
    }
    for (Entry* e : order)
        if (e->slot == 0) takeSlot(*e, slotClass(*e));
}

// Leaves Sims alone who already have a pose from a couple or from holding, and those without a
// slot, as the slot is part of the name.
void FamilyPictureLayout::poseSolo(Entry& e) {
    if (!e.animation.empty() || e.slot == 0) return;
    std::int32_t nameSlot = e.slot;
    if (entries.size() == 1 && e.species == 0) {
        // A Sim alone stands on its own mark but takes the name of a slot its number picks, as
        // far forward or back as its own.
        const auto front = [](std::int32_t s) { return among(s, {1, 2, 3, 4, 5, 7}); };
        // For member id 12 on slot 2, the first try gives (12 + 1) % 10 + 1 = 4, which is in the
        // same row, so the name uses slot 4 while the Sim stays on 2.
        for (std::uint32_t i = 1; i <= 10; ++i) {
            const auto candidate = std::int32_t((e.memberId + i) % 10u + 1u);
            if (front(candidate) == front(e.slot)) {
                nameSlot = candidate;
                break;
            }
        }
    }
    const char* prefix = kPrefixes[std::size_t(e.kind)];
    // Pet slots can reach 10, hence the two-digit format; the other names have a fixed 0 before
    // the digit.
    if (isPetKind(e.kind)) {
        e.animation = fmt::format("{}-solo-portraitPose-slot{:02}_anim", prefix, nameSlot);
    } else {
        const char* gender = isGrownUpKind(e.kind) ? (e.gender == 1 ? "female-" : "male-") : "";
        e.animation = fmt::format("{}-solo-{}portraitPose-slot0{}_anim", prefix, gender, nameSlot);
    }
    // On these slots two thirds of the member ids get a livelier pose; a remainder of 2 keeps the
    // numbered one.
    if (e.kind == kChild && among(e.slot, {1, 2, 3, 5, 6, 7})) {
        const std::uint32_t v = e.memberId % 3;
        if (v == 0) e.animation = "c-solo-portraitPose-handsOnHead_anim";
        else if (v == 1) e.animation = "c-solo-portraitPose-handsInAir_anim";
    }
    // A teen is at odds when the first value towards a mother or father in the household is zero,
    // negative or missing from the list. A lookup that returns nothing does not count. The
    // disgruntled pose then wins over the variants picked by member id.
    if (e.kind == kTeen) {
        bool atOdds = e.atOdds;
        for (const auto type : {famt::TieType::Mother, famt::TieType::Father}) {
            if (atOdds) break;
            const auto parent = firstTie(e.neighborId, type);
            if (!parent || !member(*parent)) continue;
            const auto values = relationship(e.neighborId, *parent);
            if (values && (values->empty() || values->front() <= 0)) atOdds = true;
        }
        e.atOdds = atOdds;
        const std::uint32_t v = e.memberId % 3;
        if (atOdds) e.animation = fmt::format("t-solo-portraitPoseDisgruntled-slot0{}_anim", e.slot);
        else if (v == 0 && among(e.slot, {1, 2, 5, 6})) e.animation = "t-solo-portraitPose-pointFront_anim";
        else if (v == 1 && among(e.slot, {1, 2, 5, 6, 7})) e.animation = "t-solo-portraitPose-armsCrossedCool_anim";
    }
}

std::string FamilyPictureLayout::chooseCamera() {
    const std::size_t n = entries.size();
    std::string camera;
    if (n >= 11) {
        camera = "D";
    } else if (petCount() == 0) {
        // Indexed by household size, which the branch above keeps at 10 or less. Two adults give A
        // and five give C, but a child or toddler switches to F while there are at most 8 Sims and
        // 4 grown-ups.
        static constexpr std::array<const char*, 11> byCount{"E", "A", "A", "A", "B", "C", "D", "D", "D", "G", "G"};
        camera = n <= 8 && grownUpCount() <= 4 && childCount() >= 1 ? "F" : byCount[n];
    } else if (petCount() == n) {
        camera = "H";
    } else {
        camera = "D";
        refuse("a household with pets, whose camera choice is not known yet");
    }
    if (camera == "G" || camera == "H") {
        if (refusal.empty()) refusal = fmt::format("camera {}, which no game package holds", camera);
    }
    return camera;
}

// Meant for one call per layout: the queues are used up, and a second run would append the couples
// again.
FamilyPicture FamilyPictureLayout::arrange() {
    formGroups();
    fillSlotQueues();
    placeSims();
    for (Entry* e : order) poseSolo(*e);
    FamilyPicture picture;
    picture.camera = chooseCamera();
    // Goes through the entries in household order, not bucket order. Members without a slot or
    // pose, or on slot 10, are left out.
    for (const Entry& e : entries)
        if (e.slot >= 1 && e.slot <= 9 && !e.animation.empty())
            picture.poses.push_back({e.neighborId, e.slot, e.animation});
    picture.refusal = refusal;
    return picture;
}

// The size is checked before a layout is built. Callers should read the refusal, as poses and a
// camera may be filled in beside it.
FamilyPicture arrangeFamilyPicture(const std::vector<FamilyPictureSim>& sims, const FamilyPictureLookups& lookups) {
    if (sims.empty() || sims.size() > kMostFamilyPictureSims) {
        FamilyPicture refused;
        refused.refusal = "an empty or oversized household";
        return refused;
    }
    FamilyPictureLayout layout(sims, lookups);
    return layout.arrange();
}

} // namespace ts2::sim

/*
 * Declares the data and the working class of one search. A caller fills an AutonomyRequest, passes
 * it to searchInteractions and gets back one candidate or an empty result. The request borrows the
 * world, the code source and the Sim by pointer, and takes its tests as callbacks.
 * InteractionSearch refers to that request instead of copying it and holds the state its methods
 * share, so the request has to outlive the search object.
 */
#pragma once
// Autonomy's interaction search: the interactions the lot's objects advertise for a Sim's
// weakest needs, scored by how much happier the Sim would be after them, weighed by distance,
// memory and the Sims it likes or is furious at, sorted, and one of the best few picked.

#include "sim/autonomy/advertisements.hpp"
#include "sim/autonomy/autonomy_tuning.hpp"
#include "sim/autonomy/happiness.hpp"
#include "sim/vm/vm.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

struct AutonomyCandidate {
    std::int16_t object = 0;
    std::uint16_t interaction = 0;
    float score = 0;
    float after = 0;
    bool checked = false;
    InteractionIcon icon;
    std::string name;
    std::array<std::int16_t, 4> params{};
};

struct AutonomyOffer {
    std::string name;
    std::array<std::int16_t, 4> params{};
    std::uint16_t iconObject = 0;
    std::uint32_t iconGuid = 0;
    std::uint32_t iconIndex = 0;
    ttab::Interaction interaction;
};

struct AutonomyBias {
    double x = 0;
    double y = 0;
    std::int32_t level = 0;
    std::int16_t room = 0;
    float weight = 0;
    float start = 0;
    float end = 0;
    bool furious = false;
};

struct AutonomyRequest {
    // The raw pointers in this struct are borrowed and start out null. What they point to has to
    // stay alive for as long as the search uses the request.
    World* world = nullptr;
    CodeSource* code = nullptr;
    SimObject* me = nullptr;
    std::array<std::uint8_t, 16> operands{};
    std::size_t operandCount = 16;
    std::array<std::int16_t, 8> temps{};
    AutonomyTuning tuning;
    std::uint32_t* seed = nullptr;
    bool global30 = false;
    // Output, icon and offers are non-const references, so the callback can hand back more than
    // its bool. An empty std::function throws std::bad_function_call when it is called.
    std::function<bool(SimObject& object, const ttab::Interaction& entry, ttab::Interaction& output,
                       InteractionIcon& icon, std::vector<AutonomyOffer>& offers)>
        checkTree;
    std::function<bool(SimObject& object, const ttab::Interaction& entry)> touchesAdvertisement;
    std::function<bool(SimObject& object, const ttab::Interaction& entry)> allowed;
};

std::optional<AutonomyCandidate> searchInteractions(AutonomyRequest& request);

// Best score first; ties (scores within 1e-7) are ordered by this quicksort's own steps.
void sortCandidates(AutonomyCandidate* first, AutonomyCandidate* last);

class InteractionSearch {
public:
    explicit InteractionSearch(AutonomyRequest& request) : req(request) {}

    std::optional<AutonomyCandidate> run();
    void collect(std::uint16_t motives);
    void consider(SimObject& object, const ttab::InteractionTable& table, const ttab::Interaction& entry);
    bool check(SimObject& object, const ttab::Interaction& entry, ttab::Interaction& output, InteractionIcon& icon,
               std::vector<AutonomyOffer>& offers);
    void score(SimObject& object, const ttab::Interaction& entry, AutonomyCandidate candidate);
    void scoreOffers();
    std::optional<AutonomyCandidate> choose(bool firstRound);
    void gatherBiases();
    void addBias(std::int16_t neighbor, float weight, float start, float end, bool furious);
    float biasFactor(const SimObject& object, const ttab::Interaction& entry) const;

    int checks = 0;

private:
    // Keeps an object id and a number beside the offer, as the offer itself has no plain field for
    // either.
    struct FoundOffer {
        std::int16_t object = 0;
        std::uint16_t number = 0;
        AutonomyOffer offer;
    };

    // A reference member also means the class cannot be assigned, so a search stays tied to the
    // request it was built with.
    AutonomyRequest& req;
    CurveSet curves;
    MotiveVector motives{};
    bool human = true;
    bool visitor = false;
    float happinessNow = 0;
    int category = 0;
    std::uint32_t ageFlag = 0;
    SimObject* reference = nullptr;
    std::int16_t room = 0;
    AdIndex index;
    std::vector<AutonomyBias> biases;
    std::set<std::int16_t> furious;
    std::vector<AutonomyCandidate> candidates;
    std::vector<FoundOffer> offers;
    // Being a set, it keeps each pair of numbers once, and insert tells whether the pair was new.
    std::set<std::pair<std::int16_t, std::uint16_t>> met;
};

} // namespace ts2::sim

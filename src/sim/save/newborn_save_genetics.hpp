#pragma once
// What a child inherits from its parents (genes, face regions, personality, sign) and what a
// character made from nothing starts with. Every chance comes from the caller's random state,
// which the behaviour machine shares with the rest of the simulation, so the order of the draws
// below is part of the game's behaviour and must not change.

#include "content/genetics_catalog.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::sim {

// Gene number (1 to 15) to its two allele texts (first, second).
using GeneMap = std::map<std::uint32_t, std::pair<std::string, std::string>>;

// Per face region: the region name and whether it was taken after the first parent. The
// newborn's face shape is blended region by region from these.
using RegionChoices = std::vector<std::pair<std::string, bool>>;

// Person-data entry number to its value.
using Personality = std::map<std::uint32_t, std::int16_t>;

// The value of a personality entry in one parent: true names the first parent, false the second.
using ParentPersonalityLookup = std::function<std::int16_t(bool firstParent, std::uint32_t entry)>;

inline constexpr std::uint32_t kHairGene = 1;
inline constexpr std::uint32_t kPassedSkinGene = 2;
inline constexpr std::uint32_t kEyeGene = 3;
inline constexpr std::uint32_t kFaceRegionGene = 5;
inline constexpr std::uint32_t kShownSkinGene = 6;

// The five personality entries, in the order every table and draw below uses.
inline constexpr std::array<std::uint32_t, 5> personalityEntries{6, 2, 5, 7, 3};

// Each sign's personality (in hundreds) for the entries of personalityEntries; every row adds up
// to 25.
inline constexpr std::array<std::array<std::int16_t, 5>, 12> signPersonalities{{
    {8, 3, 3, 5, 6},
    {5, 4, 8, 5, 3},
    {7, 3, 3, 4, 8},
    {3, 6, 4, 6, 6},
    {10, 3, 4, 4, 4},
    {2, 5, 3, 9, 6},
    {8, 7, 6, 2, 2},
    {5, 3, 3, 6, 8},
    {3, 4, 7, 2, 9},
    {4, 5, 8, 7, 1},
    {4, 6, 7, 4, 4},
    {3, 7, 3, 5, 7},
}};

struct RegionChance {
    std::string_view region;
    std::uint32_t threshold;
    std::uint32_t thresholdWhenEntry65; // used when person-data entry 65 is 1
};

// The face regions a character made from nothing takes, each when its roll below 100 reaches
// the threshold.
inline constexpr std::array<RegionChance, 8> newRegionChances{{
    {"nose", 66, 50},
    {"brow", 66, 50},
    {"mouth", 50, 66},
    {"cheek", 50, 50},
    {"cheekbones", 50, 66},
    {"eyes", 50, 66},
    {"jaw", 66, 50},
    {"ears", 50, 50},
}};

// One step of the simulation's random sequence: gives r, bits 16 to 47 of state * 1103515245 +
// 12345, and keeps the low 32 bits as the new state.
std::uint32_t randomDraw(std::uint32_t& state);
// A draw scaled to 0 .. n-1: (r * n) >> 32.
std::uint32_t randomRollBelow(std::uint32_t& state, std::uint32_t n);

// The gene's two alleles; two empty texts when the map lacks it.
std::pair<std::string, std::string> geneAlleles(const GeneMap& genes, std::uint32_t gene);

// Puts the allele with the smaller "genetic" number first; a coin decides when either is not in
// the list or their numbers are equal.
std::pair<std::string, std::string> orderAlleles(const std::string& a, const std::string& b,
                                                 const std::vector<content::GeneticsCatalog::Entry>& list,
                                                 std::uint32_t& random);

// A parent's skin pair: its shown skin (gene 6), each empty allele filled from its passed skin
// (gene 2).
std::pair<std::string, std::string> parentSkinAlleles(const GeneMap& genes);

// Sets the child's genes 2 and (usually) 6 from the parents' skins.
void inheritSkin(const GeneMap& first, const GeneMap& second, const content::GeneticsCatalog& catalog,
                 std::uint32_t& random, GeneMap& child);

// Sets the child's gene 5 (its face region text) and, when given, fills the region choices.
void inheritFaceRegions(const GeneMap& first, const GeneMap& second, std::uint32_t& random, GeneMap& child,
                        RegionChoices* choices);

GeneMap childGenes(const GeneMap& first, const GeneMap& second, const content::GeneticsCatalog& catalog,
                   std::uint32_t& random, RegionChoices* choices = nullptr);

// largerBudget spends 3500 points (keeping 1000 in reserve from the spreading) instead of 2500.
Personality childPersonality(const ParentPersonalityLookup& parent, std::uint32_t& random, bool largerBudget);

// The sign (1 to 12) whose personality row lies nearest; the lower sign on a tie.
std::uint16_t signOfPersonality(const Personality& personality);

// The sign's row times 100; empty for a sign outside 1 to 12.
Personality personalityOfSign(std::uint16_t sign);

// Gives a character made from nothing its sign, personality and starting entries, and returns the
// text of its face region list. Person data shorter than 200 entries is left alone (empty result).
std::string initNewCharacterData(std::span<std::int16_t> personData, std::int16_t entry88, std::uint32_t& random);

// A Sim's DNA property set as genes: key n (decimal, 0 to 15) holds the first allele of gene n,
// key 0x10000000 + n the second.
GeneMap genesOfProperties(const std::map<std::string, std::string>& properties);

} // namespace ts2::sim

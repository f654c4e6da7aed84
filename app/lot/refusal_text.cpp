#include "app/lot/refusal_text.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr unsigned kReasons = 137;
constexpr unsigned kComposite = 91;

// Result code and the string of text table 137 that names it, by code.
constexpr std::array<std::pair<int, unsigned>, 150> kCodes{{
    {1, 74},    {2, 1},     {3, 2},     {4, 3},     {6, 5},     {7, 6},     {8, 7},     {10, 9},    {11, 10},
    {12, 11},   {14, 13},   {15, 14},   {16, 15},   {17, 16},   {18, 17},   {19, 32},   {20, 19},   {21, 20},
    {22, 21},   {23, 22},   {24, 23},   {25, 91},   {26, 25},   {27, 26},   {28, 63},   {29, 29},   {30, 29},
    {31, 30},   {33, 32},   {34, 33},   {35, 34},   {36, 35},   {37, 91},   {38, 37},   {39, 38},   {40, 39},
    {41, 40},   {42, 41},   {43, 42},   {44, 43},   {45, 44},   {46, 45},   {47, 8},    {48, 97},   {49, 4},
    {50, 91},   {51, 91},   {52, 91},   {53, 91},   {55, 91},   {56, 93},   {57, 38},   {58, 38},   {59, 98},
    {60, 108},  {61, 109},  {62, 110},  {63, 111},  {64, 1},    {65, 7},    {67, 7},    {68, 6},    {69, 1},
    {70, 27},   {71, 29},   {72, 32},   {73, 17},   {74, 76},   {75, 75},   {76, 47},   {77, 48},   {78, 49},
    {79, 50},   {80, 94},   {81, 1},    {82, 32},   {83, 17},   {84, 20},   {85, 19},   {86, 27},   {87, 29},
    {88, 85},   {90, 1},    {91, 51},   {92, 52},   {93, 53},   {94, 29},   {95, 27},   {96, 27},   {98, 54},
    {99, 1},    {100, 55},  {101, 56},  {102, 57},  {103, 58},  {105, 59},  {106, 60},  {107, 61},  {108, 55},
    {109, 62},  {110, 63},  {111, 64},  {112, 65},  {113, 66},  {114, 67},  {115, 68},  {116, 69},  {117, 69},
    {118, 70},  {119, 7},   {120, 71},  {121, 72},  {122, 79},  {123, 11},  {124, 0},   {125, 73},  {127, 1},
    {128, 11},  {129, 0},   {130, 12},  {131, 76},  {132, 11},  {133, 7},   {134, 77},  {135, 78},  {136, 95},
    {137, 79},  {138, 86},  {139, 90},  {140, 89},  {141, 91},  {142, 91},  {143, 91},  {144, 91},  {145, 91},
    {146, 91},  {147, 96},  {148, 99},  {149, 100}, {150, 101}, {151, 102}, {152, 103}, {153, 104}, {154, 105},
    {155, 106}, {156, 107}, {157, 112}, {158, 113}, {166, 121}, {167, 1},
}};

struct FlagRow {
    unsigned mask, combined, alone;
};
constexpr std::array<FlagRow, 6> kSecondFlags{
    {{0x0001, 2, 9}, {0x0002, 1, 8}, {0x4000, 4, 11}, {0x0004, 5, 12}, {0x0800, 6, 13}, {0x2000, 7, 14}}};
constexpr std::array<FlagRow, 8> kFirstFlags{{{0x0002, 1, 8},
                                              {0x0004, 2, 9},
                                              {0x0008, 3, 10},
                                              {0x0040, 4, 11},
                                              {0x0080, 5, 12},
                                              {0x0100, 6, 13},
                                              {0x0200, 7, 14},
                                              {0x0800, 15, 16}}};

} // namespace

std::string refusalText(const std::function<std::string(unsigned, unsigned)>& words, int code, int firstFlags,
                        int secondFlags) {
    const auto it = std::lower_bound(kCodes.begin(), kCodes.end(), code,
                                     [](const std::pair<int, unsigned>& row, int c) { return row.first < c; });
    if (it == kCodes.end() || it->first != code) return words(kReasons, 1);
    if (it->second == 0) return {};
    if (it->second != kComposite) return words(kReasons, it->second);
    std::vector<std::pair<unsigned, FlagRow>> reasons;
    const unsigned first = static_cast<unsigned>(firstFlags) & 0xFFFF;
    const unsigned second = static_cast<unsigned>(secondFlags) & 0xFFFF;
    if (first & 0x0001)
        for (const FlagRow& r : kSecondFlags)
            if (second & r.mask) reasons.emplace_back(173, r);
    for (const FlagRow& r : kFirstFlags)
        if (first & r.mask) reasons.emplace_back(174, r);
    if (reasons.empty()) return {};
    if (reasons.size() == 1) return words(reasons[0].first, reasons[0].second.alone);
    std::string out = words(kReasons, kComposite);
    for (const auto& [table, row] : reasons) out += words(kReasons, 92) + words(table, row.combined);
    return out;
}

} // namespace app

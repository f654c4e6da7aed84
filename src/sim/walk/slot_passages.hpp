#pragma once
// Passages through objects: doors and stairs mark the spots a Sim passes between by slot names
// that pair by suffix ("_n" with "_s", "_bottom" with "_top", ...).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

struct PassageEnd {
    float x = 0;
    float y = 0;
    std::int32_t level = 0; // as the object stores it
    std::int16_t object = 0;
    std::int32_t slot = 0;
    std::int16_t facing = 0;
    std::uint8_t hasFacing = 0;
};

struct SlotPassage {
    PassageEnd first;
    PassageEnd second;
    std::uint8_t bothIndexed = 0;
    std::uint8_t fromSecond = 0;
    std::uint8_t fromFirst = 0;
    std::int16_t group = 0;
};

// The name with its suffix swapped for the partner suffix; empty without one.
std::string partnerName(std::string_view name);
void buildSlotPassages(const World& world, CodeSource& code, std::int16_t group, std::vector<const SimObject*> objects,
                       std::vector<SlotPassage>& out);
std::vector<SlotPassage> slotPassagesOf(const World& world, CodeSource& code, const SimObject& object);
std::map<std::int16_t, std::vector<const SimObject*>> passageGroups(const World& world, CodeSource& code);
std::vector<SlotPassage> allSlotPassages(const World& world, CodeSource& code);

} // namespace ts2::sim

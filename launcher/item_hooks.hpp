#pragma once
// What the frame tests learn of each item drawn: its label and rectangle.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct ItemRecorder {
    struct Item {
        unsigned id = 0;
        std::string label;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::map<unsigned, Item> byId;
    std::vector<unsigned> order;

    void added(unsigned id, float x0, float y0, float x1, float y1);
    void labelled(unsigned id, std::string label);
    void clear();
    const Item* find(std::string_view label) const;
};

// Hangs the recorder on the current Dear ImGui context (null takes it off).
void attachRecorder(ItemRecorder* recorder);

} // namespace launcher

#pragma once
// The build-mode catalog: a bar of twelve categories, each with an optional panel of
// sub-category buttons, over a catalog grid. Every sub-category button stands for one row of a
// fixed table of catalog lists: objects filtered by their build type bits, wall or floor
// coverings of one material, or one of seven prepared lists, and the catalog view that drives
// the grid.

#include "app/lot/catalog_grid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class BuildCatalogPanel {
public:
    struct Object {
        int id = 0;
        std::uint16_t typeBits = 0;
        std::uint16_t subTypeBits = 0;
    };
    struct Covering {
        int id = 0;
        bool isWall = false;
        std::string material{};
    };
    // One row of the list table: its sub-category button (0 none), category, filters, kind and
    // material ("" for any).
    struct ListRow {
        std::uint32_t button;
        int category;
        std::vector<std::uint32_t> filters;
        int kind;
        const char* material;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int categoryBar = -1;
    int categoryButtons = -1;
    std::vector<int> subPanels;
    int category = -1;
    std::vector<unsigned> chosenSub;
    std::vector<Object> objects;
    std::vector<Covering> coverings;
    std::array<std::vector<int>, 7> lists; // lists 3 to 9
    int tool = 0;
    std::optional<int> pendingTerrainMode;
    CatalogGrid grid;

    static const std::vector<ListRow>& table();
    // Whether a filter value matches an object's build type and sub-type bits.
    static bool matches(std::uint32_t filter, const Object& object);

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    void refresh();
    void reset();
    void setObjects(std::vector<Object> objects);
    void setCoverings(std::vector<Covering> coverings);
    void setWallToolList(std::vector<int> ids);
    void setFenceListA(std::vector<int> ids);
    void setFenceListB(std::vector<int> ids);
    void setListSix(std::vector<int> ids);
    void setListSeven(std::vector<int> ids);
    void setPlatformList(std::vector<int> ids);
    void setElevationList(std::vector<int> ids);
    void pickCovering(int id, int surface);
    bool pickEntry(int id);
    void pickFenceBEntry(int id);
    bool fenceListBShown() const;
    bool listSevenShown() const;
    void setListButtonChecked(bool checked);
    void setTerrainMode(int n);

    // The chosen row of the chosen category; null without one.
    const ListRow* chosenRow() const;

private:
    std::vector<int>& list(int kind) { return lists[static_cast<std::size_t>(kind - 3)]; }
    void setList(int kind, std::vector<int> ids);
    void choose(int category, std::uint32_t button);
};

} // namespace app

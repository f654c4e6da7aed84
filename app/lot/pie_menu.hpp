#pragma once
// The pie menu of the interactions the selected Sim may do with an object or at a spot of the
// ground: labels on a circle around the click point, names with "/" opening sub-menus, long
// levels split into pages with a paging label. It draws only through windows of the screen and
// hands the chosen entry back; it never acts on the simulation itself.

#include "formats/ui_script.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "ui/widgets.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::ui {
class Screen;
}
namespace ts2::content {
class UiData;
}

namespace app {

class PieMenu {
public:
    struct Node {
        std::string name;
        std::uint64_t entry = 0; // leaves only
        bool leaf = false;
        bool greyed = false;
        std::vector<Node> children; // sub-menus only
        std::uint8_t extraIcon = 0;
        std::uint16_t iconMask = 0;
    };
    struct Page {
        const std::vector<Node>* nodes = nullptr;
        std::uint64_t first = 0;
        int x = 0, y = 0;
        const Node* parent = nullptr;
    };
    struct LabelWindows {
        int pointer = -1, highlighted = -1, text = -1;
        bool greyed = false;
    };

    static constexpr std::uint32_t kPictures = 0x499DB772;
    static constexpr std::uint32_t kFirstLevel = 0x98000000, kSubLevel = 0x96000000, kGreyed = 0x76000000;
    static constexpr std::uint32_t kExtraIcon = 0x99100200;
    static constexpr const char* kFont = "0x2966548b";

    PieMenu(ts2::ui::Screen& screen, ts2::content::UiData& ui);
    ~PieMenu();
    PieMenu(const PieMenu&) = delete;
    PieMenu& operator=(const PieMenu&) = delete;

    void open(std::vector<ts2::sim::PieMenuEntry> entries, int x, int y, int screenWidth, int screenHeight);
    // The same, remembering the object the menu was opened for.
    void open(std::vector<ts2::sim::PieMenuEntry> entries, std::int16_t object, int x, int y, int screenWidth,
              int screenHeight) {
        object_ = object;
        open(std::move(entries), x, y, screenWidth, screenHeight);
    }
    // Kind 0 a move, 1 the left button pressed, 2 released, 3 cancel: the entry a release chose.
    std::optional<ts2::sim::PieMenuEntry> mouse(int x, int y, int kind);
    void nextPage();
    void close();
    bool isOpen() const { return window >= 0; }
    const std::vector<ts2::sim::PieMenuEntry>& entries() const { return entries_; }
    std::int16_t object() const { return object_; }

    // The menu tree of entries in their order: names cut at "/" (at most eight pieces), sub-menus
    // found by exact name or made at their first appearance.
    static std::vector<Node> buildTree(const std::vector<ts2::sim::PieMenuEntry>& entries);
    // The icon number and picture instance of a "kIcon" caption; none for any other caption.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> iconCaption(const std::string& caption);

    ts2::ui::Screen& screen;
    std::string moreText;
    std::array<std::uint32_t, 16> icons{};
    std::vector<Node> tree;
    std::vector<Page> pages;
    int screenWidth = 0, screenHeight = 0;
    int window = -1;
    ts2::ui::PieLayout layout;
    std::vector<LabelWindows> labels;
    ts2::ui::PiePage range;
    ts2::ui::PieItemBox centreItem;
    bool centreShown = false;
    LabelWindows centreLabel;
    std::optional<std::size_t> hover;
    bool centreHovered = false;
    bool pressed = false;
    int lineHeight = 1;

private:
    void showPage();
    std::vector<std::uint32_t> iconsOf(const Node& node) const;
    int iconWidth(const std::vector<std::uint32_t>& pictures);
    std::optional<std::pair<int, int>> iconSize(std::uint32_t instance);
    LabelWindows addLabel(const ts2::ui::PieItemBox& item, std::uint32_t base, bool greyed, const std::string& text,
                          const std::vector<std::uint32_t>& pictures);
    void setHover(std::optional<std::size_t> hit, bool centre);
    std::optional<ts2::sim::PieMenuEntry> choose(std::size_t index);
    void colorText(const LabelWindows& label, int which);

    std::vector<ts2::sim::PieMenuEntry> entries_;
    std::int16_t object_ = 0;
    std::map<std::uint32_t, std::optional<std::pair<int, int>>> iconSizes_;
};

// The element of one picture piece or icon of a label, and of a label's text.
ts2::uiscript::Element pieFrameElement(int left, int top, int width, int height, std::uint32_t instance, bool shown);
ts2::uiscript::Element pieTextElement(int x, int y, int textWidth, int lineHeight, const std::string& text);

} // namespace app

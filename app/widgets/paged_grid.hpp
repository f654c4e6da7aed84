#pragma once
// A row of thumbnail buttons that pages through a longer list of choices, and the modal panel of
// one or two such rows with a caption, a text and two closing buttons.

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

struct PagedItems {
    std::vector<const ts2::tga::Pixels*> thumbnails; // owned by the caller; null: no picture
    std::vector<std::uint64_t> values;
    std::size_t chosen = 0;
};

struct PagedRow {
    ts2::ui::Screen* screen = nullptr;
    int window = -1;
    std::vector<int> buttons;
    std::optional<PagedItems> items;
    int page = 0;

    void attach(ts2::ui::Screen& screen, int window, unsigned buttonCount);
    void setItems(const PagedItems* items);
    void updateItems(const PagedItems& items);
    std::optional<std::size_t> click(int window, bool& handled);
    void refill();
};

struct PagedGrid {
    int window = -1;
    int savedModal = -1;
    PagedRow rows[2];
    std::size_t rowCount = 0;
    bool changed = false;

    bool build(ts2::ui::Screen& screen, int x, int y, const std::string& caption, const std::string& text,
               const std::vector<PagedItems>& sets);
    bool click(ts2::ui::Screen& screen, int window, bool& accepted);
    void clear(ts2::ui::Screen& screen);
    void updateItems(const std::vector<PagedItems>& sets);
    std::vector<std::size_t> choices() const;
};

} // namespace app

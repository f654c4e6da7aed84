#pragma once
// The installed game's own mouse cursors: a fixed set loaded from its cursor files (static or
// animated), the busy hourglass, animation once a frame and the drag arrow turned to any angle.

#include "formats/cursor.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace ts2::content {
class UiData;
struct InstallProduct;
} // namespace ts2::content

namespace app {

struct CursorRow {
    int id;
    const char* name;
};
// The cursors loaded at start, in loading order; 15 is the busy cursor, 1 the first one shown.
extern const CursorRow kCursorSet[17];

class Cursors {
public:
    struct Loaded {
        std::vector<SDL_Cursor*> frames;
        std::vector<ts2::cursor::CursorStep> steps;
        Loaded() = default;
        Loaded(Loaded&& other) noexcept;
        Loaded& operator=(Loaded&& other) noexcept;
        Loaded(const Loaded&) = delete;
        Loaded& operator=(const Loaded&) = delete;
        ~Loaded();
    };

    Cursors(const std::filesystem::path& install, ts2::content::UiData& ui);
    ~Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    void set(int id);
    void setBusy(bool busy);
    void animate(double seconds);
    void setDragArrow(float angle);

    // State, for the game and tests.
    std::map<int, Loaded> cursors;
    int currentId = 0;
    int wantedId = 1;
    bool busy = false;
    ts2::cursor::CursorAnimation clock;
    SDL_Cursor* shown = nullptr;
    std::vector<std::uint8_t> dragArrowMask;
    SDL_Cursor* dragCursor = nullptr;
    float dragAngle = 0;

private:
    void show(int id);
    std::optional<Loaded> loadCursor(const std::vector<ts2::content::InstallProduct>& products,
                                     const std::string& name);
    static std::optional<std::vector<std::byte>>
    readCursorFile(const std::vector<ts2::content::InstallProduct>& products, const std::string& fileName);
    static std::optional<std::vector<SDL_Cursor*>> makeFrames(const std::vector<ts2::cursor::CursorImage>& pictures);
};

} // namespace app

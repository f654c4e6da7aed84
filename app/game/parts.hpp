#pragma once
// Small records and rules of the game object that stand on their own: the storey view, the
// message box with its layout, the neighborhood list's entries and the paths and sprites the game
// works out.

#include "app/camera/orbit.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "content/user_props.hpp"
#include "formats/ui_script.hpp"
#include "render/renderer.hpp"
#include "ui/screen.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
class UiData;
}
namespace ts2::scene {
struct Scene;
struct Transform;
} // namespace ts2::scene

namespace app {

// What the player sees of a shown lot's storeys. The walls are kept as the scene's wall code with
// the roofs flag; the player's four settings (0 walls down, 1 cutaway, 2 walls up, 3 walls up with
// roofs) are read from and written to them.
struct StoreyView {
    int wallsCode = 0;                  // 0 walls up, 1 cutaway, 2 walls down
    int storey = 0;                     // the level shown
    std::array<float, 2> heading{0, 1}; // the camera's heading on the ground, set every lot frame
    bool roofs = true;
    bool ceilings = false;
    bool grid = false;       // buy or build mode: the storey grid shows
    float ceilingCut = 1e9f; // the eye's height on the lot: ceilings one storey up show above it
    int lowest = 0;
    int highest = 0;

    // The player's walls setting these fields stand for.
    int walls() const;
    // Clamps to 0 .. 3, logs "view: " and the setting's name when it changed, and stores it.
    void setWalls(int setting);
    // The storey moved by `steps` within lowest .. highest; unless the orbit has a goal, its target
    // rises 3 a storey; a change is logged counted from 1 at the lowest.
    void step(int steps, Orbit& orbit);
    // One storey up or down; a change stops the camera following.
    void changeStorey(int steps, Orbit& orbit);
};

// The first view of a built lot: a new orbit framing the scene, walls up with roofs, no ceilings,
// the highest shown storey.
void setUpLotView(StoreyView& storeys, const ts2::scene::Scene& scene, Orbit& orbit);

// One neighborhood of the save folder, one tile of the main menu's list.
struct NeighborhoodEntry {
    std::filesystem::path path; // the neighborhood's folder
    std::string name;
    std::string description;
    std::filesystem::path picture;
};

struct MessageButton {
    std::uint32_t id = 0;
    std::string caption;
};

// The leave/quit box's buttons.
inline constexpr std::uint32_t kBoxGoOn = 0x5301814C;
inline constexpr std::uint32_t kBoxWithoutSaving = 0x53018149;
inline constexpr std::uint32_t kBoxCancel = 0x53018147;

// A message window of the game's own.
struct MessageBox {
    int window = -1;
    int textWindow = -1;
    int savedFocus = -1;
    std::vector<std::uint32_t> buttonIds;
    bool offersSaving = false;
    bool toNeighborhood = false;

    void open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, const std::string& caption, std::string message,
              const std::vector<MessageButton>& buttons, const std::optional<ts2::tga::Pixels>& picture);
    void openLeaveBox(ts2::ui::Screen& screen, ts2::content::UiData& ui, int uiWidth, int uiHeight, bool unsaved,
                      bool toNeighborhood);
    void close(ts2::ui::Screen& screen);
    bool isOpen() const { return window >= 0; }
    // The id of the box's button that the window is; none for any other window.
    std::optional<std::uint32_t> buttonOf(const ts2::ui::Screen& screen, int clicked) const;
};

// The size and places a message box is laid out with.
struct BoxLayout {
    int width = 0;         // W
    int contentHeight = 0; // K; the window is K + 48 high
    int textLeft = 0, textTop = 0;
    int textWidth = 0, lines = 0;
    std::vector<int> buttonWidths;
    int buttonsWidth = 0; // T
};

// Button widths evened out: each at least 82, and those within 20 of a larger one take its width.
std::vector<int> evenButtonWidths(std::vector<int> widths);

// The property list of one button of a message box.
ts2::uiscript::Element buttonProperties(std::uint32_t id, int x, int y, int width, int height);

// "<folder name>_Lot<lot>.package" in the neighborhood folder's "Lots".
std::filesystem::path lotPackagePath(const std::filesystem::path& neighborhoodFolder, unsigned lot);
// The last named part of a folder (a trailing separator is passed over), in UTF-8.
std::string folderName(const std::filesystem::path& folder);

// The screen's sprites for the renderer at the UI scale: above a scale of 1 an edge marked as a
// seam is rounded to the nearest pixel and any other edge moves outwards to a whole pixel, the
// texture coordinates following. `out` is refilled; it keeps its storage.
void scaleSprites(const std::vector<ts2::ui::Sprite>& in, float scale, std::vector<ts2::render::Sprite>& out);

// Joins `from` into `into`: images, materials, meshes, instances, actors, placed objects, wall
// records and lighting are appended with their indexes shifted and their places carried by
// `where`; what `into` lacks of the lot's functions, lot size, light maps, sun and parts is taken
// from `from`. `reuse`, when given, names for source image i the image of `into` it is (negative
// for none). The terrain, the light-map images and the bounce grid of `from` are dropped.
void appendScene(ts2::scene::Scene& into, ts2::scene::Scene from, const ts2::scene::Transform& where,
                 const std::vector<int>* reuse);

} // namespace app

// The wall tool's piece as the lot interface chooses it: the shown fence list's chosen entry (its
// first until another is picked) with tool kind 0, else the wall-tool catalog's chosen entry whose
// place among its wall's entries selects the room modes.

#include "app/lot/lot_ui.hpp"
#include "app/lot/wall_tool.hpp"

#include <gtest/gtest.h>

namespace {

using Piece = app::LotUi::ChosenWallPiece;

// One interface object is filled once and then carried through a table of cases; each case sets
// the mode, the shown list and the three choices, then checks both the piece returned and the wall
// mode derived from that piece's tool kind.
TEST(LotUiWallPiece, TheShownFenceListElseTheWallToolCatalogGivesThePieceAndItsMode) {
    app::LotUi ui;
    // This has to run before the lists are filled, as it covers the empty state.
    EXPECT_FALSE(ui.chosenWallPiece()) << "nothing listed";
    ui.fenceListA = {{0x100, "Low wall", "", 30, true}, {0x101, "Short wall", "", 35, true}};
    ui.fenceListB = {{0x200, "Picket", "", 12, true}, {0x201, "Rail", "", 20, true}, {0x300, "Arch", "", 90, true}};
    // The four entries share id 1 and price 70, so only the second number tells their pieces
    // apart: choice 2 must give {1, 2, 70}.
    ui.wallTools = {{1, 0, 70, "Wall", "", {}},
                    {1, 1, 70, "Room", "", {}},
                    {1, 2, 70, "Diagonal room", "", {}},
                    {1, 3, 70, "Room stamp", "", {}}};
    struct Case {
        const char* name;
        int mode, list;
        std::uint32_t fenceA, fenceB;
        std::size_t wallTool;
        std::optional<Piece> piece;
        int wallMode;
    };
    for (const Case& c : {
             // A fence choice of 0 means none picked, so list 4 yields its first entry, 0x100 at
             // 30. An unlisted choice such as 0x999 yields no piece instead of falling back to the
             // first.
             Case{"the first half wall until one is picked", 2, 4, 0, 0, 0, Piece{0x100, 0, 30}, 0},
             Case{"a picked half wall", 2, 4, 0x101, 0, 3, Piece{0x101, 0, 35}, 0},
             Case{"a picked fence", 2, 5, 0, 0x201, 1, Piece{0x201, 0, 20}, 0},
             Case{"an arch of the fence list", 2, 5, 0, 0x300, 1, Piece{0x300, 0, 90}, 0},
             Case{"a fence no longer listed", 2, 5, 0, 0x999, 1, std::nullopt, 0},
             Case{"the wall-tool catalog's wall", 2, 3, 0x101, 0x201, 0, Piece{1, 0, 70}, 0},
             Case{"its room entry", 2, 3, 0, 0, 1, Piece{1, 1, 70}, app::WallTool::Room},
             Case{"its diagonal room entry", 2, 0, 0, 0, 2, Piece{1, 2, 70}, app::WallTool::DiagonalRoom},
             Case{"its stamp entry", 2, 3, 0, 0, 3, Piece{1, 3, 70}, app::WallTool::RoomStamp},
             Case{"fence lists count in build mode only", 1, 5, 0, 0x201, 1, Piece{1, 1, 70}, app::WallTool::Room},
             Case{"a wall-tool entry past the list", 2, 3, 0, 0, 9, std::nullopt, 0},
         }) {
        // Every case assigns all five fields, so nothing leaks from the case before.
        ui.mode = c.mode;
        ui.buildCatalogPanel.tool = c.list;
        ui.chosenFenceA = c.fenceA;
        ui.chosenFenceB = c.fenceB;
        ui.chosenWallTool = c.wallTool;
        const auto piece = ui.chosenWallPiece();
        EXPECT_EQ(piece, c.piece) << c.name;
        // No piece and tool kind 0 both give mode 0, so only the piece check above separates them.
        EXPECT_EQ(app::WallTool::modeOfPiece(piece ? std::optional(piece->toolKind) : std::nullopt), c.wallMode)
            << c.name;
    }
}

} // namespace

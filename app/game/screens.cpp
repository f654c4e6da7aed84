// The game's own windows: the main menu with its pages of neighborhood tiles, the opening of a
// neighborhood, and the leave and quit box.

#include "app/game/corner_pictures.hpp"
#include "app/game/frame_picture.hpp"
#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/lot/tv_stations.hpp"
#include "app/widgets/window_clicks.hpp"

#include "app/game/neighborhood_view.hpp"
#include "app/viewer.hpp"
#include "audio/system.hpp"
#include "content/cameras.hpp"
#include "content/neighborhood.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "formats/reia.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

namespace {

// Runs the main menu and the change from one neighborhood to another. setUpTiles lists the
// neighborhoods and starts a movie job for each, fillTilePage collects the results for the visible
// page, and advanceTileVideos keeps its pictures moving. Clicks pass from windowClicked to
// mainMenuClicked, which turns pages or picks a neighborhood. openNeighborhoodChosen then starts a
// background build, whose result showNeighborhood puts on screen. If a lot with changes is open,
// the pick waits in pendingNeighborhood until leaveAnswer hears the player's decision.
// loadMainMenu has to come first, because the other menu methods look up their windows inside
// mainMenuWindow.
constexpr std::uint32_t kScriptGroup = 0xA99D8A11;

// A file that can't be opened and a file without content both give an empty vector;
// readPictureFile treats either as no picture.
std::vector<std::byte> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::transform(chars.begin(), chars.end(), bytes.begin(),
                   [](char c) { return std::byte(static_cast<unsigned char>(c)); });
    return bytes;
}

} // namespace

// A missing menu script is fatal and throws. The menu's position is worked out before
// fitMainMenuBackdrop, which subtracts it, and listWindow is looked up before startListAnimation,
// which reads it.
void Game::loadMainMenu() {
    screen.screenWidth = uiWidth;
    screen.screenHeight = uiHeight;
    mainMenuWindow = screen.loadScript(kScriptGroup, 0x49001017, 0, 0, -1);
    if (mainMenuWindow < 0) throw std::runtime_error("the main menu's UI script is missing");
    mainMenuX = (uiWidth - screen.width(mainMenuWindow)) / 2;
    mainMenuY = (uiHeight - screen.height(mainMenuWindow)) / 2;
    screen.setPosition(mainMenuWindow, mainMenuX, mainMenuY);
    screen.setVisible(screen.findChild(mainMenuWindow, 0x0DA36C7D), true);
    fitMainMenuBackdrop();
    listWindow = screen.findChild(mainMenuWindow, 0xABC);
    startListAnimation();
}

// Scales the picture, without its outer 11 pixels on each side, until it covers the whole UI. For
// an 822 x 622 picture and a 1200 x 720 UI the inner part is 800 x 600, the ratios are 1.2 and
// 1.5, and the larger gives 1200 x 900. The extra height hangs over equally: y is (720 - 900) / 2
// = -90 on the screen.
void Game::fitMainMenuBackdrop() {
    const int backdrop = screen.findChild(mainMenuWindow, 0x0DA36C7D);
    if (backdrop < 0) return;
    const auto [w, h] = screen.pictureSize(backdrop);
    // Cutting 22 pixels from a smaller picture would leave nothing to show and a zero or negative
    // divisor below.
    if (w < 23 || h < 23) return;
    // Taking the larger ratio fills both directions; the smaller one would leave bare strips along
    // two edges.
    const double s = std::max(static_cast<double>(uiHeight) / (h - 22), static_cast<double>(uiWidth) / (w - 22));
    const int width = static_cast<int>(std::ceil(s * (w - 22)));
    const int height = static_cast<int>(std::ceil(s * (h - 22)));
    screen.setSize(backdrop, width, height);
    screen.setSourceRect(backdrop, 11, 11, w - 11, h - 11);
    // The backdrop is a child of the menu, so the menu's own offset is taken off to line it up
    // with the screen.
    screen.setPosition(backdrop, (uiWidth - width) / 2 - mainMenuX, (uiHeight - height) / 2 - mainMenuY);
}

// Builds the animation from the captions under the holder window and starts its clock. It is
// called again each time showMainMenu opens the menu, since animateMainMenu discards the animation
// once the list is hidden. Fewer than two frames means there is nothing to animate.
void Game::startListAnimation() {
    listAnimation.reset();
    if (listWindow < 0) return;
    const int holder = screen.findChild(listWindow, 0x8D9DF6D4);
    ts2::ui::FrameAnimation animation(screen.childCaptions(holder), screen.pictureSize(listWindow).first,
                                      screen.width(listWindow), 30);
    if (animation.frameCount < 2 || !animation.restart(0)) return;
    listAnimation = animation;
    listAnimationStart = ts2::platform::ticksNs();
    animateMainMenu();
}

// Walks from the list window up through its parents. One hidden window on that path ends the
// animation for good rather than pausing it, until startListAnimation makes a new one.
void Game::animateMainMenu() {
    if (!listAnimation) return;
    for (int w = listWindow; w >= 0; w = screen.parent(w))
        if (!screen.isVisible(w)) {
            listAnimation.reset();
            return;
        }
    const std::uint64_t ms = (ts2::platform::ticksNs() - listAnimationStart) / 1'000'000;
    const auto frame = listAnimation->frameAt(static_cast<unsigned>(ms));
    const int c = screen.width(listWindow);
    // The frames lie side by side in one picture, each as wide as the window. With a window 40
    // wide, frame 3 shows the columns from 120 to 160. The height never goes past the picture's
    // own.
    screen.setSourceRect(listWindow, frame.frame * c, 0, (frame.frame + 1) * c,
                         std::min(screen.pictureSize(listWindow).second, screen.height(listWindow)));
}

// Reads captions of the form name=hex;hex and picks one listed image for that corner.
// "kUpperLeft=1A;2B" gives the instances 0x1A and 0x2B, one of which goes to the upper left
// window. Captions with another name, without "=" or without a usable number change nothing.
void Game::placeCornerPictures() {
    std::mt19937 random(cornerPictureSeed(*options, ts2::platform::ticksNs()));
    for (const std::string& caption : screen.childCaptions(screen.findChild(mainMenuWindow, 0x4DC1DCE2))) {
        const std::size_t eq = caption.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = caption.substr(0, eq);
        const int child = name == "kUpperLeft"    ? screen.findChild(mainMenuWindow, 0xE1)
                          : name == "kLowerRight" ? screen.findChild(mainMenuWindow, 0xE3)
                                                  : -1;
        std::vector<std::uint32_t> instances;
        std::size_t at = eq + 1;
        while (at <= caption.size()) {
            // After the last ";" find returns npos, which min turns into the caption's length. The
            // next start is then one past that length and ends the loop.
            const std::size_t end = std::min(caption.find(';', at), caption.size());
            const std::string piece = caption.substr(at, end - at);
            if (!piece.empty()) {
                // std::stoul throws on text that isn't a number or is too large; that piece is
                // dropped and the rest of the list still counts.
                try {
                    instances.push_back(static_cast<std::uint32_t>(std::stoul(piece, nullptr, 16)));
                } catch (const std::exception&) {}
            }
            at = end + 1;
        }
        if (child < 0 || instances.empty()) continue;
        const std::uint32_t instance = instances[random() % instances.size()];
        if (auto picture = uiData.image(0x499DB772, instance)) screen.setPicture(child, std::move(*picture));
    }
}

// Brings each moving tile to the frame due by the time passed since fillTilePage set menuVideo.
// Because the frame follows from the clock and not from a count of calls, a slow screen update
// doesn't slow the movie.
void Game::advanceTileVideos() {
    const double elapsed = static_cast<double>(ts2::platform::ticksNs() - menuVideo) / 1e9;
    for (auto& tile : tileVideos) {
        if (tile.video.frames.empty()) continue;
        // Rate over scale is frames per second, and the remainder makes the movie loop. With rate
        // 30, scale 2 and 1.5 seconds passed, 22.5 is cut to 22, and a movie of 20 frames shows
        // frame 2.
        const std::uint64_t due = static_cast<std::uint64_t>(static_cast<double>(tile.video.rate) * elapsed /
                                                             static_cast<double>(tile.video.scale)) %
                                  tile.video.frames.size();
        if (due == tile.shown) continue;
        bool broken = false;
        // A due frame before the shown one means the movie has looped, so decoding starts afresh
        // with frame 0 and an empty picture.
        if (due < tile.shown) {
            tile.picture = {};
            tile.shown = 0;
            broken = !tile.video.decodeFrame(0, tile.picture);
        }
        // Frames between the shown and the due one are decoded in turn into the same picture; none
        // is skipped, even when several are overdue.
        while (!broken && tile.shown < due) {
            ++tile.shown;
            broken = !tile.video.decodeFrame(tile.shown, tile.picture);
        }
        // Emptying the frame list makes later calls pass over this tile, and its window keeps the
        // last picture it was given.
        if (broken) {
            log::write(log::Level::warning,
                       fmt::format("menu video: frame {} is broken; the video stops there", tile.shown));
            tile.video.frames.clear();
            continue;
        }
        screen.setPicture(tile.window, tile.picture);
    }
}

// A missing, empty or undecodable file gives no picture instead of an exception, so one bad file
// can't stop the menu.
std::optional<ts2::tga::Pixels> readPictureFile(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    const auto bytes = readWholeFile(path);
    if (bytes.empty()) return std::nullopt;
    try {
        return ts2::tga::decodeImage(bytes, 16384);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Prepares the list, the tile windows and the movie jobs. movieJobs and movieFrames are matched to
// neighborhoodEntries by index, so reordering one without the others would put movies on the wrong
// tiles.
void Game::setUpTiles() {
    neighborhoodEntries.clear();
    if (options->saveFolder && options->saveFolder->held) {
        // If listing fails, the error is logged and the menu still comes up, with an empty list.
        try {
            for (auto& e : ts2::content::listNeighborhoods(options->saveFolder->folder / "Neighborhoods"))
                neighborhoodEntries.push_back({e.folder, e.name, e.description, e.picture});
        } catch (const std::exception& e) {
            log::write(log::Level::error, std::string("the neighborhoods can't be listed: ") + e.what());
        }
    }
    log::write(log::Level::info, fmt::format("{} neighborhoods", neighborhoodEntries.size()));
    const int row = screen.findChild(mainMenuWindow, 0x1006);
    if (row >= 0) {
        // A page has at most three tiles, and a tile script that fails to load leaves it with
        // fewer. The same three is built into the page arithmetic in fillTilePage, mainMenuClicked
        // and tilePageCount.
        for (int j = 0; j < 3; ++j) {
            const int tile = screen.loadScript(kScriptGroup, 0x49001018, 0, 0, row);
            if (tile < 0) break;
            tileWindows.push_back(tile);
            tileEditors.emplace_back();
            if (const int field = screen.findChild(tile, 0xA5); field >= 0)
                TextEdit::attach(tileEditors.back(), screen, field, 30, true);
        }
        if (!tileWindows.empty()) {
            const int w = screen.width(tileWindows[0]), h = screen.height(tileWindows[0]);
            const int rowWidth = screen.width(row), rowHeight = screen.height(row);
            // Centers three tiles with gaps of 4. In a row 620 wide with tiles of 200 the first
            // starts at (620 - 600 - 8) / 2 = 6 and the others at 210 and 414, which leaves 6 on
            // the right as well.
            for (std::size_t j = 0; j < tileWindows.size(); ++j)
                screen.setPosition(tileWindows[j], (rowWidth - 3 * w - 8) / 2 + static_cast<int>(j) * (w + 4),
                                   (rowHeight - h) / 2);
        }
    }
    for (const auto& entry : neighborhoodEntries) {
        // The movie's name may come in any letter case from a copied save folder.
        const std::string name = folderName(entry.path) + "_Neighborhood.reia";
        fs::path movie = ts2::platform::childNamed(entry.path, ts2::paths::nameKeyOf(name));
        if (movie.empty()) movie = entry.path / name;
        // Reading runs on other threads so the menu needn't wait for every movie. The path is
        // captured by value because the loop's variable is gone before the job may finish.
        movieJobs.push_back(std::async(std::launch::async, [movie] { return readFirstMovieFrame(movie); }));
    }
    movieFrames.resize(neighborhoodEntries.size());
    // Rounds up to whole pages: 7 neighborhoods give 9 / 3 = 3. An empty list still counts as one
    // page, so page 0 exists.
    tilePageCount = std::max<int>(1, static_cast<int>((neighborhoodEntries.size() + 2) / 3));
}

// Fills the tiles for the current tilePage and restarts the movie clock. Tile j shows entry
// tilePage * 3 + j, so the second tile of page 2 (both counted from 0, j = 1) is entry 7; tiles
// past the end of the list are hidden.
std::uint64_t Game::fillTilePage() {
    tileVideos.clear();
    for (std::size_t j = 0; j < tileWindows.size(); ++j) {
        const int tile = tileWindows[j];
        const std::size_t i = static_cast<std::size_t>(tilePage) * 3 + j;
        const bool shown = i < neighborhoodEntries.size();
        screen.setVisible(tile, shown);
        if (!shown) continue;
        tileEditors[j].setText(screen, neighborhoodEntries[i].name);
        screen.setTipText(screen.findChild(tile, 0xA2), uiData.text(0x7F3A262A, 0x86u << 16 | 0x3F, 1));
        const int pictureWindow = screen.findChild(tile, 0xA1);
        // get waits for the job if it is still running and can be called only once per future. The
        // result is therefore kept in movieFrames, and coming back to a page uses it without
        // another wait.
        if (movieJobs[i].valid()) movieFrames[i] = movieJobs[i].get();
        std::optional<ts2::tga::Pixels> picture = movieFrames[i].picture;
        if (picture && movieFrames[i].moving && pictureWindow >= 0) {
            const fs::path& folder = neighborhoodEntries[i].path;
            // The bytes are stored in the tile's entry beside the video parsed from them, so they
            // live as long as it does.
            auto bytes = std::make_shared<const std::vector<std::byte>>(
                readMovieFile(folder / (folderName(folder) + "_Neighborhood.reia")));
            ts2::movie::ReiaVideo video(*bytes);
            // A movie of one frame stays a still picture. The entry starts at frame 0 with the
            // picture the movie job delivered.
            if (video.frames.size() > 1) tileVideos.push_back({bytes, std::move(video), *picture, 0, pictureWindow});
        }
        // The neighborhood's picture file is read only when its movie gave no picture.
        if (!picture) picture = readPictureFile(neighborhoodEntries[i].picture);
        if (picture && pictureWindow >= 0) screen.setPicture(pictureWindow, std::move(*picture));
    }
    // These two windows are the page buttons that mainMenuClicked knows as 4100 and 4101. Each is
    // visible only when there is a page in its direction.
    screen.setVisible(screen.findChild(mainMenuWindow, 0x1004), tilePage > 0);
    screen.setVisible(screen.findChild(mainMenuWindow, 0x1005), tilePage + 1 < tilePageCount);
    tilePageTime = ts2::platform::ticksNs();
    menuVideo = tilePageTime;
    return tilePageTime;
}

// Fills and opens the card for chosenNeighborhood, which the caller must have set. Typing in the
// tiles' name fields ends first, even when an index out of range or a missing card window makes
// the rest do nothing.
void Game::showNeighborhoodPreview() {
    for (auto& editor : tileEditors) editor.endInput(screen);
    if (chosenNeighborhood >= neighborhoodEntries.size() || neighborhoodWindow < 0) return;
    const auto& entry = neighborhoodEntries[chosenNeighborhood];
    screen.setCaption(screen.findChild(neighborhoodWindow, 0x2003), entry.name);
    neighborhoodText.setText(screen, entry.description.empty() ? uiData.text(0x7F3A262A, 0x86u << 16 | 0x34, 1)
                                                               : entry.description);
    if (auto picture = readPictureFile(entry.picture))
        screen.setPicture(screen.findChild(neighborhoodWindow, 0x2001), std::move(*picture));
    // The sub-neighborhood buttons stay off until the neighborhoods' own records are read for them.
    for (const std::uint32_t id : {0x2007u, 0x2008u, 0x2009u, 0x2010u})
        screen.setEnabled(screen.findVisibleChild(neighborhoodWindow, id), false);
    screen.setVisible(neighborhoodWindow, true);
    screen.bringToFront(neighborhoodWindow);
    screen.modal = neighborhoodWindow;
}

// Closes the menu and brings back the panels of the view behind it. The lot is asked first; if
// neither a lot nor a neighborhood is shown, there are no panels to restore.
void Game::closeMainMenu() {
    lastTileClick.pending = false;
    for (auto& editor : tileEditors) editor.endInput(screen);
    screen.setVisible(mainMenuWindow, false);
    screen.modal = -1;
    if (onLot) lotUi.setHidden(false);
    else if (neighborhoodShown) neighborhoodUi.setHidden(false);
    orbit.modalOpen = false;
}

// Opens the menu over a running game, with that view's panels hidden and the camera marked as
// blocked by a modal window. closeMainMenu undoes both, so the two should be changed together.
int Game::showMainMenu() {
    cancelCameraDrags();
    // Over a game the menu shows its choices without its backdrop.
    for (const int child : screen.children(mainMenuWindow)) {
        const std::uint32_t id = screen.id(child);
        if (id == 0x0DA36C7D || id == 0x8DC06B6A) screen.setVisible(child, false);
        else if (id == 0x3000) screen.setVisible(child, true);
    }
    if (onLot) {
        lotUi.setHidden(true);
    } else {
        neighborhoodUi.setHidden(true);
        if (neighborhoodUi.tipLot != 0) neighborhoodUi.showLotTip(0, 0, 0);
    }
    if (cursors) cursors->set(1);
    screen.setVisible(mainMenuWindow, true);
    // The menu has to be visible by now: startListAnimation draws a first frame at once, and that
    // step drops the animation if a parent window is hidden.
    startListAnimation();
    screen.bringToFront(mainMenuWindow);
    // The card is raised after the menu, or the menu would cover it.
    if (neighborhoodWindow >= 0) screen.bringToFront(neighborhoodWindow);
    screen.modal = mainMenuWindow;
    orbit.modalOpen = true;
    return mainMenuWindow;
}

// Answers clicks in the menu and on the neighborhood card. While the card is visible only its own
// buttons count; otherwise the window's id decides, and for a tile the clicked window's parent
// tells which one it is.
void Game::mainMenuClicked(int window, std::uint32_t id) {
    const int parent = screen.parent(window);
    // The neighborhood card answers its own two buttons.
    if (screen.isVisible(neighborhoodWindow)) {
        if (id != 178 && id != 179) return;
        if (chosenNeighborhood < neighborhoodEntries.size()) {
            // Both card buttons keep the typed description in the list entry. An empty field
            // leaves the earlier description as it was.
            const std::string typed = screen.caption(neighborhoodText.window);
            if (!typed.empty()) neighborhoodEntries[chosenNeighborhood].description = typed;
            neighborhoodText.endInput(screen);
        }
        screen.setVisible(neighborhoodWindow, false);
        screen.modal = -1;
        if (id == 179) return;
        if (!onLot) {
            openNeighborhoodChosen();
            return;
        }
        closeMainMenu();
        const std::uint64_t index = chosenNeighborhood;
        // With changes on the lot the pick is put aside and the box asks first; leaveAnswer or a
        // failed save clears it again. Without changes the lot is left right away.
        if (lotHasChanges()) {
            pendingNeighborhood = index;
            showLeaveBox(true, true);
        } else {
            leaveLot();
            if (index < neighborhoodEntries.size() && index != openNeighborhood) openNeighborhoodChosen();
        }
        return;
    }
    const auto tile = std::find(tileWindows.begin(), tileWindows.end(), parent);
    switch (id) {
    case 162: {
        if (tile == tileWindows.end()) return;
        // The place on the page plus three per earlier page gives the list index: the second tile
        // on page 1 is 1 + 3 = 4.
        const std::uint64_t index =
            static_cast<std::uint64_t>(tile - tileWindows.begin()) + static_cast<std::uint64_t>(tilePage) * 3;
        const std::uint64_t now = ts2::platform::ticksNs();
        // A neighborhood opens on the second click on the same tile within 250 ms. A slower click,
        // or one on another tile, is stored as a new first click, and a completed pair is cleared
        // so a third click can't count as another.
        if (lastTileClick.pending && lastTileClick.index == index && now - lastTileClick.time <= 250'000'000ull) {
            lastTileClick.pending = false;
            if (onLot) {
                closeMainMenu();
                if (lotHasChanges()) {
                    pendingNeighborhood = index;
                    showLeaveBox(true, true);
                } else {
                    leaveLot();
                    // If the pick is the neighborhood the lot belongs to, leaving the lot is
                    // enough and nothing is built again.
                    if (index < neighborhoodEntries.size() && index != openNeighborhood) {
                        chosenNeighborhood = index;
                        openNeighborhoodChosen();
                    }
                }
            } else {
                chosenNeighborhood = index;
                openNeighborhoodChosen();
            }
        } else {
            lastTileClick = {index, true, now};
        }
        return;
    }
    case 163:
        // The menu can be closed only if there is a neighborhood or lot behind it to return to.
        if ((neighborhoodShown || onLot) && screen.isVisible(mainMenuWindow)) closeMainMenu();
        return;
    case 164:
        if ((neighborhoodShown || onLot) && screen.isVisible(mainMenuWindow)) {
            closeMainMenu();
            showLeaveBox(false, false);
        }
        return;
    case 165: showLeaveBox(false, false); return;
    case 4100:
        if (tilePage >= 1) {
            --tilePage;
            fillTilePage();
        }
        return;
    case 4101:
        if (tilePage + 1 < tilePageCount) {
            ++tilePage;
            fillTilePage();
        }
        return;
    default: return;
    }
}

// Starts the build of chosenNeighborhood and returns at once. A request made while another build
// runs, or with an index out of range, is ignored rather than queued.
void Game::openNeighborhoodChosen() {
    if (neighborhoodJob.valid()) return;
    // A pending lot job reads the open neighborhood's record; it must not be replaced meanwhile.
    if (lotJob.valid() || jobPending(simulationJob)) return;
    if (chosenNeighborhood >= neighborhoodEntries.size()) return;
    // openNeighborhood changes when the build starts, not when its result is shown, so later
    // comparisons already see the new pick.
    openNeighborhood = chosenNeighborhood;
    const auto& entry = neighborhoodEntries[chosenNeighborhood];
    neighborhoodName = entry.name;
    neighborhoodFile = entry.path;
    log::write(log::Level::step, "opening neighborhood " + folderName(entry.path));
    neighborhoodStart = ts2::platform::ticksNs();
    neighborhoodJob = startNeighborhoodBuild(entry.path);
}

// Builds a whole neighborhood on another thread and hands it back as one Built value. Settings and
// paths are copied into the job so changes made meanwhile don't reach it; the renderer goes in as
// a plain pointer and must outlive the job.
std::future<Game::Built> Game::startNeighborhoodBuild(const fs::path& folder) {
    auto shared = assets;
    const fs::path install = installFolder;
    const bool sea = poolStyleSea, ponds = poolStylePonds;
    const auto seed = options->seed;
    const fs::path saveFolder =
        options->saveFolder && options->saveFolder->held ? options->saveFolder->folder : fs::path();
    ts2::render::IRenderer* r = &renderer;
    const std::uint64_t started = ts2::platform::ticksNs();
    const fs::path cache = imposterFolder(folder, sea && ponds);
    return std::async(std::launch::async, [shared, install, folder, saveFolder, sea, ponds, seed, r, started, cache] {
        // An exception thrown in the job is stored in the future and comes out at its get. With
        // valid assets, the next line waits until they are loaded.
        if (!shared.valid()) throw std::future_error(std::future_errc::no_state);
        std::shared_ptr<ts2::scene::Assets> a = shared.get();
        ts2::scene::SceneBuilder builder(*a);
        builder.poolStylePonds = ponds;
        builder.poolStyleSea = sea;
        Built built;
        built.effects = std::make_unique<ts2::content::Effects>(install);
        built.stats = buildNeighborhood(builder, install, folder, *built.effects, seed, &built.lighting, cache);
        addLotPlumbobs(builder, *built.effects, folder, built.stats, built.plumbobs);
        built.panels = NeighborhoodUi::readData(folder, saveFolder);
        built.footprints = built.stats.lots;
        // The terrain is read from the builder's scene here, so this must stay ahead of the move
        // of that scene into the result.
        built.lotRects = lotRects(built.stats.lots, builder.scene.terrain ? &*builder.scene.terrain : nullptr);
        for (const auto& place : built.stats.decalEffects)
            built.effectPlaces.push_back({place.name, place.angle, {place.x, place.y, place.z}});
        built.effectModels = std::move(built.stats.effectModels);
        // The identity is kept as a signed 16-bit number. A value above 32767, such as 40000,
        // would not fit and leaves the field at its default.
        if (const auto id = neighborhoodIdentity(folder); id && *id <= 0x7FFF)
            built.identity = static_cast<std::int16_t>(*id);
        built.scene = std::move(builder.scene);
        neighborhoodCamera(built.orbit, install, built.stats);
        built.cameraManNH = ts2::content::readCameras(install, "CameraManNH");
        if (const auto& effects = built.effects->file()) {
            built.drift.emplace(*effects, static_cast<std::int32_t>(ts2::platform::ticksNs()));
            if (!built.drift->valid) {
                log::write(log::Level::warning,
                           "the neighborhood camera won't drift: the effects file has no usable nhoodcam effect");
                // Dropping an unusable drift leaves the optional empty, which tells users of the
                // result that there is none.
                built.drift.reset();
            }
        }
        built.seaPoolStyle = sea;
        built.pondsPoolStyle = ponds;
        // Preparing comes after the scene has reached its place in the result, and still on this
        // thread, so showNeighborhood only has to swap it in.
        built.prepared = r->prepareScene(built.scene);
        built.seconds = static_cast<double>(ts2::platform::ticksNs() - started) / 1e9;
        return built;
    });
}

// Makes a finished build the current neighborhood: scene, light, camera, panels, effects and
// music. Unlike takeRebuiltNeighborhood it replaces everything, including the player's view.
void Game::showNeighborhood(Built built) {
    // The effect player points into the effects file that the old neighborhood owns.
    if (hoodEffects) hoodEffects->clear();
    hoodEffects.reset();
    neighborhood = std::move(built);
    neighborhoodNumbers.take(neighborhood.identity);
    assets.get()->clearNotes();
    neighborhoodLighting = neighborhood.lighting;
    const auto& n = neighborhood.stats;
    log::write(log::Level::info,
               fmt::format("neighborhood {} x {} tiles, {} lots ({} imposters), {} plants, {} decorations, {} of {} "
                           "lot imposter objects, built in {:.1f} s",
                           n.sizeX, n.sizeY, n.lotCount, n.lotsShown, n.plantsPlaced, n.decorationsPlaced,
                           n.lotInstancesPlaced, n.lotInstanceCount,
                           static_cast<double>(ts2::platform::ticksNs() - neighborhoodStart) / 1e9));
    if (neighborhood.prepared) {
        // The old scene is handed to releasing instead of being destroyed in the middle of the
        // switch.
        auto old = renderer.swapScene(std::move(neighborhood.prepared));
        if (old) releasing = std::move(old);
    }
    renderer.setLightTint(neighborhoodLighting.used().shading.color);
    renderer.setSceneLighting(neighborhoodLighting.used().sceneLighting);
    orbit = neighborhood.orbit;
    neighborhoodOrbit = neighborhood.orbit;
    neighborhoodCameraSettings = neighborhood.orbit.settings;
    openNeighborhoodPanels();
    runBinOption();
    screen.setVisible(mainMenuWindow, false);
    screen.setVisible(neighborhoodWindow, false);
    // Only the menu's or card's own hold is released; another modal window, perhaps opened by
    // runBinOption, keeps its place.
    if (screen.modal == mainMenuWindow || screen.modal == neighborhoodWindow) screen.modal = -1;
    // These two wait until the menu has been hidden above. Opened along with the other bin
    // options, the chooser would be hidden again at once.
    if (options->bin == "chooser") showMainMenu();
    else if (options->bin == "quit") showLeaveBox(false, false);
    renderer.setClearColor(0, 0, 0);
    waitForSounds();
    neighborhoodShown = true;
    neighborhoodShownAt = ts2::platform::ticksNs();
    startImposterBaker(gameOptions.lotViewOptions().highImposters);
    startHoodEffects();
    if (audio && options->shot.empty()) {
        audio->stopMusic("splash", 6000);
        audio->startMusic("nhood");
    }
    scriptedEntry();
}

// Opens the panel named by the bin option. Other values do nothing here; showNeighborhood itself
// handles "chooser" and "quit".
void Game::runBinOption() {
    const std::string& bin = options->bin;
    if (bin == "families") neighborhoodUi.setBinMode(1);
    else if (bin == "lots") neighborhoodUi.setBinMode(2);
    else if (bin == "options") neighborhoodUi.openOptions("");
    else if (bin == "gameoptions") neighborhoodUi.openOptions("game");
    else if (bin == "graphicsoptions") neighborhoodUi.openOptions("graphics");
    else if (bin == "audiooptions") {
        // The sounds must be ready before the audio page opens.
        waitForSounds();
        neighborhoodUi.openOptions("audio");
    }
}

// Swaps in a neighborhood that was built again while the player went on looking at it. The result
// is dropped if a lot has been opened meanwhile, or if the shown folder is no longer the one the
// rebuild was for.
void Game::takeRebuiltNeighborhood(Built built) {
    if (!neighborhoodShown || onLot || neighborhoodFile != rebuildFolder) return;
    // The effect player points into the effects file about to be replaced.
    if (hoodEffects) hoodEffects->clear();
    hoodEffects.reset();
    // Everything built comes in but the camera: the player's view, panels and night stay.
    neighborhood.scene = std::move(built.scene);
    neighborhood.stats = std::move(built.stats);
    neighborhood.effects = std::move(built.effects);
    neighborhood.effectPlaces = std::move(built.effectPlaces);
    neighborhood.footprints = std::move(built.footprints);
    neighborhood.lotRects = std::move(built.lotRects);
    neighborhood.plumbobs = std::move(built.plumbobs);
    neighborhood.effectModels = std::move(built.effectModels);
    neighborhood.seconds = built.seconds;
    hoodEffectMaterials.clear(); // the effects' materials went with the old scene
    if (built.prepared) {
        auto old = renderer.swapScene(std::move(built.prepared));
        if (old) releasing = std::move(old);
    }
    // The tint comes from the lighting in use, not from the new build, so the time of day doesn't
    // jump.
    renderer.setLightTint(neighborhoodLighting.used().shading.color);
    neighborhood.seaPoolStyle = built.seaPoolStyle;
    neighborhood.pondsPoolStyle = built.pondsPoolStyle;
    startImposterBaker(gameOptions.lotViewOptions().highImposters);
    startHoodEffects();
    log::write(log::Level::info, "neighborhood: built again for the new Water");
    // The water settings may have changed again during the build. If the result no longer matches
    // them, another rebuild follows.
    if (neighborhood.seaPoolStyle != poolStyleSea || neighborhood.pondsPoolStyle != poolStylePonds) rebuildForWater();
}

// Opens the box that asks before quitting or leaving a lot. Half-finished double clicks are
// forgotten first, so a click before the box can't pair with one after it.
void Game::showLeaveBox(bool unsaved, bool toNeighborhood) {
    lastTileClick.pending = false;
    lastLotClick = 0;
    cancelCameraDrags();
    if (neighborhoodShown && !onLot && cursors) cursors->set(1);
    orbit.modalOpen = true;
    messageBox.openLeaveBox(screen, uiData, uiWidth, uiHeight, unsaved, toNeighborhood);
}

void Game::closeMessageBox() {
    messageBox.close(screen);
    orbit.modalOpen = false;
}

// Offers a click to one receiver after another: the lot's sim dialog, the message box, the menu,
// the card and last the neighborhood view. The first that takes it ends the search, so this order
// decides which window wins.
void Game::windowClicked(int window) {
    if (shownLot && shownLot->simDialogClicked(window)) return;
    const std::uint32_t id = screen.id(window);
    if (messageBox.isOpen() && screen.isWithin(window, messageBox.window) &&
        std::find(messageBox.buttonIds.begin(), messageBox.buttonIds.end(), id) != messageBox.buttonIds.end()) {
        // Both flags belong to the box and are copied before it is closed.
        const bool offersSaving = messageBox.offersSaving, toNeighborhood = messageBox.toNeighborhood;
        closeMessageBox();
        const auto choice = leaveChoice(id, offersSaving);
        if (!choice) return; // a notice's button only closes it
        // The answer waits for the save's callback. If saving fails, the player stays on the lot
        // and the picked neighborhood is forgotten; with no lot open there is nothing to save and
        // the answer is carried out directly.
        if (choice->saveFirst && onLot) {
            requestSave([this, toNeighborhood](const std::string& error) {
                if (error.empty()) {
                    leaveAnswer(true, toNeighborhood);
                } else {
                    log::write(log::Level::error, "the lot could not be saved: " + error);
                    pendingNeighborhood.reset();
                }
            });
        } else {
            leaveAnswer(choice->confirm, toNeighborhood);
        }
        return;
    }
    log::write(log::Level::info, clickedLine(id));
    if (screen.isVisible(mainMenuWindow) && screen.isWithin(window, mainMenuWindow)) {
        mainMenuClicked(window, id);
        return;
    }
    if (screen.isVisible(neighborhoodWindow) && screen.isWithin(window, neighborhoodWindow)) {
        mainMenuClicked(window, id);
        return;
    }
    if (neighborhoodShown && !onLot && !screen.isVisible(mainMenuWindow)) neighborhoodClicked(window);
}

// Carries out the decision from the leave box, either leaving the lot or quitting the game.
void Game::leaveAnswer(bool confirmed, bool toNeighborhood) {
    if (toNeighborhood) {
        // The pick is taken and cleared before the answer is looked at, so a cancelled box can't
        // leave it behind for the next one.
        const auto pick = pendingNeighborhood;
        pendingNeighborhood.reset();
        if (!confirmed || !onLot) return;
        leaveLot();
        // Without a pick, or with the one already open, the player simply returns to the current
        // neighborhood.
        if (pick && *pick != openNeighborhood && *pick < neighborhoodEntries.size()) {
            chosenNeighborhood = *pick;
            openNeighborhoodChosen();
        }
        return;
    }
    if (!confirmed) return;
    log::write(log::Level::step, "quitting (quit box)");
    // Quitting only clears this flag. The tear-down is left to runGame, once Game::run has
    // returned.
    running = false;
}

} // namespace app

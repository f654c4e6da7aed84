/*
 * Loads a fixed set of mouse cursors from the install's cursor files and switches between them.
 * The constructor fills a map from id to frames and steps, and takes the drag arrow's mask from
 * the UI data. After that, set, setBusy and setDragArrow choose what is on screen, and animate,
 * given the current time, moves an animated cursor to its next frame. They share currentId, which
 * is -1 while the drag arrow is up, and wantedId, which remembers the request to return to after
 * the busy state.
 */
#include "app/camera/cursors.hpp"

#include "content/install_products.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "ui/widgets.hpp"

#include <fstream>
#include <iterator>

namespace app {

const CursorRow kCursorSet[17] = {
    {1, "arrow"},         {15, "hourglass"},       {43, "livenothing"},
    {44, "liveperson"},   {45, "liveobjectavail"}, {46, "liveobjectunavail"},
    {27, "simsrotate"},   {25, "simsmove"},        {26, "simsplace"},
    {57, "designTool"},   {56, "eyedropperTool"},  {60, "Sledgehammer"},
    {21, "simsdelete"},   {28, "simsrotatenw"},    {29, "simsrotatene"},
    {30, "simsrotatesw"}, {31, "simsrotatese"},
};

namespace {
constexpr int kBusyCursor = 15;
constexpr std::uint32_t kDragArrowGroup = 0x499DB772;
constexpr std::uint32_t kDragArrowInstance = 0xFFFF0000;
} // namespace

// The frames are raw handles that the destructor destroys, so the source must end up empty or each
// cursor would be destroyed twice.
Cursors::Loaded::Loaded(Loaded&& other) noexcept : frames(std::move(other.frames)), steps(std::move(other.steps)) {
    other.frames.clear();
}
// The handles already held are destroyed first, as overwriting the vector would leak them.
// Self-assignment is skipped because it would destroy the frames being kept.
Cursors::Loaded& Cursors::Loaded::operator=(Loaded&& other) noexcept {
    if (this != &other) {
        for (SDL_Cursor* c : frames) ts2::platform::destroyCursor(c);
        frames = std::move(other.frames);
        steps = std::move(other.steps);
        other.frames.clear();
    }
    return *this;
}
Cursors::Loaded::~Loaded() {
    for (SDL_Cursor* c : frames) ts2::platform::destroyCursor(c);
}

Cursors::Cursors(const std::filesystem::path& install, ts2::content::UiData& ui) {
    const std::vector<ts2::content::InstallProduct> products = ts2::content::installProducts(install);
    for (const CursorRow& row : kCursorSet)
        if (std::optional<Loaded> loaded = loadCursor(products, row.name)) cursors.emplace(row.id, std::move(*loaded));
    const std::optional<ts2::tga::Pixels> arrow = ui.image(kDragArrowGroup, kDragArrowInstance);
    // The mask needs exactly 32 by 32 pixels of four bytes. It keeps the second byte of each, the
    // green one; otherwise it stays empty and setDragArrow does nothing.
    if (arrow && arrow->width == 32 && arrow->height == 32 && arrow->rgba.size() >= 32 * 32 * 4) {
        dragArrowMask.resize(1024);
        for (std::size_t i = 0; i < 1024; ++i) dragArrowMask[i] = arrow->rgba[i * 4 + 1];
    } else {
        ts2::log::warnOnce("cursors: the drag arrow's picture was not found", __FILE__, __LINE__);
    }
}

Cursors::~Cursors() {
    if (dragCursor) ts2::platform::destroyCursor(dragCursor);
}

std::optional<std::vector<std::byte>> Cursors::readCursorFile(const std::vector<ts2::content::InstallProduct>& products,
                                                              const std::string& fileName) {
    const auto path = ts2::content::findProductFile(products, "Res/UI/Cursors/" + fileName);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(),
                   [](char c) { return std::byte(static_cast<unsigned char>(c)); });
    return out;
}

// All or nothing: when one picture fails, the cursors made so far are destroyed, since no Loaded
// owns them yet.
std::optional<std::vector<SDL_Cursor*>> Cursors::makeFrames(const std::vector<ts2::cursor::CursorImage>& pictures) {
    std::vector<SDL_Cursor*> frames;
    for (const ts2::cursor::CursorImage& p : pictures) {
        SDL_Cursor* c =
            ts2::platform::makeColorCursor(p.pixels.rgba.data(), p.pixels.width, p.pixels.height, p.hotX, p.hotY);
        if (!c) {
            for (SDL_Cursor* made : frames) ts2::platform::destroyCursor(made);
            return std::nullopt;
        }
        frames.push_back(c);
    }
    return frames;
}

// Tries three files in order, for example arrow_8.ani, arrow_8.cur, arrow.cur. The first that can
// be opened decides: if its contents can't be used, the search ends without trying the next.
std::optional<Cursors::Loaded> Cursors::loadCursor(const std::vector<ts2::content::InstallProduct>& products,
                                                   const std::string& name) {
    const std::string animatedName = name + "_8.ani";
    if (const auto bytes = readCursorFile(products, animatedName)) {
        const auto animated = ts2::cursor::readAnimatedCursor(*bytes);
        std::optional<std::vector<SDL_Cursor*>> frames;
        if (animated) frames = makeFrames(animated->frames);
        if (!frames) {
            ts2::log::warnOnce("cursors: " + animatedName + " can't be read", __FILE__, __LINE__);
            return std::nullopt;
        }
        Loaded loaded;
        loaded.frames = std::move(*frames);
        loaded.steps = animated->steps;
        return loaded;
    }
    for (const std::string& fileName : {name + "_8.cur", name + ".cur"}) {
        const auto bytes = readCursorFile(products, fileName);
        if (!bytes) continue;
        const auto picture = ts2::cursor::readCursor(*bytes);
        std::optional<std::vector<SDL_Cursor*>> frames;
        if (picture) frames = makeFrames({*picture});
        if (!frames) {
            ts2::log::warnOnce("cursors: " + fileName + " can't be read", __FILE__, __LINE__);
            return std::nullopt;
        }
        Loaded loaded;
        loaded.frames = std::move(*frames);
        return loaded;
    }
    ts2::log::warnOnce("cursors: " + name + " was not found", __FILE__, __LINE__);
    return std::nullopt;
}

// Starts the cursor from its beginning. An id that wasn't loaded leaves shown null, and that null
// is still passed on to the platform.
void Cursors::show(int id) {
    currentId = id;
    clock.reset();
    shown = nullptr;
    if (const auto it = cursors.find(id); it != cursors.end() && !it->second.frames.empty()) {
        // The first step needn't name frame 0, so its frame is looked up; a number past the end
        // falls back to frame 0.
        const std::size_t frame = it->second.steps.empty() ? 0 : it->second.steps.front().frame;
        shown = it->second.frames[frame < it->second.frames.size() ? frame : 0];
    }
    ts2::platform::setCursor(shown);
}

// While busy this just records the id, and setBusy(false) shows it later.
void Cursors::set(int id) {
    wantedId = id;
    if (!busy && id != currentId) show(id);
}

void Cursors::setBusy(bool b) {
    if (b == busy) return;
    busy = b;
    show(b ? kBusyCursor : wantedId);
}

// Does nothing during a drag, because -1 is not an id in the map. The platform is called only when
// the frame differs from the one shown.
void Cursors::animate(double now) {
    const auto it = cursors.find(currentId);
    if (it == cursors.end() || it->second.steps.empty() || it->second.frames.empty()) return;
    const std::size_t step = clock.advance(it->second.steps, now);
    const std::size_t frame = step < it->second.steps.size() ? it->second.steps[step].frame : 0;
    // A step that names a frame the file doesn't have shows nothing new.
    if (frame >= it->second.frames.size()) return;
    SDL_Cursor* want = it->second.frames[frame];
    if (want != shown) {
        shown = want;
        ts2::platform::setCursor(shown);
    }
}

void Cursors::setDragArrow(float angle) {
    if (busy || dragArrowMask.empty()) return;
    // A new picture is made only if the angle changed or another cursor has taken the arrow's
    // place since.
    if (!dragCursor || angle != dragAngle || currentId != -1) {
        const ts2::tga::Pixels picture = ts2::ui::rotatedCursorPicture(dragArrowMask, angle);
        SDL_Cursor* made = ts2::platform::makeColorCursor(picture.rgba.data(), 32, 32, 16, 16);
        if (!made) return;
        // The new cursor is put up before the old one is destroyed, so the one on screen is not
        // freed while in use.
        ts2::platform::setCursor(made);
        if (dragCursor) ts2::platform::destroyCursor(dragCursor);
        dragCursor = made;
        dragAngle = angle;
    }
    // With -1 here, the next set shows its cursor even if it is the one from before the drag.
    currentId = -1;
}

} // namespace app

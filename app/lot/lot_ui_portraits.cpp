// The household's portraits in the lot-mode interface: the portrait loaders by size, the
// portraits the game draws for Sims on the lot, and the live panel's portrait with its shadow and
// selection marker.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "formats/ui_script.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

// Holds the household's portraits and supplies them to the loaders, the skewer and the live panel.
// setHousehold replaces the whole set and drops whatever was derived from the old one. simPortrait
// then looks through several sources for a neighbor and, as a last resort, lists a Sim on the lot
// in portraitsToDraw; putDrawnPortrait brings the result back. showPortrait composes the live
// panel's picture from the mask and shadow that portraitWindows reads. A portraitSim of -1 is the
// shared signal that this picture must be made again.
constexpr std::uint32_t kLivePanelScript = 0x49060005;
constexpr std::uint32_t kPortraitWindow = 0x4BDEFFA4;
constexpr std::uint32_t kMarkerWindow = 0x4BDEFFAA;
constexpr std::uint32_t kSecondColumnShown = 0xA94E97E3;
constexpr std::uint32_t kFirstColumnOnly = 0xA94E97E4;
// Applies to either side: 1024 by 1024 is accepted, 1025 by 10 is not.
constexpr int kPortraitSideLimit = 1024;

using ts2::uiscript::Element;

// The first element with the id, depth first through every child.
const Element* findElement(const std::vector<Element>& list, std::uint32_t id) {
    // The result points into the list, which must outlive it.
    for (const Element& e : list) {
        if (e.number("id") == id) return &e;
        if (const Element* found = findElement(e.children, id)) return found;
    }
    return nullptr;
}

bool tooLarge(const ts2::tga::Pixels& p) { return p.width > kPortraitSideLimit || p.height > kPortraitSideLimit; }

ts2::tga::Pixels picture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    ts2::tga::Pixels p;
    p.width = static_cast<std::int32_t>(width);
    p.height = static_cast<std::int32_t>(height);
    p.rgba = rgba;
    return p;
}

} // namespace

// Reads the mask, the shadow and its offset from the live panel's script. Each part that is
// missing keeps its default, so the result can be partly filled; showPortrait takes a width of 0
// as no mask or no shadow.
PortraitWindows portraitWindows(ts2::ui::Screen& screen) {
    PortraitWindows result;
    std::optional<std::vector<Element>> script;
    try {
        script = screen.ui.uiScript(kPanelScripts, kLivePanelScript);
    } catch (const std::runtime_error&) {
        return result; // a script that doesn't parse leaves every default
    }
    if (!script || script->empty()) return result;
    const Element* portrait = findElement(*script, kPortraitWindow);
    if (!portrait) return result;
    const auto image = [&](std::uint32_t id, std::uint32_t& width, std::uint32_t& height,
                           std::vector<std::uint8_t>& rgba) {
        const Element* element = findElement(portrait->children, id);
        if (!element) return;
        const std::vector<std::int64_t> numbers = element->numbers("image");
        if (numbers.size() < 2) return;
        // Group and instance are the last two numbers, whatever comes before them: {1, 2, 3} means
        // group 2, instance 3.
        const auto group = static_cast<std::uint32_t>(numbers[numbers.size() - 2]);
        const auto instance = static_cast<std::uint32_t>(numbers.back());
        std::optional<ts2::tga::Pixels> read;
        try {
            read = screen.ui.image(group, instance);
        } catch (const std::runtime_error&) {
            return;
        }
        if (!read) return;
        width = static_cast<std::uint32_t>(read->width);
        height = static_cast<std::uint32_t>(read->height);
        rgba = std::move(read->rgba);
    };
    image(1, result.maskWidth, result.maskHeight, result.mask);
    image(2, result.shadowWidth, result.shadowHeight, result.shadow);
    // The children of element 4 carry named constants in their captions, from which the shadow's
    // offset is taken.
    if (const Element* constants = findElement(portrait->children, 4)) {
        std::vector<std::string> captions;
        for (const Element& c : constants->children) captions.push_back(c.text("caption"));
        if (const auto x = captionValue(captions, "kShadowOffsetX")) result.shadowOffsetX = *x;
        if (const auto y = captionValue(captions, "kShadowOffsetY")) result.shadowOffsetY = *y;
    }
    return result;
}

std::optional<ts2::tga::Pixels> LotUi::readPortraitFile(const std::filesystem::path& path, std::uint32_t instance) {
    return ts2::content::readPackagePicture(path, instance);
}

// The loaders must be reset along with the portraits, because simPortrait stops at whatever a
// loader already knows and would go on giving the old household's pictures.
void LotUi::setHousehold(std::vector<Skewer::Sim> sims) {
    tipKey.clear();
    portraits.clear();
    for (ts2::content::ThumbnailLoader* loader :
         {&largeLoader, &notificationLoader, &notificationSmallLoader, &wantLoader, &relationshipLoader, &itemLoader,
          &wantDetailLoader, &queueLoader, &smallLoader})
        loader->reset();
    // Portraits still waiting to be drawn are forgotten too; simPortrait lists them again when
    // they are next asked for.
    drawnPortraits.clear();
    portraitsToDraw.clear();
    simPanel.wantsPanel.markAllDirty();
    wantsStale = true;
    // No Sim is taken as shown, so the next showPortrait makes the picture again even for the same
    // selection.
    portraitSim = -1;
    bool secondColumn = false;
    for (Skewer::Sim& sim : sims) {
        secondColumn = secondColumn || sim.secondColumn;
        if (!sim.portrait) continue;
        // A portrait that is too large is dropped for the skewer as well, but the Sim stays in the
        // household, and simPortrait moves on to its other sources.
        if (tooLarge(*sim.portrait)) sim.portrait.reset();
        else portraits.insert_or_assign(sim.sim, *sim.portrait);
    }
    // Must be read before the list is moved into the skewer on the next line.
    householdPresent = !sims.empty();
    skewer.setSims(std::move(sims));
    if (ts2::ui::Screen* screen = uiScreen(); screen && livePanel >= 0) {
        // These two windows are opposites: one shows when any Sim is in the second column, the
        // other when none is.
        if (const int w = screen->findChild(livePanel, kSecondColumnShown); w >= 0) screen->setVisible(w, secondColumn);
        if (const int w = screen->findChild(livePanel, kFirstColumnOnly); w >= 0) screen->setVisible(w, !secondColumn);
    }
    // The live button and panel depend on householdPresent, so the current mode is applied again.
    // While the interface is hidden this is left out, since it would show panels.
    if (!hidden) setMode(mode);
}

// Turns the portraits into skewer entries and goes through setHousehold, so the same resets apply.
void LotUi::setPortraits(std::vector<Portrait> list) {
    std::vector<Skewer::Sim> sims;
    sims.reserve(list.size());
    for (Portrait& p : list) sims.push_back({p.sim, std::move(p.picture), p.special, p.marked});
    setHousehold(std::move(sims));
}

// Replaces a portrait the household already has; a Sim without one is ignored.
void LotUi::setPortrait(std::int16_t sim, const ts2::tga::Pixels& picture) {
    const auto found = portraits.find(sim);
    if (found == portraits.end()) return;
    found->second = picture;
    skewer.setPortrait(sim, picture);
    // These loaders hold copies stored by simPortrait and would otherwise keep the old picture.
    queueLoader.reset();
    notificationLoader.reset();
    notificationSmallLoader.reset();
    if (sim == portraitSim) portraitSim = -1;
}

// Takes the answer to a request in portraitsToDraw. A failed or too large drawing is stored as no
// value, which simPortrait turns into an empty picture instead of asking for it again.
void LotUi::putDrawnPortrait(std::int16_t neighbor, std::optional<ts2::tga::Pixels> picture) {
    std::erase(portraitsToDraw, neighbor);
    if (picture && tooLarge(*picture)) picture.reset();
    drawnPortraits.insert_or_assign(neighbor, std::move(picture));
}

// Tries the household's portraits, then a file, the definition's portrait and an earlier drawing.
// The first source that has something settles it, and the pointer returned belongs to the loader.
const ts2::tga::Pixels* LotUi::simPortrait(ts2::content::ThumbnailLoader& loader, LotLife& lotLife,
                                           std::int16_t neighbor) {
    // Once a loader knows a neighbor, no source is asked again until that loader is reset.
    if (loader.known(neighbor)) return loader.loaded(neighbor);
    // The portraits are kept by the Sim's object id but the loaders by neighbor id, so each one is
    // translated to compare.
    for (const auto& [sim, picture] : portraits)
        if (lotLife.neighborIdOf(sim) == neighbor) {
            loader.store(neighbor, picture);
            return loader.loaded(neighbor);
        }
    if (const auto file = lotLife.portrait(neighbor)) {
        loader.request(neighbor, file->path, file->instance);
        return loader.loaded(neighbor);
    }
    if (const auto asset = lotLife.definitionPortrait(neighbor)) {
        loader.store(neighbor, *asset);
        return loader.loaded(neighbor);
    }
    if (const auto drawn = drawnPortraits.find(neighbor); drawn != drawnPortraits.end()) {
        loader.store(neighbor, drawn->second ? *drawn->second : ts2::tga::Pixels{});
        return loader.loaded(neighbor);
    }
    bool onLot = false;
    for (const auto& [id, object] : lotLife.simulation().world.objects)
        if (object && object->isPerson() && lotLife.neighborIdOf(id) == neighbor) {
            onLot = true;
            break;
        }
    // A Sim that isn't on the lot gets an empty picture, which ends the search. One on the lot is
    // listed once and stays out of the loader, so a later call can find the drawing.
    if (!onLot) loader.store(neighbor, ts2::tga::Pixels{});
    else if (std::find(portraitsToDraw.begin(), portraitsToDraw.end(), neighbor) == portraitsToDraw.end())
        portraitsToDraw.push_back(neighbor);
    return loader.loaded(neighbor);
}

// Shows the marker only if the selected Sim is the one whose portrait the live panel holds; 0
// means no selection.
void LotUi::setSelectedSim(std::int16_t sim) {
    markedSim = sim;
    skewer.setActive(sim);
    ts2::ui::Screen* screen = uiScreen();
    const bool shown = sim != 0 && sim == portraitSim;
    // The window is touched only when the marker's state changes or showPortrait has cleared
    // markerApplied.
    if (!screen || livePanel < 0 || (markerApplied && shown == markerShown)) return;
    markerShown = shown;
    markerApplied = true;
    const int portrait = screen->findChild(petShown ? petLivePanel : livePanel, kPortraitWindow);
    if (const int marker = portrait >= 0 ? screen->findChild(portrait, kMarkerWindow) : -1; marker >= 0)
        screen->setVisible(marker, shown);
}

// Returns at once for the Sim already shown. Without a screen or live panel nothing is recorded,
// so the portrait is made on a later call.
void LotUi::showPortrait(std::int16_t selected) {
    ts2::ui::Screen* screen = uiScreen();
    if (selected == portraitSim || !screen || livePanel < 0) return;
    // Set before the end of the method, where setSelectedSim compares the marked Sim with it.
    portraitSim = selected;
    const int panel = petShown ? petLivePanel : livePanel;
    const int window = panel >= 0 ? screen->findChild(panel, kPortraitWindow) : -1;
    const auto found = portraits.find(selected);
    if (window >= 0) {
        screen->setVisible(window, found != portraits.end());
        if (found != portraits.end()) {
            const PortraitWindows& w = portraitWindows;
            // The portrait is first resized to the mask, so that the two match pixel for pixel.
            // Without a mask it is shown at its own size.
            ts2::tga::Pixels shown =
                w.maskWidth == 0
                    ? found->second
                    : ts2::tga::multiplyAlpha(ts2::tga::resizeBox(found->second, w.maskWidth, w.maskHeight),
                                              picture(w.maskWidth, w.maskHeight, w.mask));
            if (const int child = screen->findChild(window, 1); child >= 0) screen->setPicture(child, std::move(shown));
            // The shadow is made from the whole portrait, not from the masked one.
            ts2::tga::Pixels blurred = ts2::tga::softBlur(found->second);
            const bool shadowMade = w.shadowWidth != 0 && !blurred.rgba.empty();
            if (const int child = screen->findChild(window, 2); child >= 0) {
                if (shadowMade) {
                    // The offset is applied on a canvas of the blurred portrait's size, before
                    // resizing, so it shrinks with the picture: 4 on a canvas 128 wide becomes 2
                    // in a shadow 64 wide.
                    ts2::tga::Pixels placed = ts2::tga::placeOnCanvas(
                        blurred, static_cast<std::uint32_t>(blurred.width), static_cast<std::uint32_t>(blurred.height),
                        w.shadowOffsetX, w.shadowOffsetY);
                    screen->setPicture(
                        child, ts2::tga::multiplyAlpha(ts2::tga::resizeBox(placed, w.shadowWidth, w.shadowHeight),
                                                       picture(w.shadowWidth, w.shadowHeight, w.shadow)));
                }
                // Hides the window when no shadow could be made, which would otherwise keep the
                // previous Sim's.
                screen->setVisible(child, shadowMade);
            }
        }
    }
    // Makes setSelectedSim apply the marker again even if its state is the same, because the
    // portrait or the panel may have changed under it.
    markerApplied = false;
    skewer.setActive(markedSim);
    setSelectedSim(markedSim);
}

} // namespace app

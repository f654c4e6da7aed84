/*
 * Puts the lot's panels on one screen, feeds them fixed sample data and turns the result into a
 * picture. The constructor builds the panels and the data, frame() moves the clock on and hands
 * that data to the panels, and compose() cuts a rectangle out of what the screen draws. The panels
 * share one clock that reads nowNs, so their time moves only through frame(). Call frame() before
 * compose(), since the constructor leaves most of the sample data undelivered.
 */
#include "tools/lot_panels_shot.hpp"

#include "content/panel_values.hpp"
#include "content/wants.hpp"
#include "render/sprite_compositor.hpp"

#include <algorithm>

namespace lotpanels {

namespace {

// Makes an opaque square of one colour with 4 bytes a pixel, so a side of 40 gives 6400 bytes.
ts2::tga::Pixels flat(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ts2::tga::Pixels p;
    p.width = p.height = side;
    for (std::uint32_t i = 0; i < side * side; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    return p;
}

// The id doubles as the change number, so notification 2 carries a higher one than notification 1.
// Note where the arguments land: style goes into kind and timeout into style2.
ts2::sim::Notification notification(std::int16_t id, std::uint8_t style, std::string text, std::uint8_t timeout) {
    ts2::sim::Notification n;
    n.id = id;
    n.kind = style;
    n.text = std::move(text);
    n.style2 = timeout;
    n.changeNumber = static_cast<std::uint32_t>(id);
    return n;
}

} // namespace

// The screen is constructed from ui and fonts, so the class has to declare those two ahead of it.
Shot::Shot(const std::filesystem::path& install, int width, int height)
    : ui(install), fonts(install), screen(ui, fonts) {
    screen.screenWidth = width;
    screen.screenHeight = height;
    // The clock and the portrait callback below capture this object's address, so a Shot must stay
    // where it was constructed; a copy's panels would go on reading the first one's time.
    const app::PanelClock clock{[this] { return nowNs; }};

    livePanel = screen.loadScript(app::kPanelScripts, 0x49060005, 0, height - 300, -1);
    sim.setClock(clock);
    sim.build(screen, livePanel);
    pause.build(screen, width, height);
    queue.clock = clock;
    queue.build(screen);
    buyWindow = screen.loadScript(app::kPanelScripts, 0x49060004, 300, 140, -1);
    buy.attach(screen, buyWindow);
    std::vector<app::BuyCatalogPanel::Object> objects;
    // Twenty objects with ids 1 to 20: odd ids get 1 as their last value and even ids get 2, ten
    // of each.
    for (int i = 1; i <= 20; ++i) objects.push_back({i, 1, static_cast<std::uint16_t>(i % 2 ? 1 : 2)});
    buy.setObjects(std::move(objects));
    buy.click(screen.findChild(buyWindow, 0xA100));

    // An adult of aspiration level 2 with a middling mood, some skills and two marks.
    person[58] = 19;
    // Bits 0 and 2 are set, which are the two marks frame() passes to showMarkers.
    person[46] = 0b101;
    person[160] = 40;
    person[216] = 15000;
    person[176] = 2;
    person[178] = 300;
    person[156] = 10;
    person[91] = 4;
    person[70] = 5;
    // Fills words 2 to 11 with 0, 100 and so on up to 900, clear of the indices set above.
    for (std::size_t i = 0; i < 10; ++i) person[2 + i] = static_cast<std::int16_t>(100 * i);
    // The position matters: frame() also hands entry 3, here 35, to the mood display.
    const int values[16] = {0, 60, 0, 35, 0, 80, -40, 60, 30, 95, 0, 0, 0, 10, -70, 45};
    std::copy(std::begin(values), std::end(values), motives);

    for (std::uint8_t i = 0; i < 4; ++i)
        pictures.push_back(std::make_shared<ts2::tga::Pixels>(flat(40, 60 * i, 120, 200 - 40 * i)));
    for (std::uint32_t i = 0; i < 4; ++i) {
        app::WantItem w;
        w.id = 0x100 + i;
        w.value = i;
        w.icon = 0x4E5CA000 + i;
        w.title = "A want";
        w.tip = "A want";
        wants.push_back(w);
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        app::WantItem f;
        f.id = 0x200 + i;
        // Fears take the wants' icon ids in reverse, ending in 3, 2 and 1.
        f.icon = 0x4E5CA000 + (3 - i);
        f.title = "A fear";
        fears.push_back(f);
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        app::InteractionQueue::Entry e;
        e.id = 10 + i;
        e.picture = pictures[static_cast<std::size_t>(i)];
        e.inColumn = i == 2;
        e.markA = i == 0;
        e.name = "Interaction";
        queueEntries.push_back(e);
    }
    portraits.push_back(flat(64, 220, 180, 140));
    // The same portrait serves any id. The pointer leads into the vector, so adding portraits
    // later could reallocate it and leave the panels with a dangling picture.
    callbacks.portrait = [this](std::int16_t, int) { return &portraits.front(); };
    callbacks.simName = [](std::int16_t) { return std::string("Sample Sim"); };
    notifications = {notification(1, 1, "The first notification of the sample lot.", 0),
                     notification(2, 1, "A second one, newer, stands on top.", 0)};
}

// The clock advances first, so the updates below see the new time: 0.5 seconds adds 500,000,000
// ns. It advances while paused too; the flag only reaches the notifications and the pause display.
// Seconds must not be negative, as the sum is unsigned.
void Shot::frame(double seconds, bool paused) {
    nowNs += static_cast<std::uint64_t>(seconds * 1e9);
    const app::PersonWords words(person);
    const std::int16_t age = words[58];
    sim.motives.update(1, age, 0, motives, sim.openTab == 1);
    sim.mood.updateForPerson(motives[3], words[160]);
    const ts2::panel::BandText text = ts2::panel::bandText(age, false, static_cast<std::uint16_t>(words[156]),
                                                           static_cast<std::uint16_t>(words[91]), words[92]);
    sim.aspiration.update(words[160], words[216], ts2::content::influencePercent(nullptr, words[178]), words[176]);
    const auto [first, second] =
        ts2::panel::overAndNext(static_cast<std::uint16_t>(words[156]), static_cast<std::uint16_t>(words[91]));
    sim.age.updateForPerson(age, static_cast<int>(first), static_cast<int>(second),
                            {static_cast<std::int16_t>(text.text), text.number});
    sim.showMarkers(static_cast<std::uint16_t>(words[46]));
    // Static, so the pointer handed to the wants panel stays valid after this call.
    static const std::map<int, std::int32_t> noHolds;
    sim.wantsPanel.update(wants, fears, 4, 3, {1, false, &noHolds});
    sim.tab4Pages.update(age, words, {});
    queue.update(queueEntries);
    notes.update(screen, notifications, seconds, paused, callbacks);
    pause.setShown(paused);
}

// The rectangle's corner is given in screen coordinates, and the returned picture has its own
// origin there.
std::vector<std::uint8_t> Shot::compose(int x, int y, int width, int height) {
    std::vector<ts2::ui::Sprite> sprites;
    screen.draw(0.0, sprites);
    std::vector<ts2::render::Sprite> out;
    for (const ts2::ui::Sprite& s : sprites) {
        // Sprites without a valid picture index are dropped, since the compositor gets the index
        // together with the same picture list.
        if (s.picture < 0 || static_cast<std::size_t>(s.picture) >= screen.pictures().size()) continue;
        // Moves the sprite into the rectangle: with x at 100, one spanning 120 to 180 lands at 20
        // to 80. Texture coordinates stay as they are, and sprites lying outside are still passed
        // on.
        out.push_back({s.x0 - static_cast<float>(x),
                       s.y0 - static_cast<float>(y),
                       s.x1 - static_cast<float>(x),
                       s.y1 - static_cast<float>(y),
                       s.tx0,
                       s.ty0,
                       s.tx1,
                       s.ty1,
                       s.picture,
                       {s.r, s.g, s.b, s.a}});
    }
    return ts2::render::composeSpritesOnBlack(width, height, out, screen.pictures());
}

} // namespace lotpanels

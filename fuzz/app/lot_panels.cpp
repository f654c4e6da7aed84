/*
 * Parses the input as a UI script, adds its windows to a screen and attaches the lot panels to
 * them, so the windows a panel meets depend on the input. The same bytes fill a person's 256
 * words, from which most panel values are taken. The panels are built first, updated for three
 * frames, then clicked window by window, laid out and drawn. No result is compared: a run fails
 * only by crashing, hanging or letting an exception out. UI data and fonts are kept between runs,
 * while the screen and panels are made anew.
 */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/buy_catalog_panel.hpp"
#include "app/lot/interaction_queue.hpp"
#include "app/lot/pet_panel.hpp"
#include "app/lot/sim_panel.hpp"
#include "app/lot/skewer.hpp"
#include "content/ui_data.hpp"
#include "formats/ui_script.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

namespace {

// A code source that knows nothing: the career page without jobs or schools.
struct NoCode final : ts2::sim::CodeSource {
    // definitions() returns a reference, so the empty list has to live as long as the source.
    std::vector<std::uint32_t> none;
    std::shared_ptr<const ts2::bhav::Behavior> tree(std::uint32_t, std::uint16_t) override { return nullptr; }
    const std::vector<std::int16_t>* constants(std::uint32_t, std::uint16_t) override { return nullptr; }
    std::uint32_t semiGlobalGroup(std::uint32_t) override { return 0; }
    const Definition* definition(std::uint32_t) override { return nullptr; }
    std::optional<std::string> text(std::uint32_t, std::uint16_t, std::size_t) override { return std::nullopt; }
    std::optional<std::string> textDescription(std::uint32_t, std::uint16_t, std::size_t) override {
        return std::nullopt;
    }
    std::optional<ts2::tga::Pixels> image(std::uint32_t, std::uint16_t, std::uint32_t) override { return std::nullopt; }
    std::optional<std::string> catalogText(std::uint32_t, std::uint16_t, std::size_t) override { return std::nullopt; }
    std::optional<std::string> interactionText(std::uint32_t, std::uint16_t, std::size_t) override {
        return std::nullopt;
    }
    std::optional<std::uint16_t> treeIdByName(std::uint32_t, std::string_view) override { return std::nullopt; }
    std::shared_ptr<const ts2::ttab::InteractionTable> interactionTable(std::uint32_t, std::uint16_t) override {
        return nullptr;
    }
    const FunctionTable* objectFunctions(const Definition&) override { return nullptr; }
    const Definition* addDefinition(Definition) override { return nullptr; }
    const Definition* masterDefinition(const Definition&) override { return nullptr; }
    std::vector<const Definition*> multiTileParts(const Definition&) override { return {}; }
    const std::vector<std::uint32_t>& definitions() override { return none; }
    std::vector<std::uint32_t> definitionGuids() override { return {}; }
    const TextMap* ageData(std::uint32_t) override { return nullptr; }
    std::optional<std::vector<std::byte>> resource(std::uint32_t, std::uint32_t) override { return std::nullopt; }
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t, std::uint32_t) override {
        return {};
    }
    std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t) override {
        return {};
    }
    const ts2::fcns::Constants* autonomyTuning() override { return nullptr; }
    const std::vector<ts2::slot::Entry>& globalSlots() override {
        // Also returned by reference, so it must outlive the call; a plain local vector would
        // dangle.
        static const std::vector<ts2::slot::Entry> slots;
        return slots;
    }
};

} // namespace

// The lot-mode panels built on windows of a fuzzed script, fed values taken from the same bytes,
// then every window clicked and the panels laid out again. At most 1024 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return 0;
    static const std::filesystem::path empty = [] {
        const auto p = std::filesystem::temp_directory_path() / "orvane-fuzz-lot-panels";
        std::filesystem::create_directories(p);
        return p;
    }();
    static ts2::content::UiData ui(empty);
    static ts2::ui::Fonts fonts;
    std::vector<ts2::uiscript::Element> elements;
    try {
        // A script rejected with a runtime_error ends the run quietly; an exception not derived
        // from it gets out and counts as a failure.
        elements = ts2::uiscript::parse(std::span(reinterpret_cast<const std::byte*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    ts2::ui::Screen screen(ui, fonts);
    screen.screenWidth = 640;
    screen.screenHeight = 480;
    // The panels are attached below this root, apart from the interaction queue, which is given
    // the screen alone.
    const int root = screen.addWindows(elements, 0, 0, -1);
    std::vector<std::int16_t> person(256);
    // Repeats the input until all 256 words are filled. A byte b becomes b * 7 - 800, from -800 to
    // 985, so negative words occur: 200 gives 600 and 0 gives -800. Empty input gives zeros, as i
    // % size would divide by zero.
    for (std::size_t i = 0; i < person.size(); ++i)
        person[i] = static_cast<std::int16_t>(size ? data[i % size] * 7 - 800 : 0);
    int motives[16];
    // The remainder keeps the sign of the word, so motives run from -100 to 100: -800 gives -93.
    for (int i = 0; i < 16; ++i) motives[i] = person[static_cast<std::size_t>(i)] % 101;

    app::SimPanel sim;
    sim.build(screen, root);
    app::PetPanel pet;
    pet.build(screen, root);
    app::InteractionQueue queue;
    queue.build(screen);
    app::Skewer skewer;
    skewer.attach(screen, root);
    app::BuyCatalogPanel buy;
    buy.attach(screen, root);
    app::BuildCatalogPanel build;
    build.attach(screen, root);
    NoCode code;
    // The wants panel gets this map's address in each frame, so the map is kept alive past the
    // loop and the clicks.
    const std::map<int, std::int32_t> holds{{0, person[3]}, {1000, person[4]}};
    std::vector<app::WantItem> wants(3);
    // Only ids 0 to 3 can come out, so two of the three wants often share one.
    for (std::size_t i = 0; i < wants.size(); ++i) wants[i].id = static_cast<std::uint32_t>(person[i] & 3);
    std::vector<app::RelationshipEntry> relationships(4);
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        relationships[i].flags = static_cast<std::uint16_t>(person[i + 10]);
        relationships[i].first = person[i + 20];
        // From -8 to 8, negative when the word is.
        relationships[i].level = person[i + 30] % 9;
    }
    buy.setObjects({{1, static_cast<std::uint16_t>(person[5]), static_cast<std::uint16_t>(person[6])}});
    build.setObjects({{1, static_cast<std::uint16_t>(person[7]), static_cast<std::uint16_t>(person[8])}});
    skewer.setSims({{1, std::nullopt, false, false}, {2, std::nullopt, true, true}});
    // The person's words stay the same in all three frames. The frame number changes the first
    // motives argument and several flags, so those flags are seen both set and clear.
    for (int frame = 0; frame < 3; ++frame) {
        sim.motives.update(static_cast<std::int16_t>(frame), person[58], person[186], motives, true);
        sim.mood.updateForPerson(motives[3], person[160]);
        sim.aspiration.update(person[160], person[216], person[178] % 101, person[176]);
        sim.age.updateForPerson(person[58], person[1], person[2], {person[3], person[4]});
        sim.showMarkers(static_cast<std::uint16_t>(person[46]));
        sim.tab4Pages.update(person[58], person, {person[9]});
        sim.career.update(person, person, code);
        sim.career.updateTokens(person, person[11] % 12);
        sim.tab2List.setEntries(relationships, person[186]);
        sim.tab5Panel.setContent({});
        // Both counts run from 0 to 7 while there are only three wants, so they can exceed the
        // list.
        sim.wantsPanel.update(wants, wants, static_cast<std::size_t>(person[12] & 7),
                              static_cast<std::size_t>(person[13] & 7), {1, frame == 1, &holds});
        pet.showJob(person, frame == 2);
        pet.showPage4(person);
        queue.update({{1, nullptr, false, false, frame == 1, ""}, {2, nullptr, true, true, false, "x"}});
        skewer.setStatus(1, static_cast<std::uint16_t>(person[14]), frame == 0);
        skewer.setMood(2, person[15]);
    }
    // The window count is read again in each pass, so windows added by a click would be clicked
    // too.
    for (std::size_t w = 0; w < screen.windowCount(); ++w) {
        const int window = static_cast<int>(w);
        sim.clicked(window);
        pet.clicked(window);
        buy.click(window);
        build.click(window);
        (void)skewer.simAt(window);
        (void)sim.wantsPanel.slotAt(window);
    }
    // Entries are also picked by number, so these paths run even when the script has no window for
    // a catalog entry.
    build.pickEntry(1);
    buy.pickEntry(1);
    build.pickCovering(1, 1);
    sim.layOut();
    pet.layOut();
    skewer.layOut();
    std::vector<ts2::ui::Sprite> sprites;
    // Drawn after the last layout, so the sprites come from the state that all the updates and
    // clicks left behind.
    screen.draw(0.0, sprites);
    return 0;
}

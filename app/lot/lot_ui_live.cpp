// The lot-mode interface's per-frame copy of lot life into its live panels: the clock, funds and
// speed buttons, the selected Sim's panels, the household skewer, the tips and the queue icons.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/lot/person_words.hpp"

#include "content/panel_values.hpp"
#include "content/text_format.hpp"
#include "diagnostics/timing.hpp"
#include "formats/object_data.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

namespace person = ts2::xobj::person;

// Half a second per blink phase, so the pause button goes through a full on and off cycle in one
// second.
constexpr std::uint64_t kBlinkNs = 500'000'000;
constexpr std::uint32_t kPortraitWindow = 0x4BDEFFA4;
constexpr std::uint32_t kStatusFlagBit = 1u << 11;
constexpr std::uint32_t kPetStatusBit = 1u << 7;
constexpr std::uint16_t kToddlerVariantBit = 1u << 8;

// A negative window stands for a button the layout does not have and is skipped. The current state
// is read first, so an unchanged button causes no write, although this runs for every button on
// every frame.
void setChecked(ts2::ui::Screen& screen, int window, bool checked) {
    if (window >= 0 && screen.isChecked(window) != checked) screen.setChecked(window, checked);
}

// The length is tested before the word is read, so person data too short to hold the species word
// counts as not a pet.
bool isPet(PersonWords person) {
    return person.size() > static_cast<std::size_t>(person::species) && wordOf(person, person::species) != 0;
}

} // namespace

// The order matters here: the choice between Sim and pet panel is settled first, then the loaders
// collect, and only then are the portrait, panels, tips and queue icons filled, since they depend
// on both.
void LotUi::showLife(LotLife& lotLife) {
    const ts2::timing::Scope scope("lot ui");
    ts2::sim::LotSimulation& simulation = lotLife.simulation();
    const ts2::sim::ConstGlobals globals(simulation.vm.globals);
    showClock(ts2::sim::dayTimeText(globals), lotLife.speed(), lotLife.paused(), ts2::sim::familyFunds(globals));
    const std::int16_t selected = lotLife.selectedSim();
    skewer.setSelected(selected);
    showCatalogs(lotLife);
    showObjectPanel(lotLife);
    showToolButtons();

    const bool pet = isPet(lotLife.personData(selected));
    // The swap runs only when the selection changes between Sim and pet, and only if there is a
    // pet panel; otherwise petShown keeps its value.
    if (pet != petShown && petLivePanel >= 0) {
        ts2::ui::Screen* screen = uiScreen();
        // Either panel being visible counts, and this is read before petShown changes.
        // showLivePanel then hands that visibility to the panel that now applies, so a hidden
        // panel stays hidden after the swap.
        const bool visible = screen && ((livePanel >= 0 && screen->isVisible(livePanel)) ||
                                        (petLivePanel >= 0 && screen->isVisible(petLivePanel)));
        petShown = pet;
        showLivePanel(visible);
        portraitSim = -1;
    }
    // Collecting comes before any panel asks for a portrait, so whatever the loaders have ready
    // can be used in this same frame.
    for (ts2::content::ThumbnailLoader* loader :
         {&largeLoader, &wantLoader, &relationshipLoader, &itemLoader, &wantDetailLoader, &queueLoader, &smallLoader})
        loader->collect();
    showPortrait(selected);
    // Two pointers: the content source fits in the function object without a heap block.
    simPanel.popup.tick([this, life = &lotLife] { return aspirationPopupContent(*life, life->selectedSim()); });
    if (petShown) showPetPanel(lotLife, selected);
    else showSimPanel(lotLife, selected);

    // Every household Sim gets fresh mood, status and enabled state, not just the selected one.
    for (const std::int16_t sim : lotLife.householdSims()) {
        const PersonWords words = lotLife.personData(sim);
        skewer.setMood(sim, lotLife.moodOf(sim));
        std::uint16_t status = static_cast<std::uint16_t>(wordOf(words, person::statusMarkers));
        const auto flags = static_cast<std::uint16_t>(wordOf(words, person::personFlags));
        // A pet with this flag gets bit 2 added to its status markers, so a marker value of 1 is
        // passed on as 5. The same flag on a Sim of species 0 changes nothing.
        if (wordOf(words, person::species) != 0 && (flags & kPetStatusBit)) status |= 4;
        skewer.setStatus(sim, status, (flags & kStatusFlagBit) != 0);
        const ts2::sim::SimObject* object = lotLife.object(sim);
        // A household member without an object on the lot stays enabled; only an existing object
        // marked unselectable disables the entry.
        skewer.setEnabled(sim, !object || !ts2::sim::isUnselectable(*object));
    }
    showSimTips(lotLife, selected);
    showQueueIcons(lotLife, selected);
}

// Writes the Sim panel's and the pet panel's windows alike, whichever is on view, so the other one
// is already right when the panels swap. Without a screen or a live panel it returns early and
// leaves the blink state and pause frame untouched.
void LotUi::showClock(const std::string& clock, int speed, bool paused, std::int32_t funds) {
    ts2::ui::Screen* screen = uiScreen();
    if (!screen || livePanel < 0) return;
    setCaptionIfChanged(*screen, clockText, clock);
    setCaptionIfChanged(*screen, petClockText, clock);
    setCaptionIfChanged(*screen, fundsText, ts2::content::moneyText(funds));
    // The first paused frame takes the second branch, which lights the button and starts the
    // timer; later paused frames flip it. Paused at 0 s, it goes dark on the first frame at or
    // after 0.5 s. The timer restarts from the current time rather than advancing by one phase, so
    // a long frame causes one flip, not several.
    if (paused && wasPaused) {
        // The parameter named clock hides the member, hence the explicit this.
        const std::uint64_t now = this->clock.ns();
        if (now - pauseBlinkTime >= kBlinkNs) {
            pauseBlinkOn = !pauseBlinkOn;
            pauseBlinkTime = now;
        }
    } else if (paused) {
        pauseBlinkOn = true;
        pauseBlinkTime = this->clock.ns();
    }
    // Must be stored after the blink branches, which compare it with the new state to recognise
    // the first paused frame.
    wasPaused = paused;
    for (const auto& [pause, normal, high, ultra] :
         {std::array{pauseButton, normalSpeedButton, highSpeedButton, ultraSpeedButton},
          std::array{petPauseButton, petNormalSpeedButton, petHighSpeedButton, petUltraSpeedButton}}) {
        setChecked(*screen, pause, paused && pauseBlinkOn);
        // The speed buttons ignore the pause, so the chosen speed stays marked while the pause
        // button blinks. A speed other than 2, 3 or 4 leaves all three unchecked.
        setChecked(*screen, normal, speed == 2);
        setChecked(*screen, high, speed == 3);
        setChecked(*screen, ultra, speed == 4);
    }
    pauseFrame.setShown(paused);
    // An open tab 5 disables the frame only while the Sim panel is in use; with the pet panel
    // shown, that tab setting is ignored.
    pauseFrame.setEnabled(mode == 0 && (petShown || simPanel.openTab != 5));
    // Tab 5 closes itself when the game resumes, but only if a pause was seen while it was open.
    // Opened while time is running, it therefore stays open until a pause has come and gone. The
    // layout must be redone after openTab changes.
    if (simPanel.openTab == 5) {
        if (paused) {
            pausedInTab5 = true;
        } else if (pausedInTab5) {
            pausedInTab5 = false;
            simPanel.openTab = 0;
            simPanel.layOut();
        }
    }
}

// Both panels are set together from the one petShown flag, so at most one of them is made visible,
// and passing false hides both.
void LotUi::showLivePanel(bool shown) {
    ts2::ui::Screen* screen = uiScreen();
    if (!screen) return;
    if (livePanel >= 0) screen->setVisible(livePanel, shown && !petShown);
    if (petLivePanel >= 0) screen->setVisible(petLivePanel, shown && petShown);
}

// Motives, mood, aspiration, age and career are refreshed on every call, while the costlier lists
// are built only for the tab that is open.
void LotUi::showSimPanel(LotLife& lotLife, std::int16_t sim) {
    const PersonWords words = lotLife.personData(sim);
    simPanel.showMarkers(lotLife.selectedSimPersonWord46());
    if (simPanel.openTab == 5) simPanel.tab5Panel.setContent(rewardsContent(lotLife, sim));
    const auto age = static_cast<std::int16_t>(lotLife.personWord58(sim));
    const std::array<int, 16> motives = lotLife.motivesOf(sim);
    int values[16];
    std::copy(motives.begin(), motives.end(), values);
    simPanel.motives.update(sim, age, 0, values, simPanel.openTab == 1);
    const auto score = static_cast<std::int16_t>(lotLife.personWord160(sim));
    simPanel.mood.updateForPerson(lotLife.moodOf(sim), score);
    const ts2::sim::World& world = lotLife.simulation().world;
    // Stays null when the want definitions or their influence curve are absent, in which case
    // influence is shown as 0 percent.
    const ts2::content::InfluenceCurve* curve = world.wantDefinitions && world.wantDefinitions->influenceCurve
                                                    ? &*world.wantDefinitions->influenceCurve
                                                    : nullptr;
    simPanel.aspiration.update(score, wordOf(words, person::aspirationPoints),
                               curve ? ts2::content::influencePercent(curve, wordOf(words, person::influence)) : 0,
                               std::clamp<int>(wordOf(words, person::aspirationLevel), 0, 4));
    const auto [lived, span] = lotLife.levelPair(sim);
    const ts2::panel::BandText ageText = ts2::panel::bandText(
        age, (static_cast<std::uint16_t>(wordOf(words, person::personFlags)) & kToddlerVariantBit) != 0,
        static_cast<std::uint16_t>(wordOf(words, person_word::ageDays)),
        static_cast<std::uint16_t>(wordOf(words, person_word::ageLength)), wordOf(words, person_word::elderDays));
    simPanel.age.updateForPerson(age, static_cast<int>(lived), static_cast<int>(span),
                                 {static_cast<std::int16_t>(ageText.text), ageText.number});
    static const std::vector<std::int16_t> kNoTokens;
    constexpr std::uint32_t kPageToken = 0x53F9DF4E;
    // The inventory is searched for page tokens only while tab 4 is open; otherwise the pages get
    // the shared empty list.
    if (simPanel.openTab == 4) simPanel.tab4Pages.update(age, words, lotLife.inventoryTokenValues(sim, kPageToken));
    else simPanel.tab4Pages.update(age, words, kNoTokens);
    simPanel.career.update(words, PersonWords(lotLife.simulation().vm.globals), lotLife.simulation().codeSource);
    if (simPanel.openTab == 3) simPanel.career.updateTokens(words, careerTokenCount(lotLife, sim));
    if (simPanel.openTab == 4 && simPanel.tab4Pages.chosenPage == 0x60000000)
        simPanel.tab4Pages.itemGrid.setItems(simItems(lotLife, sim));
    if (simPanel.openTab == 2)
        simPanel.tab2List.setEntries(relationshipEntries(lotLife, sim), wordOf(words, person::species));

    const std::vector<ts2::swaf::Want>& wants = lotLife.wantsOf(sim);
    const std::vector<ts2::swaf::Want>& fears = lotLife.fearsOf(sim);
    const std::uint64_t stamp = world.changeCount;
    // Building want items means text and picture lookups, so the finished lists are reused until
    // the Sim, the world's change count or either list differs, or until pictures that were still
    // outstanding last time need another try.
    if (wantsStale || sim != wantsSim || stamp != wantsWorldStamp || !sameWants(wants, cachedWants) ||
        !sameWants(fears, cachedFears)) {
        shownWantItems = wantItems(lotLife, wants);
        shownFearItems = wantItems(lotLife, fears);
        cachedWants = wants;
        cachedFears = fears;
        wantsSim = sim;
        wantsWorldStamp = stamp;
        // An item that promises a picture but lacks either size counts as loading. One such item
        // keeps wantsStale set, so both lists are rebuilt on each call until the pictures have
        // arrived.
        const auto loading = [](const WantItem& item) {
            return item.hasPicture && (!item.largePicture || !item.picture);
        };
        wantsStale = std::any_of(shownWantItems.begin(), shownWantItems.end(), loading) ||
                     std::any_of(shownFearItems.begin(), shownFearItems.end(), loading);
    }
    const std::array<std::uint32_t, 3> slots = lotLife.wantSlots(sim);
    simPanel.wantsPanel.update(shownWantItems, shownFearItems, slots[0], slots[1],
                               {sim, lotLife.wantsPending(sim), nullptr});
}

// The pet counterpart of showSimPanel: motives and age are looked up by species, and tabs 2, 3 and
// 4 are filled only while open.
void LotUi::showPetPanel(LotLife& lotLife, std::int16_t sim) {
    const PersonWords words = lotLife.personData(sim);
    const std::int16_t species = wordOf(words, person::species);
    const std::array<int, 16> motives = lotLife.motivesOf(sim);
    int values[16];
    std::copy(motives.begin(), motives.end(), values);
    petPanel.motives.update(sim, static_cast<std::int16_t>(lotLife.personWord58(sim)), species, values,
                            petPanel.openTab == 1);
    petPanel.mood.updateForPet(lotLife.moodOf(sim));
    const auto [lived, span] = lotLife.levelPair(sim);
    const ts2::panel::BandText ageText = ts2::panel::kindText(
        species, wordOf(words, person::age), static_cast<std::uint16_t>(wordOf(words, person_word::ageDays)),
        static_cast<std::uint16_t>(wordOf(words, person_word::ageLength)), wordOf(words, person_word::elderDays));
    petPanel.age.update(ts2::panel::bandPicture(species, wordOf(words, person::age)), static_cast<int>(lived),
                        static_cast<int>(span), {static_cast<std::int16_t>(ageText.text), ageText.number});
    if (petPanel.openTab == 2) petPanel.tab2List.setEntries(relationshipEntries(lotLife, sim), species);
    if (petPanel.openTab == 3) {
        // The GUID is held as two signed 16-bit words. Each half goes through an unsigned 16-bit
        // cast before joining, because a negative low half would otherwise be sign-extended over
        // the high one. High 0x1234 with low 0xABCD, stored as -21555, gives 0x1234ABCD.
        const std::uint32_t job =
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(wordOf(words, person::careerGuidHigh))) << 16 |
            static_cast<std::uint16_t>(wordOf(words, person::careerGuidLow));
        // A job counts only if the level is nonzero and the GUID leads to a known definition.
        petPanel.showJob(words, wordOf(words, person_word::jobLevel) != 0 &&
                                    lotLife.simulation().codeSource.definition(job) != nullptr);
    }
    if (petPanel.openTab == 4) petPanel.showPage4(words);
}

// Collects everything the tips depend on into a key and stops if it equals the last one, so the
// label texts are built only after a change.
void LotUi::showSimTips(LotLife& lotLife, std::int16_t selected) {
    newTipKey.clear();
    newTipKey.push_back(static_cast<std::int32_t>(lotLife.simulation().world.changeCount));
    newTipKey.push_back(selected);
    newTipKey.push_back(wordOf(lotLife.personData(selected), person::labelValue));
    const std::vector<std::int16_t>& household = lotLife.householdSims();
    for (const std::int16_t sim : household) {
        newTipKey.push_back(sim);
        newTipKey.push_back(wordOf(lotLife.personData(sim), person::labelValue));
    }
    if (newTipKey == tipKey) return;
    // Swapping instead of copying lets both vectors keep their storage for the following frames.
    std::swap(tipKey, newTipKey);
    for (const std::int16_t sim : household) skewer.setTip(sim, simTipText(lotLife, sim));
    ts2::ui::Screen* screen = uiScreen();
    if (!screen || livePanel < 0) return;
    // The portrait window has the same id in both panels, so it has to be looked up inside the one
    // in use. With no Sim selected, its tip is cleared.
    const int panel = petShown ? petLivePanel : livePanel;
    const int window = panel >= 0 ? screen->findChild(panel, kPortraitWindow) : -1;
    if (window >= 0) screen->setTipText(window, selected == 0 ? std::string() : simTipText(lotLife, selected));
}

void LotUi::showQueueIcons(LotLife& lotLife, std::int16_t sim) {
    // Both lists keep their entries' room from frame to frame: an unchanged queue takes none.
    lotLife.queueEntries(sim, queueBuffer);
    // Resizing keeps the earlier entries and their string storage, so the loop must write every
    // field of each icon, or one from the queue's previous content would remain.
    queueIcons.resize(queueBuffer.size());
    const int iconSize = static_cast<int>(interactionQueue.rowMask.width);
    for (std::size_t i = 0; i < queueBuffer.size(); ++i) {
        const LotQueueEntry& e = queueBuffer[i];
        InteractionQueue::Entry& icon = queueIcons[i];
        icon.id = e.queueId;
        icon.markA = e.active;
        icon.markB = e.stopAsked != 0;
        icon.inColumn = e.flagB != 0;
        icon.name.assign(e.name);
        // Cleared first because neither branch below is certain to supply a picture.
        icon.picture.reset();
        // A neighbor's portrait takes precedence over an object's thumbnail. The thumbnail is
        // asked for with height 0, which sharedThumbnail reads as a square of the icon size.
        if (e.iconNeighbor != 0) {
            // The loader owns the portrait; the icon only points at it.
            if (const ts2::tga::Pixels* p = simPortrait(queueLoader, lotLife, e.iconNeighbor))
                icon.picture = std::shared_ptr<const ts2::tga::Pixels>(std::shared_ptr<const ts2::tga::Pixels>(), p);
        } else if (e.iconGuid != 0 && iconSize != 0) {
            icon.picture = sharedThumbnail(lotLife, e.iconGuid, iconSize, 0, static_cast<int>(e.iconValue));
        }
    }
    interactionQueue.update(queueIcons);
}

// Active catalogs get the first look, and a hit there ends the handling. A hit on a want slot
// toggles its hold but still falls through to the skewer test.
LotUi::Action LotUi::rightClicked(int window, LotLife* lotLife, bool catalogsActive) {
    if (catalogsActive)
        if (const auto entry = catalogGrid.entryAt(window)) {
            redrawThumbnail(*entry);
            return None;
        }
    if (simPanel.expanded && lotLife)
        if (const auto slot = simPanel.wantsPanel.slotAt(window))
            lotLife->toggleHold(lotLife->selectedSim(), slot->index, slot->row == 1);
    if (const auto sim = skewer.simAt(window)) {
        // Stored before returning, since the FollowSim action itself does not say which Sim is
        // meant.
        chosenSim = *sim;
        return FollowSim;
    }
    return None;
}

} // namespace app

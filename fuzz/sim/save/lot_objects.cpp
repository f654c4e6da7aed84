// A lot package's saved objects brought to life in a World: every type the lot names has a
// definition, so damaged records, stacks, person states and lot-wide records all reach the load.
#include "content/lot_reader.hpp"
#include "formats/package.hpp"
#include "sim/save/saved_lot.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <span>

namespace {

using namespace ts2;

// Knows a definition for every GUID, a short tree in every group, and nothing else.
class AnyDefinition final : public sim::CodeSource {
public:
    // A map never moves its nodes, so the Definition pointers handed out by definition() stay
    // valid while further GUIDs are added.
    std::map<std::uint32_t, Definition> made;
    // Every tree that is found is this one object: two arguments and four default instructions.
    std::shared_ptr<const bhav::Behavior> shortTree = [] {
        auto tree = std::make_shared<bhav::Behavior>();
        tree->argumentCount = 2;
        tree->instructions.resize(4);
        return tree;
    }();
    // definitions() and globalSlots() return references, so their empty answers have to be members
    // that outlive the call.
    std::vector<std::uint32_t> none;
    std::vector<slot::Entry> noSlots;

    // Ids divisible by three have no tree, so the load meets both answers: id 6 gives null and id
    // 7 gives shortTree.
    std::shared_ptr<const bhav::Behavior> tree(std::uint32_t, std::uint16_t id) override {
        return id % 3 == 0 ? nullptr : shortTree;
    }
    const std::vector<std::int16_t>* constants(std::uint32_t, std::uint16_t) override { return nullptr; }
    std::uint32_t semiGlobalGroup(std::uint32_t group) override { return group + 1; }
    // Builds a definition from the GUID's own bits the first time it is asked for, and returns the
    // same pointer on later calls. Multiples of five give null, which makes the load deal with
    // unknown types too.
    const Definition* definition(std::uint32_t guid) override {
        if (guid % 5 == 0) return nullptr;
        auto [it, fresh] = made.try_emplace(guid);
        if (fresh) {
            // Only the low half of the GUID goes into the group: 0x12345678 gives 0x7F005678, and
            // GUIDs with equal low halves share a group.
            it->second.group = 0x7F000000 | (guid & 0xFFFF);
            it->second.type.words.assign(80, 0);
            // Even GUIDs get 2 here and odd ones 0, so both kinds of type turn up in one lot.
            it->second.type.words[9] = guid % 2 == 0 ? 2 : 0;
            // The GUID is split over two words, low half first: 0x12345678 puts 0x5678 in word 14
            // and 0x1234 in word 15.
            it->second.type.words[14] = static_cast<std::uint16_t>(guid);
            it->second.type.words[15] = static_cast<std::uint16_t>(guid >> 16);
            // The remainders vary the shape of the types: this word runs from 0 to 3 and the slot
            // count below from 0 to 2.
            it->second.type.words[59] = static_cast<std::uint16_t>(guid % 4);
            it->second.kindZeroSlotCount = guid % 3;
        }
        return &it->second;
    }
    std::optional<std::string> text(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<std::string> textDescription(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<tga::Pixels> image(std::uint32_t, std::uint16_t, std::uint32_t) override { return {}; }
    std::optional<std::string> catalogText(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<std::string> interactionText(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<std::uint16_t> treeIdByName(std::uint32_t, std::string_view) override { return {}; }
    std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t, std::uint16_t) override {
        return nullptr;
    }
    const FunctionTable* objectFunctions(const Definition&) override { return nullptr; }
    const Definition* addDefinition(Definition) override { return nullptr; }
    const Definition* masterDefinition(const Definition&) override { return nullptr; }
    std::vector<const Definition*> multiTileParts(const Definition&) override { return {}; }
    const std::vector<std::uint32_t>& definitions() override { return none; }
    std::vector<std::uint32_t> definitionGuids() override { return {}; }
    const TextMap* ageData(std::uint32_t) override { return nullptr; }
    std::optional<std::vector<std::byte>> resource(std::uint32_t, std::uint32_t) override { return {}; }
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t, std::uint32_t) override {
        return {};
    }
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t) override {
        return {};
    }
    const fcns::Constants* autonomyTuning() override { return nullptr; }
    const std::vector<slot::Entry>& globalSlots() override { return noSlots; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    content::Lot lot;
    try {
        dbpf::Package package(std::span(reinterpret_cast<const std::byte*>(data), size));
        lot = content::readLot(package);
    } catch (const std::exception&) {
        // A package or lot that the readers refuse is an ordinary end of the run; only lots they
        // accept go on to the load.
        return 0;
    }
    // Locals are destroyed in reverse order, so code outlives world, and any definition pointer
    // held by the world's objects stays good until they are gone.
    AnyDefinition code;
    sim::World world;
    // The load itself must not throw for any lot the reader accepts.
    const auto loaded = sim::loadSavedObjects(lot, code, world);
    // Runs the removal pass over whatever the load left behind, so a half-restored object has to
    // survive that as well.
    world.collectRemoved();
    (void)loaded;
    return 0;
}

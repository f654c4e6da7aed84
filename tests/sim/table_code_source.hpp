/*
 * Answers interaction tables from a map of its own and passes the other lookups on to the
 * FakeCodeSource it holds. A test fills base with trees, texts and definitions, fills tables with
 * interaction tables, and gives the machine this object as its one code source.
 */
#pragma once
// The in-memory code source with interaction tables by (group, id) as well.

#include "fake_code_source.hpp"

namespace ts2::test {

// base is a member and not a parent class, so nothing comes through by inheritance. A lookup added
// to sim::CodeSource needs its own forwarding line here before the answer of base can reach the
// caller.
class TableCodeSource final : public sim::CodeSource {
public:
    // Public so that tests can fill it directly; this class adds no setters.
    FakeCodeSource base;
    // The tables are shared, so one that a caller still holds outlives its removal from the map.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::shared_ptr<const ttab::InteractionTable>> tables;

    std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t group, std::uint16_t id) override {
        // base is not asked when the key is missing: a table has to be in this map to be found,
        // and otherwise the answer is null.
        const auto it = tables.find({group, id});
        return it == tables.end() ? nullptr : it->second;
    }
    std::shared_ptr<const bhav::Behavior> tree(std::uint32_t g, std::uint16_t id) override { return base.tree(g, id); }
    const std::vector<std::int16_t>* constants(std::uint32_t g, std::uint16_t id) override {
        return base.constants(g, id);
    }
    std::uint32_t semiGlobalGroup(std::uint32_t g) override { return base.semiGlobalGroup(g); }
    const Definition* definition(std::uint32_t guid) override { return base.definition(guid); }
    std::optional<std::string> text(std::uint32_t g, std::uint16_t i, std::size_t e) override {
        return base.text(g, i, e);
    }
    std::optional<std::string> textDescription(std::uint32_t g, std::uint16_t i, std::size_t e) override {
        return base.textDescription(g, i, e);
    }
    std::optional<tga::Pixels> image(std::uint32_t g, std::uint16_t i, std::uint32_t s) override {
        return base.image(g, i, s);
    }
    std::optional<std::string> catalogText(std::uint32_t g, std::uint16_t i, std::size_t e) override {
        return base.catalogText(g, i, e);
    }
    std::optional<std::string> interactionText(std::uint32_t g, std::uint16_t i, std::size_t e) override {
        return base.interactionText(g, i, e);
    }
    std::optional<std::uint16_t> treeIdByName(std::uint32_t g, std::string_view n) override {
        return base.treeIdByName(g, n);
    }
    const FunctionTable* objectFunctions(const Definition& d) override { return base.objectFunctions(d); }
    // d arrives by value and is moved on, so base receives the definition itself without a further
    // copy.
    const Definition* addDefinition(Definition d) override { return base.addDefinition(std::move(d)); }
    const Definition* masterDefinition(const Definition& d) override { return base.masterDefinition(d); }
    std::vector<const Definition*> multiTileParts(const Definition& d) override { return base.multiTileParts(d); }
    // Hands through the reference that base gives, with no copy made here, so callers should not
    // keep it longer than this object lives.
    const std::vector<std::uint32_t>& definitions() override { return base.definitions(); }
    std::vector<std::uint32_t> definitionGuids() override { return base.definitionGuids(); }
    const TextMap* ageData(std::uint32_t g) override { return base.ageData(g); }
    std::optional<std::vector<std::byte>> resource(std::uint32_t t, std::uint32_t g) override {
        return base.resource(t, g);
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t t,
                                                                               std::uint32_t g) override {
        return base.resourceList(t, g);
    }
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t g) override {
        return base.resourcesOfGroup(g);
    }
    const fcns::Constants* autonomyTuning() override { return base.autonomyTuning(); }
    const std::vector<slot::Entry>& globalSlots() override { return base.globalSlots(); }
};

} // namespace ts2::test

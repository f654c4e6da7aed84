/*
 * Answers the code-source interface from maps that a test fills directly or through addTree and
 * define. A lookup that finds no entry gives null or nullopt, except semiGlobalGroup, which gives
 * back the group it was asked about. The pointers handed out lead into the maps' own entries,
 * which don't move when others are added, so they hold until the entry is erased or the source is
 * destroyed. Queries without a map behind them give a fixed null or empty answer.
 */
#pragma once
// A code source held in memory: trees, definitions, function tables, texts and constants
// put in by the test.

#include "sim/vm/code_source.hpp"

#include "formats/behavior.hpp"

#include <map>
#include <memory>
#include <tuple>

namespace ts2::test {

class FakeCodeSource final : public sim::CodeSource {
public:
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::shared_ptr<const bhav::Behavior>> trees;
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::vector<std::int16_t>> constantTables;
    std::map<std::uint32_t, std::uint32_t> semiGlobals;
    std::map<std::uint32_t, Definition> definitionsByGuid;
    std::map<std::uint32_t, FunctionTable> functionTables; // by definition group
    std::map<std::tuple<std::uint32_t, std::uint16_t, std::size_t>, std::string> texts;
    std::map<std::tuple<std::uint32_t, std::uint16_t, std::size_t>, std::string> catalogTexts;
    std::vector<std::uint32_t> guids;
    // Stays empty unless a test fills it; it is a member because globalSlots returns a reference,
    // which needs something that outlives the call.
    std::vector<slot::Entry> noSlots;

    void addTree(std::uint32_t group, std::uint16_t id, bhav::Behavior tree) {
        // A second tree under the same key replaces the first, but whoever still holds the old
        // shared pointer keeps the old tree.
        trees[{group, id}] = std::make_shared<const bhav::Behavior>(std::move(tree));
    }
    // Words 14 and 15 are overwritten with the low and high halves of the guid: 0x12345678 puts
    // 0x5678 in word 14 and 0x1234 in word 15. The returned reference is to the stored entry, so a
    // test can go on changing the definition after the call.
    Definition& define(std::uint32_t guid, std::uint32_t group, std::vector<std::uint16_t> words) {
        // A shorter list is padded with zeros so that indexes 14 and 15 exist; a longer one keeps
        // its extra words.
        if (words.size() < 16) words.resize(16, 0);
        words[14] = static_cast<std::uint16_t>(guid);
        words[15] = static_cast<std::uint16_t>(guid >> 16);
        auto& definition = definitionsByGuid[guid];
        definition.group = group;
        definition.type.name = "object";
        definition.type.words = std::move(words);
        guids.push_back(guid);
        return definition;
    }

    std::shared_ptr<const bhav::Behavior> tree(std::uint32_t group, std::uint16_t id) override {
        const auto it = trees.find({group, id});
        return it == trees.end() ? nullptr : it->second;
    }
    const std::vector<std::int16_t>* constants(std::uint32_t group, std::uint16_t id) override {
        const auto it = constantTables.find({group, id});
        return it == constantTables.end() ? nullptr : &it->second;
    }
    std::uint32_t semiGlobalGroup(std::uint32_t group) override {
        const auto it = semiGlobals.find(group);
        return it == semiGlobals.end() ? group : it->second;
    }
    const Definition* definition(std::uint32_t guid) override {
        const auto it = definitionsByGuid.find(guid);
        return it == definitionsByGuid.end() ? nullptr : &it->second;
    }
    std::optional<std::string> text(std::uint32_t group, std::uint16_t instance, std::size_t entry) override {
        const auto it = texts.find({group, instance, entry});
        // The explicit optional is needed because nullopt and a plain string have no common type
        // for the conditional.
        return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> textDescription(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<tga::Pixels> image(std::uint32_t, std::uint16_t, std::uint32_t) override { return {}; }
    std::optional<std::string> catalogText(std::uint32_t group, std::uint16_t instance, std::size_t entry) override {
        const auto it = catalogTexts.find({group, instance, entry});
        return it == catalogTexts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> interactionText(std::uint32_t, std::uint16_t, std::size_t) override { return {}; }
    std::optional<std::uint16_t> treeIdByName(std::uint32_t, std::string_view) override { return {}; }
    std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t, std::uint16_t) override {
        return nullptr;
    }
    const FunctionTable* objectFunctions(const Definition& definition) override {
        // The key is the definition's group, not its guid, so definitions that share a group share
        // one function table.
        const auto it = functionTables.find(definition.group);
        return it == functionTables.end() ? nullptr : &it->second;
    }
    const Definition* addDefinition(Definition definition) override {
        // The guid is read before the move, which may leave the definition's words empty. The guid
        // list isn't touched here, so definitions() shows what define put in.
        const auto guid = definition.type.guid();
        return &(definitionsByGuid[guid] = std::move(definition));
    }
    const Definition* masterDefinition(const Definition&) override { return nullptr; }
    std::vector<const Definition*> multiTileParts(const Definition&) override { return {}; }
    const std::vector<std::uint32_t>& definitions() override { return guids; }
    std::vector<std::uint32_t> definitionGuids() override { return guids; }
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

} // namespace ts2::test

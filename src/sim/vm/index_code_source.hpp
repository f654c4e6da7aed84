#pragma once
// The code source over the install's resource index: every resource is read and
// parsed at most once per key (failures included) and kept for the code
// source's life, so behaviour code that asks for the same tree every tick costs
// one hash look-up. Object definitions are indexed by GUID on first use.

#include "content/resource_index.hpp"
#include "sim/vm/code_source.hpp"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace ts2::sim {

class IndexCodeSource final : public CodeSource {
public:
    explicit IndexCodeSource(content::ResourceIndex& index);
    ~IndexCodeSource() override;

    // Texts of string lists the lot's packages lack (the user-interface data's texts).
    std::function<std::vector<std::string>(std::uint32_t group, std::uint16_t instance)> textFallback;
    // Which definitions' packages count for definitionGuids.
    std::function<bool(std::int64_t package)> packageFilter;

    std::shared_ptr<const bhav::Behavior> tree(std::uint32_t group, std::uint16_t id) override;
    const std::vector<std::int16_t>* constants(std::uint32_t group, std::uint16_t id) override;
    std::uint32_t semiGlobalGroup(std::uint32_t group) override;
    const Definition* definition(std::uint32_t guid) override;
    std::optional<std::string> text(std::uint32_t group, std::uint16_t instance, std::size_t entry) override;
    std::optional<std::string> textDescription(std::uint32_t group, std::uint16_t instance, std::size_t entry) override;
    std::optional<tga::Pixels> image(std::uint32_t group, std::uint16_t instance, std::uint32_t sizeLimit) override;
    std::optional<std::string> catalogText(std::uint32_t group, std::uint16_t instance, std::size_t entry) override;
    std::optional<std::string> interactionText(std::uint32_t group, std::uint16_t instance, std::size_t entry) override;
    std::optional<std::uint16_t> treeIdByName(std::uint32_t group, std::string_view name) override;
    std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t group, std::uint16_t id) override;
    const FunctionTable* objectFunctions(const Definition& definition) override;
    const Definition* addDefinition(Definition definition) override;
    const Definition* masterDefinition(const Definition& definition) override;
    std::vector<const Definition*> multiTileParts(const Definition& definition) override;
    const std::vector<std::uint32_t>& definitions() override;
    std::vector<std::uint32_t> definitionGuids() override;
    const TextMap* ageData(std::uint32_t group) override;
    std::optional<std::vector<std::byte>> resource(std::uint32_t type, std::uint32_t group) override;
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t type,
                                                                               std::uint32_t group) override;
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t group) override;
    const fcns::Constants* autonomyTuning() override;
    const std::vector<slot::Entry>& globalSlots() override;

    // The group whose trees, constant tables, function tables and tree names
    // serve this group (a Sim's definition borrows another definition's code).
    std::uint32_t codeGroup(std::uint32_t group);
    // Texts of one column (0 values, 1 descriptions) of a string list, language 1.
    const std::vector<std::string>& stringList(std::uint32_t type, std::uint32_t group, std::uint16_t instance,
                                               int column);
    // Whether the group holds at least one tree.
    bool groupHasTrees(std::uint32_t group) const { return treeGroups.contains(group); }

private:
    static std::uint64_t key(std::uint32_t group, std::uint16_t id) { return std::uint64_t(group) << 16 | id; }
    void buildIndex();
    std::optional<std::vector<std::byte>> readKey(std::uint32_t type, std::uint32_t group, std::uint32_t instance);

    content::ResourceIndex& index;
    std::unordered_map<std::uint32_t, std::uint32_t> semiGlobals;
    std::unordered_set<std::uint32_t> treeGroups;

    std::unordered_map<std::uint64_t, std::shared_ptr<const bhav::Behavior>> trees;
    std::unordered_map<std::uint64_t, std::optional<std::vector<std::int16_t>>> constantTables;
    std::unordered_map<std::uint64_t, std::shared_ptr<const ttab::InteractionTable>> interactionTables;
    std::unordered_map<std::uint64_t, std::optional<FunctionTable>> functionTables;
    std::unordered_map<std::uint32_t, std::optional<TextMap>> ageDataCache;
    std::unordered_map<dbpf::ResourceKey, std::vector<std::string>> stringColumns[2];

    bool indexBuilt = false;
    std::unordered_map<std::uint32_t, std::unique_ptr<Definition>> definitionMap;
    std::vector<std::uint32_t> guidList;
    std::vector<std::pair<std::uint32_t, std::int64_t>> entryList;
    std::unordered_map<std::uint64_t, std::uint32_t> masters;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> parts;
    std::unordered_map<std::uint32_t, std::uint32_t> personCode;

    bool namesBuilt = false;
    std::unordered_map<std::uint32_t, std::unordered_map<std::string, std::uint16_t>> treeNames;

    bool tuningRead = false;
    std::optional<fcns::Constants> tuning;
    bool slotsRead = false;
    std::vector<slot::Entry> globalSlotList;
};

} // namespace ts2::sim

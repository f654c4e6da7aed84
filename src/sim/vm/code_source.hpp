#pragma once
// Where the behaviour machine takes its code and object resources from: trees,
// constant tables, semi-global groups, interaction and function tables, texts,
// pictures, object definitions, age data, raw resources, the autonomy tuning
// and the global slots. The machine holds a pointer to one and never owns it.

#include "formats/constants.hpp"
#include "formats/interaction_table.hpp"
#include "formats/resource_key.hpp"
#include "formats/slot.hpp"
#include "formats/tga.hpp"
#include "sim/world.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::bhav {
struct Behavior;
}

namespace ts2::sim {

// An object's GUID from its definition words: word 14 | word 15 << 16, a
// missing word counting as 0.
std::uint32_t definitionGuid(std::span<const std::uint16_t> words);

class CodeSource {
public:
    // One indexed object definition.
    struct Definition {
        std::uint32_t group = 0;
        ObjectType type;
        std::uint64_t instance = 0; // low 32 bits the instance, high 32 the high instance
        std::uint64_t kindZeroSlotCount = 0;
        std::vector<slot::Entry> kindThreeSlots;
        std::vector<slot::Entry> kindZeroSlots; // heights settled
        std::vector<slot::Entry> kindFourSlots;
    };

    using TextMap = std::map<std::string, std::string>;
    using FunctionTable = std::vector<objf::FunctionEntry>;

    CodeSource() = default;
    CodeSource(const CodeSource&) = delete;
    CodeSource& operator=(const CodeSource&) = delete;
    virtual ~CodeSource() = default;

    virtual std::shared_ptr<const bhav::Behavior> tree(std::uint32_t group, std::uint16_t id) = 0;
    virtual const std::vector<std::int16_t>* constants(std::uint32_t group, std::uint16_t id) = 0;
    virtual std::uint32_t semiGlobalGroup(std::uint32_t group) = 0;
    virtual const Definition* definition(std::uint32_t guid) = 0;
    virtual std::optional<std::string> text(std::uint32_t group, std::uint16_t instance, std::size_t entry) = 0;
    virtual std::optional<std::string> textDescription(std::uint32_t group, std::uint16_t instance,
                                                       std::size_t entry) = 0;
    virtual std::optional<tga::Pixels> image(std::uint32_t group, std::uint16_t instance, std::uint32_t sizeLimit) = 0;
    virtual std::optional<std::string> catalogText(std::uint32_t group, std::uint16_t instance, std::size_t entry) = 0;
    virtual std::optional<std::string> interactionText(std::uint32_t group, std::uint16_t instance,
                                                       std::size_t entry) = 0;
    virtual std::optional<std::uint16_t> treeIdByName(std::uint32_t group, std::string_view name) = 0;
    virtual std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t group, std::uint16_t id) = 0;
    virtual const FunctionTable* objectFunctions(const Definition& definition) = 0;
    virtual const Definition* addDefinition(Definition definition) = 0;
    virtual const Definition* masterDefinition(const Definition& definition) = 0;
    virtual std::vector<const Definition*> multiTileParts(const Definition& definition) = 0;
    virtual const std::vector<std::uint32_t>& definitions() = 0;
    virtual std::vector<std::uint32_t> definitionGuids() = 0;
    virtual const TextMap* ageData(std::uint32_t group) = 0;
    virtual std::optional<std::vector<std::byte>> resource(std::uint32_t type, std::uint32_t group) = 0;
    virtual std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t type,
                                                                                       std::uint32_t group) = 0;
    virtual std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t group) = 0;
    virtual const fcns::Constants* autonomyTuning() = 0;
    virtual const std::vector<slot::Entry>& globalSlots() = 0;
};

} // namespace ts2::sim

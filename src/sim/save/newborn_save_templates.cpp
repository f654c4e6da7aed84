/*
 * Builds the package of a new character out of template resources. characterPackageFromTemplates
 * re-keys the resources it keeps and rebuilds the object definition through
 * characterObjectDefinition, then reads from that definition the instance under which the catalog
 * texts are stored. For that reason the texts go in only after the loop over the templates. An
 * unusable template or name throws, while freeCharacterFileStem reports a full range with an empty
 * string.
 */
#include "sim/save/newborn_save.hpp"

#include "formats/byte_append.hpp"
#include "formats/text_list.hpp"
#include "platform/lowercase.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace ts2::sim {

namespace {

constexpr std::size_t kNameField = 64;
constexpr std::size_t kWordsEnd = 280;
constexpr std::size_t kTrailingNameAt = 284;
constexpr std::string_view kNeedsText = "Sims 2 EP16: Needs Text";

[[noreturn]] void fail(std::string_view what) { throw std::runtime_error(fmt::format("character file: {}", what)); }

std::uint32_t readU32(std::span<const std::byte> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// Words are little-endian and counted from the end of the name field, so word 41 sits at byte 64 +
// 2 * 41 = 146.
std::uint16_t readWord(std::span<const std::byte> bytes, std::size_t word) {
    const std::size_t at = kNameField + 2 * word;
    return static_cast<std::uint16_t>(std::uint16_t(bytes[at]) | std::uint16_t(bytes[at + 1]) << 8);
}

void writeWord(std::vector<std::byte>& bytes, std::size_t word, std::uint16_t value) {
    const std::size_t at = kNameField + 2 * word;
    bytes[at] = std::byte(value & 0xFF);
    bytes[at + 1] = std::byte(value >> 8);
}

// A 32-bit value in two words, low word first.
void writeWords(std::vector<std::byte>& bytes, std::size_t word, std::uint32_t value) {
    writeWord(bytes, word, static_cast<std::uint16_t>(value & 0xFFFF));
    writeWord(bytes, word + 1, static_cast<std::uint16_t>(value >> 16));
}

// Makes three entries per language in the order name, empty, description. Without a language table
// only language 1 gets them, from the character's own first name and description.
str::TextList catalogTexts(const NewCharacter& character) {
    str::TextList list;
    if (character.namesByLanguage.empty()) {
        list.entries = {{1, character.firstName, std::string(kNeedsText)},
                        {1, "", std::string(kNeedsText)},
                        {1, character.description, std::string(kNeedsText)}};
        return list;
    }
    for (std::size_t i = 0; i < character.namesByLanguage.size(); ++i) {
        // Past 255 the code wraps and the text list writer refuses the order.
        const auto language = static_cast<std::uint8_t>(i + 1);
        const auto& [name, description] = character.namesByLanguage[i];
        list.entries.push_back({language, name, std::string(kNeedsText)});
        list.entries.push_back({language, "", ""});
        list.entries.push_back({language, description, std::string(kNeedsText)});
    }
    return list;
}

} // namespace

std::vector<std::byte> characterObjectDefinition(std::span<const std::byte> templateBytes,
                                                 const NewCharacter& character) {
    // Has to come before the layout check: it guarantees that the four length bytes at 280 exist
    // and keeps the subtraction there from wrapping below zero.
    if (templateBytes.size() < kTrailingNameAt) fail("template object definition too short");
    if (templateBytes.size() - kTrailingNameAt != readU32(templateBytes, kWordsEnd))
        fail("template object definition of a layout not known");
    const std::string name = character.fileStem + " - " + character.firstName;
    // At most 63 bytes pass, so the cleared 64-byte field keeps at least one zero after the name.
    if (name.size() >= kNameField) fail("name too long");

    // Only the first 280 bytes are taken over. The template's length and trailing name are dropped
    // and written anew at the end, so the result passes the same layout check as the template.
    std::vector<std::byte> out(templateBytes.begin(), templateBytes.begin() + kWordsEnd);
    std::fill(out.begin(), out.begin() + kNameField, std::byte{0});
    std::memcpy(out.data(), name.data(), name.size());
    writeWord(out, 9, 2);
    writeWords(out, 14, character.guid);
    writeWords(out, 29, character.guid);
    writeWords(out, 70, character.templateGuid);
    appendU32(out, static_cast<std::uint32_t>(name.size()));
    for (const char c : name) out.push_back(static_cast<std::byte>(c));
    return out;
}

dbpf::PackageImage characterPackageFromTemplates(std::span<const TemplateResource> templates,
                                                 const NewCharacter& character,
                                                 std::span<const std::byte> installedPacks) {
    if (character.firstName.empty()) fail("no first name");
    dbpf::PackageImage image;
    std::optional<std::uint16_t> textInstance;
    for (const auto& resource : templates) {
        if (resource.key.type == kNameReferenceType) continue;
        // Type and both halves of the instance carry over from the template; only the second field
        // is replaced.
        const dbpf::ResourceKey key{resource.key.type, 0xFFFFFFFF, resource.key.instance, resource.key.instanceHigh};
        if (resource.key.type == kObjectDefinitionType) {
            auto definition = characterObjectDefinition(resource.bytes, character);
            // Must be read before the move on the next line hands the vector away.
            textInstance = readWord(definition, 41);
            image.put(key, std::move(definition));
        } else {
            image.put(key, resource.bytes);
        }
    }
    if (!textInstance) fail("template without an object definition");
    image.put({kCatalogTextType, 0xFFFFFFFF, *textInstance, 0}, str::writeTextList(catalogTexts(character)));
    image.put({kInstalledPacksType, 1, 0, 0}, std::vector<std::byte>(installedPacks.begin(), installedPacks.end()));
    return image;
}

// The existing names must carry the .package ending, because candidates are compared with it,
// ignoring case. With N001_User00000.package taken, prefix N001 gives N001_User00001; once 00000
// to 31999 are used up the result is empty.
std::string freeCharacterFileStem(const std::string& prefix, std::span<const std::string> existingNames) {
    std::unordered_set<std::string> taken;
    for (const auto& name : existingNames) taken.insert(lowercase(name));
    for (int n = 0; n < 32000; ++n) {
        std::string stem = fmt::format("{}_User{:05d}", prefix, n);
        if (!taken.contains(lowercase(stem) + ".package")) return stem;
    }
    return {};
}

std::vector<std::string> textsInEveryLanguage(const std::vector<std::vector<std::string>>& table, std::size_t column) {
    // Without a first row holding the column there is nothing to fall back on: empty texts.
    const std::string fallback = !table.empty() && column < table[0].size() ? table[0][column] : std::string();
    std::vector<std::string> texts(kGameLanguages, fallback);
    // Starts at row 1 because row 0 already supplied the fallback. A missing row, a short row or a
    // blank cell keeps that fallback, and rows past kGameLanguages are ignored.
    for (std::size_t i = 1; i < kGameLanguages && i < table.size(); ++i)
        if (column < table[i].size() && !table[i][column].empty()) texts[i] = table[i][column];
    return texts;
}

} // namespace ts2::sim

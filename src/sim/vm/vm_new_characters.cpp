// Make New Character (opcode 19): new neighbors made while a lot plays, from a template
// character or as the babies of two neighbors, each with a fresh object definition, a record in
// the saved neighborhood and names. The draws' order is the game's and must not change.

#include "sim/save/newborn_save.hpp"
#include "sim/save/newborn_save_genetics.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <array>
#include <string>

namespace ts2::sim {

// Adds neighbors to the saved neighborhood for a running behaviour tree. makeNewCharacter reads
// the operands and either builds one character from a template or hands over to makeChildren,
// which calls makeChild once per baby. Both routes copy a template definition under a fresh GUID,
// fill a neighbor record, pass it to addNeighbor and set names afterwards, because names are keyed
// by the id that call returns. The new ids go back to the script in the stack object's first
// object array. Draws come from three shared streams: the execution's own, the world's genetics
// stream and its name stream.
SimObject* World::findSimOfNeighbor(std::int16_t neighbor) {
    for (const auto& [id, o] : objects)
        if (!o->removed && o->isPerson() && neighborIdOf(*o) == neighbor) return o.get();
    return nullptr;
}

namespace vm_detail {

namespace {

// Person data is sized to this many words before fields are written by index, and makeChild drops
// inherited entries that lie beyond it.
constexpr std::size_t kNewPersonDataSize = 231;
// The built-in template characters by species index: human, large dog, small dog, cat.
constexpr std::array<std::uint32_t, 4> kTemplates{0x7FD96B54, 0x0F83C946, 0x111D8FFF, 0x911D900A};
// Templates whose characters keep no names per language.
constexpr std::array<std::uint32_t, 2> kWithoutLanguageNames{0x8EA1056C, 0xCF99CB2E};

// Turns a one-bit age flag into the age code stored in person data. Flags 8 and 64 share code 19,
// so the caller has to mark 64 separately; flag 16 has no case and takes the default 51.
std::int16_t ageCodeOf(std::int32_t flag) {
    switch (flag) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 16;
    case 8: return 19;
    case 32: return 1;
    case 64: return 19;
    default: return 51;
    }
}

// Gives the index into kTemplates for a species flag. Flag 1 and unknown flags fall to 0, the
// human template, so the result is a valid index for any input.
std::uint32_t speciesIndexOf(std::uint16_t flag) {
    switch (flag) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
    }
}

// Writes value low byte first into the four-byte slot number at, so slot 1 covers bytes 4 to 7.
// The array has room for slots 0 to 3.
void putValue(std::array<std::uint8_t, 16>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The inverse of genesOfProperties: gene n's first allele under key n, its second under 0x10000000 + n.
std::map<std::string, std::string> propertiesOfGenes(const GeneMap& genes) {
    std::map<std::string, std::string> properties;
    for (const auto& [n, alleles] : genes) {
        properties[std::to_string(n)] = alleles.first;
        // Keys are decimal text, so the second allele of gene 1 is stored under "268435457".
        properties[std::to_string(0x10000000u + n)] = alleles.second;
    }
    return properties;
}

} // namespace

// Returns true once the character exists and false when its template, the neighborhood or the new
// id is unavailable. The empty result comes from makeChildren alone and makes the instruction run
// again. Bad operands end in stop, which does not come back, so the lines after each check rely on
// it.
std::optional<bool> Execution::makeNewCharacter(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t flags = in.operands[9];
    World& w = world();
    const std::int16_t stackId = stackObjectId();
    SimObject* stack = w.object(stackId);
    if (!stack) stop(2, "stack object does not exist", std::to_string(stackId));
    if (stack->objectArrays.empty()) stop(2, "bad object array", "0");
    if (flags & 0x10) stop(3, "Make New Character from an inventory token");
    std::optional<std::uint32_t> given;
    if (flags & 0x08) {
        // The casts to 16 bits keep a negative temp from spreading its sign into the high half:
        // temp 0 = -1 gives 0xFFFF, not 0xFFFFFFFF.
        const std::uint32_t g =
            static_cast<std::uint16_t>(tempValue(0)) | std::uint32_t(static_cast<std::uint16_t>(tempValue(1))) << 16;
        const CodeSource::Definition* d = code ? code->definition(g) : nullptr;
        if (!d) stop(2, "you sent me a crappy GUID, please fix it", hexText(g, 8));
        if (d->type.words.size() >= 10 && d->type.words[9] == 17)
            stop(2, "a new character can't be made from this object type", hexText(g, 8));
        given = g;
    }
    // Taken before the locals are read, because babies use other operands and must not consume the
    // age and sex rolls below.
    if (flags & 0x01) return makeChildren(in, frame, given, *stack);

    const auto local = [&](std::uint8_t n) {
        if (n >= frame.locals.size()) stop(2, "local index out of range", std::to_string(n));
        return frame.locals[n];
    };
    std::int32_t ageFlag = local(in.operands[1]);
    // The roll gives a flag from 1 to 32, so flag 64 is reached through the local alone.
    if (ageFlag <= 0) ageFlag = 1 << randomRollBelow(*random, 6);
    const std::int16_t sexLocal = local(in.operands[2]);
    // 1 stays 1 and other positive values become 2. Zero or less rolls, with 0 to 49 giving 2 and
    // 50 to 99 giving 1; a fixed sex uses up no draw.
    const std::int32_t sex = sexLocal == 1 ? 1 : sexLocal > 0 ? 2 : (randomRollBelow(*random, 100) < 50 ? 2 : 1);
    // The unsigned cast turns a negative local into a large number, so the single upper check also
    // keeps the kTemplates index in range.
    const auto species = static_cast<std::uint16_t>(local(in.operands[14]));
    if (species > 3) stop(2, "species of a new character out of range", std::to_string(species));
    const std::int32_t kept = local(in.operands[0]);
    std::uint32_t extra = 0;
    // The extra value stays 0 without flag 0x40. With it, 0x80 selects temps 2 and 3, low word
    // first, and otherwise operands 10 to 13 hold it low byte first.
    if (flags & 0x40)
        extra = (flags & 0x80) ? (static_cast<std::uint16_t>(tempValue(2)) |
                                  std::uint32_t(static_cast<std::uint16_t>(tempValue(3))) << 16)
                               : (in.operands[10] | in.operands[11] << 8 | in.operands[12] << 16 |
                                  std::uint32_t(in.operands[13]) << 24);

    const CodeSource::Definition* found = code ? code->definition(given.value_or(kTemplates[species])) : nullptr;
    if (!found || !w.savedNeighborhood) return false;
    // Copied because registerCharacterDefinition adds to the same code source, and the template is
    // still needed afterwards for naming.
    const CodeSource::Definition base = *found;
    SavedNeighborhood::Neighbor record;
    // Shifting a 32-bit draw right by 29 leaves 0 to 7, the top three bits of the new GUID.
    record.guid = registerCharacterDefinition(base, randomDraw(*random) >> 29);
    auto& pd = record.personData;
    pd.assign(kNewPersonDataSize, 0);
    pd[person::species] = static_cast<std::int16_t>(species);
    pd[person::age] = ageCodeOf(ageFlag);
    // Tells flag 64 apart from flag 8, since both store age code 19.
    if (ageFlag == 64) pd[person::youngAdult] = 1;
    pd[person::gender] = sex == 1 ? 1 : 0;
    initNewCharacterData(pd, static_cast<std::int16_t>(record.guid & 0xFFFF), w.geneticsRandom);
    pd[82] = 500;
    putValue(record.bytes, 0, static_cast<std::uint32_t>(ageFlag));
    putValue(record.bytes, 1, static_cast<std::uint32_t>(sex));
    putValue(record.bytes, 2, static_cast<std::uint32_t>(kept));
    putValue(record.bytes, 3, extra);
    record.flag = 1;
    // The record is moved away here, so the steps after it work from the id, the template copy and
    // the locals.
    const auto id = w.addNeighbor(std::move(record));
    if (!id) return false;
    nameNewCharacter(*id, base, species, sex);
    // Replaces the whole array, so the script finds exactly one id in it.
    stack->objectArrays[0].assign(1, *id);
    return true;
}

// Makes the babies in one pass and answers in the next. Both parents and the count are checked
// before the first baby is made. A baby that makeChild can't produce is skipped, so the array may
// end up shorter than the count.
std::optional<bool> Execution::makeChildren(const bhav::Instruction& in, Frame& frame,
                                            std::optional<std::uint32_t> templateGuid, SimObject& stack) {
    // The instruction runs again on the next tick, and then only answers.
    if (frame.newCharacterFlag) {
        // Cleared so that a later instruction in the same frame makes babies again instead of just
        // answering.
        frame.newCharacterFlag = 0;
        return true;
    }
    stack.objectArrays[0].clear();
    // Operand 6 is the owner and operands 7 and 8 the index, low byte first; the second parent
    // uses operands 3 to 5 in the same way.
    const std::int16_t a = parentOperand(in, frame, in.operands[6],
                                         static_cast<std::uint16_t>(in.operands[7] | in.operands[8] << 8), 0x02);
    const std::int16_t b = parentOperand(in, frame, in.operands[3],
                                         static_cast<std::uint16_t>(in.operands[4] | in.operands[5] << 8), 0x04);
    const std::int16_t count = tempValue(0);
    if (count < 1 || count > 10) stop(2, "number of new characters out of range", std::to_string(count));
    // Zero is how parentOperand reports an object id that names no object.
    if (a == 0 || b == 0) stop(2, "neighbor not found", "0");
    const std::uint16_t fa = speciesFlagOf(a), fb = speciesFlagOf(b);
    // Mask 0x6 covers both dog sizes, so 2 with 4 is accepted while 2 with 8 stops.
    if (fa != fb && !((fa & 0x6) && (fb & 0x6)))
        stop(2, "parents of different species", std::to_string(fa) + " " + std::to_string(fb));
    for (std::int16_t i = 0; i < count; ++i)
        if (const auto child = makeChild(a, b, templateGuid)) stack.objectArrays[0].push_back(*child);
    frame.newCharacterFlag = 1;
    return std::nullopt;
}

// Resolves one parent to a neighbor id. With the mask bit set the value is already such an id and
// must have a saved record; otherwise it is an object id, translated through that object's GUID. A
// missing object gives 0 for the caller to reject.
std::int16_t Execution::parentOperand(const bhav::Instruction& in, Frame& frame, std::uint8_t owner,
                                      std::uint16_t index, std::uint8_t mask) {
    const auto v = static_cast<std::int16_t>(read(owner, index, frame));
    World& w = world();
    if (in.operands[9] & mask) {
        if (!w.savedNeighborRecord(v)) stop(2, "neighbor not found", std::to_string(v));
        return v;
    }
    const SimObject* o = w.object(v);
    if (!o) return 0;
    const std::int16_t neighbor = w.neighborIdOfGuid(o->guid());
    if (neighbor == 0) stop(2, "neighbor not found", std::to_string(v));
    return neighbor;
}

// Stores a copy of base under an unused GUID and returns that GUID. The top three bits come from
// the caller, who must pass 0 to 7, and the rest from a counter kept in the world: top 5 with
// counter 0x123 gives 0xA0000123.
std::uint32_t Execution::registerCharacterDefinition(const CodeSource::Definition& base, std::uint32_t top) {
    World& w = world();
    if (!code) stop(3, "this code source can't hold a new character's definition");
    std::uint32_t g = 0;
    do {
        // The counter moves before each try, so a taken GUID is stepped over; the mask keeps a
        // large counter out of the top three bits.
        ++w.characterGuidCounter;
        g = top << 29 | (w.characterGuidCounter & 0x1FFFFFFF);
    } while (code->definition(g));
    CodeSource::Definition copy = base;
    auto& words = copy.type.words;
    // Words 70 and 71 are written below, so a short definition has to grow first.
    if (words.size() < 72) words.resize(72, 0);
    words[9] = 2;
    words[14] = words[29] = static_cast<std::uint16_t>(g);
    words[15] = words[30] = static_cast<std::uint16_t>(g >> 16);
    // Read from base because the copy's words 14 and 15 already hold the new GUID. Words 70 and 71
    // keep the template's GUID, which slotCountFor and testObjectType look up later.
    const auto& own = base.type.words;
    words[70] = own.size() > 14 ? own[14] : 0;
    words[71] = own.size() > 15 ? own[15] : 0;
    if (!code->addDefinition(std::move(copy))) stop(3, "this code source can't hold a new character's definition");
    return g;
}

void Execution::nameNewCharacter(std::int16_t id, const CodeSource::Definition& base, std::uint32_t species,
                                 std::int32_t sex) {
    World& w = world();
    const auto& words = base.type.words;
    // A template with a nonzero word 48 gets an empty last name and draws nothing from the name
    // stream.
    if (words.size() > 48 && words[48] != 0) {
        w.setLastName(id, "");
        return;
    }
    const bool human = species == 0;
    const std::uint16_t firstList = sex == 1 ? (human ? 151 : 235) : (human ? 150 : 234);
    const std::uint16_t lastList = sex == 1 ? (human ? 204 : 237) : (human ? 152 : 236);
    const std::uint32_t guid = base.type.guid();
    // Starts the decision whether to keep names per language; pickName can turn it off but not on.
    bool keep = guid != kWithoutLanguageNames[0] && guid != kWithoutLanguageNames[1];
    std::vector<std::pair<std::string, std::string>> texts(kGameLanguages);
    // The first name is drawn before the last, and both use the same stream, so swapping these
    // lines would change both names.
    if (auto first = pickName(firstList, true, texts, keep)) w.setFirstName(id, std::move(*first));
    if (auto last = pickName(lastList, false, texts, keep)) w.setLastName(id, std::move(*last));
    if (keep) w.newNameTexts[id] = std::move(texts);
}

// Draws one entry of a name list and uses the same index for its texts in other languages, so they
// belong together. A missing or empty list returns nothing, makes no draw and clears keep.
std::optional<std::string> Execution::pickName(std::uint16_t list, bool firstHalf,
                                               std::vector<std::pair<std::string, std::string>>& texts, bool& keep) {
    World& w = world();
    const auto names = w.nameLists.find(list);
    if (names == w.nameLists.end() || names->second.empty()) {
        keep = false;
        return std::nullopt;
    }
    const std::uint32_t i = randomRollBelow(w.nameRandom, static_cast<std::uint32_t>(names->second.size()));
    std::vector<std::string> languages;
    if (const auto rows = w.nameListTexts.find(list); rows != w.nameListTexts.end())
        languages = textsInEveryLanguage(rows->second, i);
    if (languages.empty()) keep = false;
    // Stops at the shorter side; languages without a text keep their empty string.
    for (std::size_t j = 0; j < languages.size() && j < texts.size(); ++j)
        (firstHalf ? texts[j].first : texts[j].second) = languages[j];
    return names->second[i];
}

// Builds one baby and returns its id, or nothing if the neighborhood, a parent's record, the
// template or the new id is lacking. Human babies also inherit genes and personality.
std::optional<std::int16_t> Execution::makeChild(std::int16_t a, std::int16_t b,
                                                 std::optional<std::uint32_t> templateGuid) {
    World& w = world();
    if (!w.savedNeighborhood || !w.savedNeighborRecord(a) || !w.savedNeighborRecord(b)) return std::nullopt;
    std::uint16_t flag = 1;
    if (!templateGuid) {
        // Rolls of 51 to 99 take the species of a, 0 to 50 that of b. A given template skips this
        // draw.
        const std::int16_t chosen = randomRollBelow(*random, 100) > 50 ? a : b;
        flag = speciesFlagOf(chosen);
        if (flag != 2 && flag != 4 && flag != 8) flag = 1;
    }
    const std::uint32_t species = speciesIndexOf(flag);
    const CodeSource::Definition* found = code ? code->definition(templateGuid.value_or(kTemplates[species])) : nullptr;
    if (!found) return std::nullopt;
    const CodeSource::Definition base = *found;

    SavedNeighborhood::Neighbor record;
    record.guid = registerCharacterDefinition(base, randomDraw(*random) >> 29);
    auto& pd = record.personData;
    pd.assign(kNewPersonDataSize, 0);
    // Drawn even when a designated parent will settle the gender, so the number of draws stays the
    // same. Draws up to 0x80000000 count as true.
    const bool coin = static_cast<double>(randomDraw(*random)) * 0x1p-32 <= 0.5;

    // A parent taken out of the neighborhood leaves the other one to decide alone.
    std::optional<std::int16_t> designated;
    if (a == b) designated = a;
    const bool goneA = w.neighborPersonValue(a, 165) != 0;
    const bool goneB = w.neighborPersonValue(b, 165) != 0;
    if (goneA != goneB) designated = goneA ? b : a;
    // With a designated parent the result is 0 if that parent's value 65 is 1, and 1 otherwise;
    // the coin decides when no parent is designated.
    pd[person::gender] = designated ? (w.neighborPersonValue(*designated, 65) != 1 ? 1 : 0) : (coin ? 1 : 0);
    pd[person::age] = 1;
    pd[person::species] = static_cast<std::int16_t>(species);
    pd[82] = 500;
    pd[81] = 0;

    if (flag == 1) {
        // If exactly one parent is gone, the other stands in for both, so genes and personality
        // come from that one alone.
        const std::int16_t p1 = goneA == goneB ? a : *designated;
        const std::int16_t p2 = goneA == goneB ? b : *designated;
        const auto genes1 = neighborGenes(p1);
        const auto genes2 = neighborGenes(p2);
        const content::GeneticsCatalog* catalog = w.geneticsCatalog ? w.geneticsCatalog() : nullptr;
        // Without a catalog or either gene map the baby is still added, but with no genes and its
        // personality left at zero.
        if (catalog && genes1 && genes2) {
            RegionChoices regions;
            record.dna = propertiesOfGenes(childGenes(*genes1, *genes2, *catalog, w.geneticsRandom, &regions));
            record.regionSources = std::move(regions);
            record.valueA = p1;
            record.valueB = p2;
            const Personality personality =
                childPersonality([&](bool first, std::uint32_t entry) { return parentValue(first ? p1 : p2, entry); },
                                 w.geneticsRandom, true);
            for (const auto& [entry, value] : personality)
                if (entry < pd.size()) pd[entry] = value;
            // These copies read what the loop above stored, so they have to follow it.
            pd[person::geneticNeat] = pd[person::neat];
            pd[person::geneticNice] = pd[person::nice];
            pd[person::geneticActive] = pd[person::active];
            pd[person::geneticOutgoing] = pd[person::outgoing];
            pd[person::geneticPlayful] = pd[person::playful];
            pd[person::zodiacSign] = static_cast<std::int16_t>(signOfPersonality(personality));
            pd[88] = static_cast<std::int16_t>(record.guid & 0xFFFF);
            pd[person::aspiration] = 64;
            record.word = randomDraw(*random);
        }
    }
    const std::string last = lastNameOf(a);
    // Taken before the record is moved, since pd refers to data inside it.
    const std::size_t nameSlot = pd[person::gender] == 1 ? 1 : 0;
    const auto id = w.addNeighbor(std::move(record));
    if (!id) return std::nullopt;
    if (!w.newbornFirstNames[nameSlot].empty()) w.setFirstName(*id, w.newbornFirstNames[nameSlot]);
    w.setLastName(*id, last);
    return id;
}

// Prefers the live Sim's person data, which can differ from the saved record while the lot plays.
// Entries from 256 up, and parents without a Sim here, are read from the saved data.
std::int16_t Execution::parentValue(std::int16_t parent, std::uint64_t index) {
    World& w = world();
    if (index < 256)
        if (SimObject* sim = w.findSimOfNeighbor(parent)) return sim->personData()[index];
    return w.neighborPersonValue(parent, static_cast<std::size_t>(index));
}

// A last name given during play wins over the definition's catalog text. A neighbor without a
// record, definition or text yields an empty name.
std::string Execution::lastNameOf(std::int16_t neighbor) {
    World& w = world();
    if (const auto given = w.givenLastNames.find(neighbor); given != w.givenLastNames.end()) return given->second;
    const auto* record = w.savedNeighborRecord(neighbor);
    const CodeSource::Definition* d = record && code ? code->definition(record->guid) : nullptr;
    if (!d) return {};
    const auto& words = d->type.words;
    return code->catalogText(d->group, words.size() > 41 ? words[41] : 0, 2).value_or(std::string());
}

// Uses the genes saved with the neighbor, or else builds four from the age data of its definition.
// That data has one value per colour, so both alleles get the same text, and a missing key leaves
// them empty. Nothing is returned when neither source exists.
std::optional<GeneMap> Execution::neighborGenes(std::int16_t neighbor) {
    World& w = world();
    const auto* record = w.savedNeighborRecord(neighbor);
    if (!record) return std::nullopt;
    if (GeneMap genes = genesOfProperties(record->dna); !genes.empty()) return genes;
    const CodeSource::Definition* d = record->guid != 0 && code ? code->definition(record->guid) : nullptr;
    const CodeSource::TextMap* look = d ? code->ageData(d->group) : nullptr;
    if (!look) return std::nullopt;
    const auto text = [&](const char* key) {
        const auto it = look->find(key);
        return it == look->end() ? std::string() : it->second;
    };
    GeneMap genes;
    genes[kHairGene] = {text("haircolor"), text("haircolor")};
    genes[kPassedSkinGene] = {text("skincolor"), text("skincolor")};
    genes[kEyeGene] = {text("eyecolor"), text("eyecolor")};
    genes[kShownSkinGene] = {text("skincolor"), text("skincolor")};
    return genes;
}

} // namespace vm_detail
} // namespace ts2::sim

/*
 * Answers requests for behaviour trees, tables, texts, pictures and object definitions out of a
 * resource index. The constructor scans the index once to learn which groups hold trees and where
 * semi-global references lead; object definitions wait for buildIndex, which the look-ups that
 * need them call first. Trees, constant tables, function tables and tree names are sought in the
 * group codeGroup picks, so those requests trigger buildIndex too. Parsed results stay in maps,
 * with a null or empty value standing for a failure, and the returned pointers and references lead
 * into those maps. Pictures and raw bytes are fetched again on each call.
 */
#include "sim/vm/index_code_source.hpp"

#include "diagnostics/log.hpp"
#include "formats/behavior.hpp"
#include "formats/object_definition.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace ts2::sim {

namespace {

// Resource types, compared with the type field of index entries and passed to readKey.
constexpr std::uint32_t kBhav = 0x42484156;
constexpr std::uint32_t kGlob = 0x474C4F42;
constexpr std::uint32_t kBcon = 0x42434F4E;
constexpr std::uint32_t kObjd = 0x4F424A44;
constexpr std::uint32_t kSlot = 0x534C4F54;
constexpr std::uint32_t kObjf = 0x4F424A66;
constexpr std::uint32_t kTtab = 0x54544142;
constexpr std::uint32_t kTtas = 0x54544173;
constexpr std::uint32_t kStr = 0x53545223;
constexpr std::uint32_t kCtss = 0x43545353;
constexpr std::uint32_t kFcns = 0x46434E53;
constexpr std::uint32_t kAgeData = 0xAC598EAC;
constexpr std::uint32_t kPicture = 0x856DDBAC;
// The definition whose group codeGroup falls back on when a person group's own code can't be
// found.
constexpr std::uint32_t kPersonTemplateGuid = 0x7FD96B54;

// The call sites of the one-time warnings, as the code source's own file.
constexpr const char* kSourceFile = "src/sim/index_code_source";

// Word lists differ in length between definitions, so a word past the end reads as 0 instead of
// being an error.
std::uint16_t wordAt(const std::vector<std::uint16_t>& words, std::size_t n) { return n < words.size() ? words[n] : 0; }

} // namespace

// The GUID is split over two words, the low half in word 14 and the high half in word 15. Words
// 0x6B54 and 0x7FD9 give 0x7FD96B54. A missing word counts as 0, so a list too short for both
// yields GUID 0.
std::uint32_t definitionGuid(std::span<const std::uint16_t> words) {
    const std::uint32_t low = words.size() > 14 ? words[14] : 0;
    const std::uint32_t high = words.size() > 15 ? words[15] : 0;
    return low | high << 16;
}

IndexCodeSource::IndexCodeSource(content::ResourceIndex& resourceIndex) : index(resourceIndex) {
    // One pass over the index fills treeGroups and semiGlobals. Neither needs the object
    // definitions, so building the code source does not parse them.
    for (const content::ResourceIndex::Entry* e : index.allEntries()) {
        if (e->key.type == kBhav) {
            // The key alone proves that the group has a tree; the tree's bytes are not read here,
            // so a damaged tree still counts.
            treeGroups.insert(e->key.group);
        } else if (e->key.type == kGlob) {
            try {
                const auto bytes = index.read(*e);
                const glob::SemiGlobalReference ref = glob::readSemiGlobalReference(bytes);
                // The reference holds a group's name, and the hash of that name is the group
                // number to look in. try_emplace keeps the first reference of a group when the
                // index lists several.
                semiGlobals.try_emplace(e->key.group, dbpf::instanceOfName(ref.groupName));
            } catch (const std::exception& ex) {
                // Caught inside the loop so that one bad reference costs its own group the
                // redirection and the scan goes on. semiGlobalGroup then answers with the group
                // itself.
                log::warnOnce(std::string("objects: a semi-global reference that can't be read is left out: ") +
                                  ex.what(),
                              kSourceFile, 48);
            }
        }
    }
}

IndexCodeSource::~IndexCodeSource() = default;

// An empty result means the index has no such entry. Errors while reading are thrown on, and
// callers catch them where they want to treat damage like absence. The group is used as given:
// callers that need borrowed code apply codeGroup first.
std::optional<std::vector<std::byte>> IndexCodeSource::readKey(std::uint32_t type, std::uint32_t group,
                                                               std::uint32_t instance) {
    const content::ResourceIndex::Entry* e = index.find(dbpf::ResourceKey{type, group, instance, 0});
    if (!e) return std::nullopt;
    return index.read(*e);
}

// Null stands for both a missing and an unreadable tree. The null is cached as well, so a broken
// tree is parsed and logged once and later requests end at the look-up.
std::shared_ptr<const bhav::Behavior> IndexCodeSource::tree(std::uint32_t group, std::uint16_t id) {
    const std::uint32_t g = codeGroup(group);
    // Built from the redirected group, so groups that borrow the same code share one cached tree.
    // Group 0x7FD96B54 with id 0x1000 becomes 0x7FD96B541000; the id fills the low 16 bits, so two
    // pairs can't collide.
    const std::uint64_t k = key(g, id);
    if (auto it = trees.find(k); it != trees.end()) return it->second;
    std::shared_ptr<const bhav::Behavior> result;
    try {
        if (auto bytes = readKey(kBhav, g, id))
            result = std::make_shared<const bhav::Behavior>(bhav::readBehavior(*bytes));
    } catch (const std::exception& ex) {
        log::write(log::Level::warning, fmt::format("tree 0x{:08X} 0x{:04X} can't be read: {}", g, id, ex.what()));
    }
    return trees.emplace(k, std::move(result)).first->second;
}

// The optional in the cache tells a table that is absent or unreadable (null returned) from one
// that was read and has no values (pointer to an empty vector).
const std::vector<std::int16_t>* IndexCodeSource::constants(std::uint32_t group, std::uint16_t id) {
    const std::uint32_t g = codeGroup(group);
    const std::uint64_t k = key(g, id);
    auto it = constantTables.find(k);
    if (it == constantTables.end()) {
        std::optional<std::vector<std::int16_t>> result;
        try {
            if (auto bytes = readKey(kBcon, g, id)) result = bcon::readConstantTable(*bytes).values;
        } catch (const std::exception& ex) {
            log::write(log::Level::warning,
                       fmt::format("constants 0x{:08X} 0x{:04X} can't be read: {}", g, id, ex.what()));
        }
        it = constantTables.emplace(k, std::move(result)).first;
    }
    // The pointer leads into the map's element. An unordered_map keeps its elements in place when
    // it grows and nothing here erases them, so it holds as long as the code source does.
    return it->second ? &*it->second : nullptr;
}

// A group without a readable reference is its own semi-global group, so callers need no special
// case.
std::uint32_t IndexCodeSource::semiGlobalGroup(std::uint32_t group) {
    auto it = semiGlobals.find(group);
    return it == semiGlobals.end() ? group : it->second;
}

// Looks in the group as given, without codeGroup: a person's interactions come from its own group
// even when its trees are borrowed.
std::shared_ptr<const ttab::InteractionTable> IndexCodeSource::interactionTable(std::uint32_t group, std::uint16_t id) {
    const std::uint64_t k = key(group, id);
    if (auto it = interactionTables.find(k); it != interactionTables.end()) return it->second;
    std::shared_ptr<const ttab::InteractionTable> result;
    try {
        if (auto bytes = readKey(kTtab, group, id))
            result = std::make_shared<const ttab::InteractionTable>(ttab::readInteractionTable(*bytes));
    } catch (const std::exception& ex) {
        log::write(log::Level::warning,
                   fmt::format("interaction table 0x{:08X} 0x{:04X} can't be read: {}", group, id, ex.what()));
    }
    return interactionTables.emplace(k, std::move(result)).first->second;
}

// The function table shares its id with the definition, but is looked up in the code group, so a
// definition that borrows trees gets the function table that goes with them.
const CodeSource::FunctionTable* IndexCodeSource::objectFunctions(const Definition& d) {
    const std::uint32_t g = codeGroup(d.group);
    // Resource ids here are 16 bits wide, so the upper 48 bits of the instance are dropped:
    // 0x100004001 gives 0x4001.
    const auto id = static_cast<std::uint16_t>(d.instance & 0xFFFF);
    const std::uint64_t k = key(g, id);
    auto it = functionTables.find(k);
    if (it == functionTables.end()) {
        std::optional<FunctionTable> result;
        try {
            if (auto bytes = readKey(kObjf, g, id)) result = objf::readFunctionTable(*bytes);
        } catch (const std::exception& ex) {
            log::write(log::Level::warning,
                       fmt::format("object functions 0x{:08X} 0x{:04X} can't be read: {}", g, id, ex.what()));
        }
        it = functionTables.emplace(k, std::move(result)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// One resource per group, at instance 1, so the group alone serves as the cache key. Null means
// absent or unreadable.
const CodeSource::TextMap* IndexCodeSource::ageData(std::uint32_t group) {
    auto it = ageDataCache.find(group);
    if (it == ageDataCache.end()) {
        std::optional<TextMap> result;
        try {
            if (auto bytes = readKey(kAgeData, group, 1)) result = propertyset::textMap(*bytes);
        } catch (const std::exception& ex) {
            log::write(log::Level::warning, fmt::format("age data 0x{:08X} can't be read: {}", group, ex.what()));
        }
        it = ageDataCache.emplace(group, std::move(result)).first;
    }
    return it->second ? &*it->second : nullptr;
}

const std::vector<std::string>& IndexCodeSource::stringList(std::uint32_t type, std::uint32_t group,
                                                            std::uint16_t instance, int column) {
    // The resource key doesn't say which column was asked for, so each column has its own cache.
    // Any column other than 0 is treated as the descriptions.
    auto& cache = stringColumns[column == 0 ? 0 : 1];
    const dbpf::ResourceKey k{type, group, instance, 0};
    if (auto it = cache.find(k); it != cache.end()) return it->second;
    std::vector<std::string> texts;
    // Keeps a list that isn't in the index apart from one that is there but empty or damaged; the
    // fallback below applies to the first case alone.
    bool missing = false;
    try {
        if (auto bytes = readKey(type, group, instance)) {
            const str::TextList list = str::readTextList(*bytes);
            for (const str::Entry* e : str::entriesOfLanguage(list, 1))
                texts.push_back(column == 0 ? e->text : e->description);
        } else {
            missing = true;
        }
    } catch (const std::exception& ex) {
        // The error may come after some texts were added; a half-filled list must not be cached as
        // if it were whole.
        texts.clear();
        log::write(log::Level::warning, fmt::format("strings 0x{:08X} 0x{:08X} 0x{:04X} can't be read: {}", type, group,
                                                    instance, ex.what()));
    }
    // Only values of plain string lists have a fallback, not descriptions, catalogue texts or
    // interaction texts. Its answer is cached like any other, so textFallback has to be set before
    // the first request for a list it should serve.
    if (missing && type == kStr && column == 0 && textFallback) texts = textFallback(group, instance);
    return cache.emplace(k, std::move(texts)).first->second;
}

namespace {
// Copies the text out. An entry that exists but is blank comes back as an empty string, while an
// index past the end gives no value.
std::optional<std::string> entryOf(const std::vector<std::string>& list, std::size_t n) {
    if (n < list.size()) return list[n];
    return std::nullopt;
}
} // namespace

std::optional<std::string> IndexCodeSource::text(std::uint32_t group, std::uint16_t instance, std::size_t entry) {
    return entryOf(stringList(kStr, group, instance, 0), entry);
}
// Reads the same resource as text, but the second column, which stringList parses and caches
// separately.
std::optional<std::string> IndexCodeSource::textDescription(std::uint32_t group, std::uint16_t instance,
                                                            std::size_t entry) {
    return entryOf(stringList(kStr, group, instance, 1), entry);
}
// Same path as text with another resource type, so a missing list gets no help from textFallback.
std::optional<std::string> IndexCodeSource::catalogText(std::uint32_t group, std::uint16_t instance,
                                                        std::size_t entry) {
    return entryOf(stringList(kCtss, group, instance, 0), entry);
}
std::optional<std::string> IndexCodeSource::interactionText(std::uint32_t group, std::uint16_t instance,
                                                            std::size_t entry) {
    return entryOf(stringList(kTtas, group, instance, 0), entry);
}

// Decodes on every call and keeps nothing, since the result depends on sizeLimit; a caller that
// shows a picture often should hold on to it. Absent, undecodable and over the limit all give an
// empty result.
std::optional<tga::Pixels> IndexCodeSource::image(std::uint32_t group, std::uint16_t instance,
                                                  std::uint32_t sizeLimit) {
    try {
        if (auto bytes = readKey(kPicture, group, instance)) {
            if (auto picture = tga::decodeImage(*bytes, sizeLimit)) return picture;
            // A damaged picture is a missing one; the first one found is worth a line.
            log::warnOnce(
                fmt::format("picture 0x{:08X} 0x{:04X} can't be read within {} pixels", group, instance, sizeLimit),
                __FILE__, __LINE__);
        }
    } catch (const std::exception& ex) {
        log::warnOnce(fmt::format("picture 0x{:08X} 0x{:04X} can't be read: {}", group, instance, ex.what()), __FILE__,
                      __LINE__);
    }
    return std::nullopt;
}

// The first call loads the trees of all groups to build the name map, which makes it far dearer
// than later calls; those cost two hash look-ups.
std::optional<std::uint16_t> IndexCodeSource::treeIdByName(std::uint32_t group, std::string_view name) {
    if (!namesBuilt) {
        namesBuilt = true;
        // Copied first: loading trees below may not change the list, but the
        // index's cached list is only valid until its next change.
        std::vector<dbpf::ResourceKey> keys;
        for (const content::ResourceIndex::Entry* e : index.allEntries())
            if (e->key.type == kBhav) keys.push_back(e->key);
        for (const dbpf::ResourceKey& k : keys) {
            const auto id = static_cast<std::uint16_t>(k.instance);
            // Fetched under the entry's own group: the name map belongs to the
            // group the entry lives in.
            const std::uint64_t ck = key(k.group, id);
            std::shared_ptr<const bhav::Behavior> t;
            // Uses and fills the same cache as tree, so trees loaded before are not parsed again
            // and those loaded here are ready for later runs. A null found here is a known failure
            // and is not retried.
            if (auto it = trees.find(ck); it != trees.end()) {
                t = it->second;
            } else {
                try {
                    if (auto bytes = readKey(kBhav, k.group, id))
                        t = std::make_shared<const bhav::Behavior>(bhav::readBehavior(*bytes));
                } catch (const std::exception& ex) {
                    log::write(log::Level::warning,
                               fmt::format("tree 0x{:08X} 0x{:04X} can't be read: {}", k.group, id, ex.what()));
                }
                trees.emplace(ck, t);
            }
            if (!t) continue;
            auto [it, added] = treeNames[k.group].try_emplace(t->name, id);
            // When trees of a group share a name, the lowest id wins whatever order the index
            // lists them in: 0x1005 followed by 0x1002 ends as 0x1002.
            if (!added && id < it->second) it->second = id;
        }
    }
    // The map is filed under the groups the trees live in, so the redirection happens at look-up
    // time, as it does in tree.
    auto g = treeNames.find(codeGroup(group));
    if (g == treeNames.end()) return std::nullopt;
    auto it = g->second.find(std::string(name));
    if (it == g->second.end()) return std::nullopt;
    return it->second;
}

// Fetches instance 1 of the type as raw bytes. Nothing is cached, and a read error is logged on
// each call that meets it.
std::optional<std::vector<std::byte>> IndexCodeSource::resource(std::uint32_t type, std::uint32_t group) {
    try {
        return readKey(type, group, 1);
    } catch (const std::exception& ex) {
        log::write(log::Level::warning,
                   fmt::format("resource 0x{:08X} of 0x{:08X} can't be read: {}", type, group, ex.what()));
        return std::nullopt;
    }
}

std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> IndexCodeSource::resourceList(std::uint32_t type,
                                                                                            std::uint32_t group) {
    std::vector<const content::ResourceIndex::Entry*> found;
    for (const content::ResourceIndex::Entry* e : index.allEntries())
        if (e->key.type == type && e->key.group == group) found.push_back(e);
    // Callers get ascending instance numbers; entries with equal instances stay in index order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto* a, const auto* b) { return a->key.instance < b->key.instance; });
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> out;
    for (const content::ResourceIndex::Entry* e : found) {
        try {
            out.emplace_back(e->key.instance, index.read(*e));
        } catch (const std::exception& ex) {
            // An unreadable entry is left out, so positions in the result can skip instances. The
            // number paired with the bytes tells which one it is.
            log::write(log::Level::warning,
                       fmt::format("resource 0x{:08X} of 0x{:08X} can't be read: {}", type, group, ex.what()));
        }
    }
    return out;
}

std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>>
IndexCodeSource::resourcesOfGroup(std::uint32_t group) {
    // Collects entries of all types, in index order and unsorted. Nothing is caught here, so an
    // error from a read reaches the caller.
    std::vector<const content::ResourceIndex::Entry*> found;
    for (const content::ResourceIndex::Entry* e : index.allEntries())
        if (e->key.group == group) found.push_back(e);
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> out;
    for (const content::ResourceIndex::Entry* e : found) out.emplace_back(e->key, index.read(*e));
    return out;
}

const fcns::Constants* IndexCodeSource::autonomyTuning() {
    if (!tuningRead) {
        // Set before the read, so a missing or damaged file is tried once and gives null from then
        // on.
        tuningRead = true;
        try {
            if (auto bytes = readKey(kFcns, kGlobalGroup, 2)) tuning = fcns::readConstants(*bytes);
        } catch (const std::exception& ex) {
            log::warnOnce(std::string("autonomy: the tuning file can't be read: ") + ex.what(), kSourceFile, 302);
        }
    }
    return tuning ? &*tuning : nullptr;
}

const std::vector<slot::Entry>& IndexCodeSource::globalSlots() {
    if (!slotsRead) {
        slotsRead = true;
        try {
            if (auto bytes = readKey(kSlot, kGlobalGroup, 100)) {
                for (const slot::Entry& e : slot::readSlots(*bytes).entries)
                    if (e.kind == 3) globalSlotList.push_back(e);
            }
        } catch (const std::exception& ex) {
            globalSlotList.clear();
            log::warnOnce(std::string("objects: the global slots can't be read: ") + ex.what(), kSourceFile, 322);
        }
    }
    return globalSlotList;
}

// ---- object definition index ----

void IndexCodeSource::buildIndex() {
    // Fills the definition maps in one pass. The flag is set before the work, so code called from
    // the loop must not use codeGroup or definition: they would return at once from here and look
    // into half-filled maps. That is why the slots below are read with the entry's own group.
    if (indexBuilt) return;
    indexBuilt = true;
    std::vector<const content::ResourceIndex::Entry*> objds;
    for (const content::ResourceIndex::Entry* e : index.allEntries())
        if (e->key.type == kObjd) objds.push_back(e);
    for (const content::ResourceIndex::Entry* e : objds) {
        try {
            objd::ObjectDefinition od = objd::readObjectDefinition(index.read(*e));
            auto d = std::make_unique<Definition>();
            d->group = e->key.group;
            // Joins both halves of the instance: high 1 and low 2 give 0x100000002.
            d->instance = std::uint64_t(e->key.instance) | std::uint64_t(e->key.instanceHigh) << 32;
            d->type.name = std::move(od.name);
            d->type.words = std::move(od.words);
            const std::vector<std::uint16_t>& w = d->type.words;
            const std::uint32_t guid = definitionGuid(w);
            // Noted before duplicates are dropped, so definitionGuids knows each package that
            // supplies a GUID, not just the first one.
            entryList.emplace_back(guid, e->package);

            // Word 20 names the slot resource in the same group; 0 means the definition has none.
            if (w.size() >= 21 && w[20] != 0) {
                try {
                    if (auto bytes = readKey(kSlot, e->key.group, w[20])) {
                        slot::SlotResource slots = slot::readSlots(*bytes);
                        d->kindZeroSlotCount = slot::containerCount(slots);
                        for (slot::Entry& s : slots.entries) {
                            if (s.kind == 3) {
                                d->kindThreeSlots.push_back(s);
                            } else if (s.kind == 0) {
                                // Changes the entry in place, so it has to come before the copy
                                // into the list; this is also why the loop takes a mutable
                                // reference.
                                slot::settleHeight(s);
                                d->kindZeroSlots.push_back(s);
                            } else if (s.kind == 4) {
                                d->kindFourSlots.push_back(s);
                            }
                        }
                    }
                } catch (const std::exception& ex) {
                    // Slots are optional: the definition stays usable without them. The lists may
                    // be partly filled by now, so all are emptied to agree with the count of 0.
                    d->kindZeroSlotCount = 0;
                    d->kindThreeSlots.clear();
                    d->kindZeroSlots.clear();
                    d->kindFourSlots.clear();
                    log::warnOnce(std::string("objects: slots that can't be read are left out: ") + ex.what(),
                                  kSourceFile, 202);
                }
            }

            if (w.size() > 10 && w[10] != 0) {
                // Word 10 joins the tiles of one object, but is unique only within its group.
                // Group 2 with word 10 equal to 3 gives 2 * 65536 + 3 = 131075. masterDefinition
                // and multiTileParts must compute the same key.
                const std::uint64_t mk = std::uint64_t(d->group) * 65536 + w[10];
                // 0xFFFF in word 11 marks the master; other values are parts. A part whose GUID is
                // already known is skipped, because the definition itself is dropped below and
                // would otherwise be listed twice.
                if (w.size() > 11 && w[11] == 0xFFFF) {
                    masters.try_emplace(mk, guid);
                } else if (!definitionMap.contains(guid)) {
                    parts[mk].push_back(guid);
                }
            }
            if (w.size() >= 10 && w[9] == 2) {
                // Words 70 and 71 name the definition whose code this person group borrows. Absent
                // words give 0, which codeGroup reads as no definition named. The group's first
                // person definition decides.
                personCode.try_emplace(d->group, std::uint32_t(wordAt(w, 70)) | std::uint32_t(wordAt(w, 71)) << 16);
            }
            // The first definition with a GUID wins. This comes last because it gives d away, and
            // guidList grows only on success so it holds no repeats.
            if (definitionMap.try_emplace(guid, std::move(d)).second) guidList.push_back(guid);
        } catch (const std::exception& ex) {
            log::warnOnce(std::string("objects: an object definition that can't be read is left out: ") + ex.what(),
                          kSourceFile, 225);
        }
    }
}

// The map owns each definition through a unique_ptr, so the returned pointer outlives later growth
// of the map.
const CodeSource::Definition* IndexCodeSource::definition(std::uint32_t guid) {
    buildIndex();
    auto it = definitionMap.find(guid);
    return it == definitionMap.end() ? nullptr : it->second.get();
}

// Returns null and changes nothing when the GUID is taken. A definition added here is found by
// definition, but it is not entered in the GUID lists or in the master, part and person maps.
const CodeSource::Definition* IndexCodeSource::addDefinition(Definition d) {
    buildIndex();
    const std::uint32_t guid = definitionGuid(d.type.words);
    auto [it, added] = definitionMap.try_emplace(guid, nullptr);
    if (!added) return nullptr;
    it->second = std::make_unique<Definition>(std::move(d));
    return it->second.get();
}

// Null for a single-tile object, whose word 10 is 0 or absent. Passing the master itself finds the
// master again.
const CodeSource::Definition* IndexCodeSource::masterDefinition(const Definition& d) {
    const auto& w = d.type.words;
    if (w.size() <= 10 || w[10] == 0) return nullptr;
    buildIndex();
    auto it = masters.find(std::uint64_t(d.group) * 65536 + w[10]);
    if (it == masters.end()) return nullptr;
    return definition(it->second);
}

std::vector<const CodeSource::Definition*> IndexCodeSource::multiTileParts(const Definition& d) {
    const auto& w = d.type.words;
    if (w.size() <= 10 || w[10] == 0) return {};
    buildIndex();
    auto it = parts.find(std::uint64_t(d.group) * 65536 + w[10]);
    if (it == parts.end()) return {};
    std::vector<const Definition*> out;
    for (std::uint32_t guid : it->second)
        if (const Definition* p = definition(guid)) out.push_back(p);
    // The lead part is the first with a non-zero word 63. Without one the result is empty, even
    // though parts were found.
    auto lead = std::find_if(out.begin(), out.end(),
                             [](const Definition* p) { return p->type.words.size() > 63 && p->type.words[63] != 0; });
    if (lead == out.end()) return {};
    // Moves the lead to the front and shifts those before it by one, keeping their order: A, B,
    // lead, C becomes lead, A, B, C.
    std::rotate(out.begin(), lead, lead + 1);
    return out;
}

const std::vector<std::uint32_t>& IndexCodeSource::definitions() {
    buildIndex();
    return guidList;
}

// Goes over entryList instead of guidList because a GUID may be supplied by several packages: if
// the filter refuses the first, a later accepted one still counts. Worked out anew on each call,
// so a changed filter takes effect.
std::vector<std::uint32_t> IndexCodeSource::definitionGuids() {
    buildIndex();
    std::vector<std::uint32_t> out;
    std::unordered_set<std::uint32_t> seen;
    for (const auto& [guid, package] : entryList) {
        if (packageFilter && !packageFilter(package)) continue;
        if (seen.insert(guid).second) out.push_back(guid);
    }
    return out;
}

// A group without a person definition serves itself. Otherwise the named definition's group is
// used if it has trees; if no known definition is named, the group's own trees are. When the
// chosen one has no trees, the template's group steps in, and without a template the group comes
// back unchanged.
std::uint32_t IndexCodeSource::codeGroup(std::uint32_t g) {
    buildIndex();
    auto it = personCode.find(g);
    if (it == personCode.end()) return g;
    const std::uint32_t d = it->second;
    auto found = d != 0 ? definitionMap.find(d) : definitionMap.end();
    if (found != definitionMap.end()) {
        if (treeGroups.contains(found->second->group)) return found->second->group;
    } else if (treeGroups.contains(g)) {
        return g;
    }
    if (auto t = definitionMap.find(kPersonTemplateGuid); t != definitionMap.end()) return t->second->group;
    return g;
}

} // namespace ts2::sim

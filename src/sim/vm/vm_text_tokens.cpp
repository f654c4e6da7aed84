// The game's text tokens ("$Money:0", "$NameLocal:1" ...) filled from the running tree, and the
// names of Sims and objects that texts show.

#include "diagnostics/log.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace ts2::sim {

namespace {

// Text group behind $DayLocal, $DayFlags, $SkillName and $AspirationString.
constexpr std::uint32_t kGameStrings = 0x7F96C284;
constexpr std::uint32_t kBehaviorStrings = 0x7FE59FD0;
constexpr std::uint32_t kPointWords = 0x7FA7DC7C;
// Counted in bytes and checked after each filled token, so one long value can't let the text keep
// growing through the rest of the table.
constexpr std::size_t kMostText = 4096;
// Shared by all tokens of one text. It also ends the case where a value contains its own token: an
// object named "a$Me" would otherwise be found again inside each replacement.
constexpr int kMostOccurrences = 256;

// Changes ASCII letters alone, one byte for one byte, so a position found in the lowered copy is
// valid in the original. UTF-8 bytes pass through unchanged.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A colon and digits at `at`: the number (capped at 99999) and the position after it.
std::optional<std::pair<std::int32_t, std::size_t>> readTokenNumber(const std::string& text, std::size_t at) {
    // A colon without a digit after it is ordinary punctuation: in "$Me: hello" the colon stays in
    // the text.
    if (at + 1 >= text.size() || text[at] != ':' || !isDigit(text[at + 1])) return std::nullopt;
    std::int32_t n = 0;
    std::size_t i = at + 1;
    while (i < text.size() && isDigit(text[i])) {
        // Capping at each digit keeps the product at 999999 or less, so a long run of digits can't
        // overflow. Digits past the cap are still consumed as part of the token.
        n = std::min(n * 10 + (text[i] - '0'), 99999);
        ++i;
    }
    return std::pair{n, i};
}

} // namespace

// The pair is first name, last name. No saved record means no value at all, while a record whose
// definition is missing gives empty names that the world's own names may still fill.
std::optional<std::pair<std::string, std::string>> neighborName(World& world, CodeSource& code, std::int16_t id) {
    const auto* record = world.savedNeighborRecord(id);
    if (!record) return std::nullopt;
    std::pair<std::string, std::string> name;
    if (const auto* d = code.definition(record->guid)) {
        // Word 41 of the definition is the number of its catalog text list; entry 0 is read as the
        // first name and entry 2 as the last name.
        const std::uint16_t c = d->type.word(41);
        name.first = code.catalogText(d->group, c, 0).value_or("");
        name.second = code.catalogText(d->group, c, 2).value_or("");
    }
    // Names kept by the world replace the catalog's, each half on its own, so a changed first name
    // can stand beside a catalog last name.
    if (const auto it = world.neighborNames.find(id); it != world.neighborNames.end()) name.first = it->second;
    if (const auto it = world.neighborLastNames.find(id); it != world.neighborLastNames.end()) name.second = it->second;
    return name;
}

namespace vm_detail {

// The order matters: fillTextTokens searches for one name at a time, so a name that begins another
// must come after it. With "$Neighbor" ahead of "$NeighborLocal", the text "$NeighborLocal:0"
// would be filled as "$Neighbor" and leave "Local:0" behind. The flag says whether tokenValue is
// asked for the token; names with false are not filled.
const std::array<TextToken, 50> textTokens{{
    {"$TokenPersonalCountedLocalName", false},
    {"$TokenPersonalSingularLocalName", false},
    {"$TokenFamilyCountedLocalName", false},
    {"$TokenFamilySingularLocalName", false},
    {"$TokenPersonalCountedLocalDesc", false},
    {"$TokenPersonalSingularLocalDesc", false},
    {"$TokenFamilyCountedLocalDesc", false},
    {"$TokenFamilySingularLocalDesc", false},
    {"$FamilyAssets", false},
    {"$Family", false},
    {"$LastName", true},
    {"$NeighborLocal", true},
    {"$NeighborhoodLocal", false},
    {"$PrimaryNeighborhood", false},
    {"$Neighbor", true},
    {"$Me", true},
    {"$Object", true},
    {"$Local", true},
    {"$Money", true},
    {"$Cash", true},
    {"$TimeLocal", true},
    {"$Attrib", true},
    {"$NameAttrib", true},
    {"$NameLocal", true},
    {"$NameParam", true},
    {"$FullNameLocal", true},
    {"$FullName", true},
    {"$TokenNameLocal", false},
    {"$LotNameLocalByLotId", false},
    {"$LotNameLocal", false},
    {"$CatalogLocal", false},
    {"$DayLocal", true},
    {"$DayFlags", true},
    {"$JobTitle", true},
    {"$PrivateString", true},
    {"$BehaviorString", true},
    {"$AspirationString", true},
    {"$SemiGlobalString", true},
    {"$GlobalString", true},
    {"$SkillName", true},
    {"$WordPoints", true},
    {"$WantDescriptionLocal", false},
    {"$FearDescriptionLocal", false},
    {"$WantHelpTextLocal", false},
    {"$FearHelpTextLocal", false},
    {"$GroupName", false},
    {"$PropertyPrivateString", false},
    {"$PropertySemiGlobalString", false},
    {"$PropertyGlobalString", false},
    {"$GUIDCatalogNameLocal", true},
}};

// The space goes in just when both halves exist, so a Sim without a last name gets no trailing
// blank.
std::string fullName(const std::pair<std::string, std::string>& name) {
    if (name.second.empty()) return name.first;
    if (name.first.empty()) return name.second;
    return name.first + " " + name.second;
}

std::string formatThousands(std::int64_t value) {
    // The lowest 64-bit value has no positive counterpart, so negating it directly would overflow.
    // Adding 1 before the negation and 1 after it, in unsigned arithmetic, gives the right
    // magnitude.
    const std::uint64_t magnitude =
        value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. For 1234567 that is at i
        // = 1 with six left and at i = 4 with three left, giving 1,234,567. The i > 0 test keeps
        // 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Goes through the token table once, matching names without regard to case, and asks tokenValue
// for those that can be filled. A token without a value stays in the text as written. The subject,
// when given, is handed on to tokenValue, so the last token that sets it wins.
std::string Execution::fillTextTokens(std::string text, Frame& frame, NotificationSubject* subject) {
    int occurrences = 0;
    std::vector<std::string> kept;
    // A lower-cased copy kept in step with the text, so each search reads the current text.
    std::string low = lowered(text);
    // All edits inside the loop go through here, since changing one string alone would make later
    // positions point at the wrong characters.
    auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
        text.replace(at, length, with);
        low.replace(at, length, lowered(with));
    };
    for (const TextToken& token : textTokens) {
        const std::string name = lowered(token.name);
        std::size_t p = low.find(name);
        while (p != std::string::npos) {
            // This leaves the loop for one token, but the count stays at its limit, so the names
            // after it in the table do nothing either.
            if (occurrences >= kMostOccurrences) break;
            ++occurrences;
            // -1 stands for a number the token didn't give. The local and param lookups refuse it,
            // so a token that needs a number and lacks it has no value.
            std::int32_t n = -1;
            std::int32_t m = -1;
            std::size_t end = p + name.size();
            // Takes up to two numbers: "$JobTitle:1:2" gives n = 1 and m = 2, with end after the
            // 2, so the replacement covers the numbers as well as the name.
            if (const auto first = readTokenNumber(text, end)) {
                n = first->first;
                end = first->second;
                if (const auto second = readTokenNumber(text, end)) {
                    m = second->first;
                    end = second->second;
                }
            }
            if (token.filled) {
                // An empty string and no value differ here: the first removes the token from the
                // text, the second leaves it standing.
                if (auto value = tokenValue(token.name, n, m, frame, subject)) {
                    replace(p, end - p, *value);
                    if (text.size() > kMostText) {
                        log::warnOnce("text notification: a text grew past 4 KB and was cut there",
                                      "src/sim/vm_notifications", 329);
                        // The copy is cut to the same length, or a later search could report a
                        // position past the end of the text.
                        text.resize(kMostText);
                        low.resize(kMostText);
                    }
                }
            } else {
                log::warnOnce(fmt::format("text notification: the {} token isn't filled in yet", token.name),
                              "src/sim/vm_notifications", 321);
                // Lifting the token out of the text keeps shorter names further down the table
                // from matching its beginning, as "$Neighbor" would in "$NeighborhoodLocal".
                kept.push_back(text.substr(p, end - p));
                replace(p, end - p, "\x01");
            }
            // The search goes on one character after the token's start, not after the inserted
            // value, so a token inside that value can be filled too.
            p = p + 1 >= text.size() ? std::string::npos : low.find(name, p + 1);
        }
    }
    std::size_t at = 0;
    for (const std::string& k : kept) {
        const std::size_t mark = text.find('\x01', at);
        if (mark == std::string::npos) break;
        text.replace(mark, 1, k);
        at = mark + k.size();
    }
    return text;
}

// Entries count from 1 here and from 0 in the code source. A missing list or entry number gives no
// value, which leaves the token in the text; numbers that are present but lead to no text give an
// empty string, which removes it.
std::optional<std::string> Execution::listString(std::uint32_t group, std::optional<std::int32_t> list,
                                                 std::optional<std::int32_t> entry) {
    if (!list || !entry) return std::nullopt;
    if (*entry <= 0 || !code) return std::string();
    // Checked before the number is narrowed to 16 bits, where list 65536 would wrap around to list
    // 0.
    if (*list < 0 || *list > 0xFFFF) return std::string();
    return code->text(group, static_cast<std::uint16_t>(*list), static_cast<std::size_t>(*entry - 1))
        .value_or(std::string());
}

// An unknown guid gives an empty name, so a caller that must tell unknown from unnamed has to
// check the definition first, as $GUIDCatalogNameLocal does.
std::string Execution::catalogName(std::uint32_t guid) {
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d) return {};
    return code->catalogText(d->group, d->type.word(41), 0).value_or(std::string());
}

// For a person the first name kept by the world wins. A person without one falls back to the
// catalog name, like an ordinary object.
std::string Execution::objectName(const SimObject& object) {
    if (object.isPerson()) {
        World& w = world();
        if (const auto it = w.neighborNames.find(w.neighborIdOf(object)); it != w.neighborNames.end())
            return it->second;
    }
    return catalogName(object.guid());
}

// Fills one half of the subject: a neighbor id for an object that has one, otherwise a guid with
// the id left at 0.
NotificationSubject Execution::subjectOf(const SimObject& object) {
    World& w = world();
    if (const std::int16_t id = w.neighborIdOf(object); id != 0) return {id, 0};
    std::uint32_t guid = object.guid();
    // The size test guards the read of word 10. When that word is set, the master definition's
    // guid stands in for the object's own, which is kept if no master is found.
    if (object.type.words.size() >= 11 && object.type.words[10] != 0 && code)
        if (const auto* d = code->definition(guid))
            if (const auto* master = code->masterDefinition(*d)) guid = master->type.guid();
    return {0, guid};
}

// The name comes from the table, not from the text, so exact comparison works however the text
// spelled it. No value tells fillTextTokens to leave the token alone.
std::optional<std::string> Execution::tokenValue(std::string_view token, std::int32_t n, std::int32_t m, Frame& frame,
                                                 NotificationSubject* subject) {
    auto local = [&](std::int32_t i) -> std::optional<std::int16_t> {
        if (i < 0 || static_cast<std::size_t>(i) >= frame.locals.size()) return std::nullopt;
        return frame.locals[static_cast<std::size_t>(i)];
    };
    auto param = [&](std::int32_t i) -> std::optional<std::int16_t> {
        if (i < 0 || static_cast<std::size_t>(i) >= frame.params.size()) return std::nullopt;
        return frame.params[static_cast<std::size_t>(i)];
    };
    auto stackObj = [&]() -> SimObject* { return worldPtr ? worldPtr->object(stackObjectId()) : nullptr; };
    auto nameOfId = [&](std::optional<std::int16_t> id) -> std::optional<std::string> {
        if (!id || !worldPtr) return std::nullopt;
        const SimObject* o = worldPtr->object(*id);
        if (!o) return std::nullopt;
        return objectName(*o);
    };
    auto neighbor = [&](std::int16_t id) {
        World& w = world();
        return code ? neighborName(w, *code, id) : std::nullopt;
    };
    // Widens a local to the type listString takes while keeping "no value" distinct from zero.
    auto asOptional = [](std::optional<std::int16_t> v) -> std::optional<std::int32_t> {
        if (!v) return std::nullopt;
        return *v;
    };

    if (token == "$LastName") {
        const auto name = neighbor(stackObjectId());
        if (!name) return std::nullopt;
        return name->second;
    }
    if (token == "$NeighborLocal") {
        const auto id = local(n);
        if (!id) return std::nullopt;
        const auto name = neighbor(*id);
        if (!name) return std::nullopt;
        return name->first;
    }
    if (token == "$Neighbor" || token == "$FullName") {
        const auto name = neighbor(stackObjectId());
        if (!name) return std::nullopt;
        // Set after the name has been found, so a failed token leaves the subject from an earlier
        // one in place.
        if (subject) *subject = {stackObjectId(), 0};
        return token == "$Neighbor" ? name->first : fullName(*name);
    }
    if (token == "$Me") return objectName(me());
    if (token == "$Object") {
        SimObject* so = stackObj();
        if (!so) return std::nullopt;
        if (subject) *subject = subjectOf(*so);
        return objectName(*so);
    }
    if (token == "$Local") {
        const auto v = local(n);
        if (!v) return std::nullopt;
        return formatThousands(*v);
    }
    if (token == "$Money" || token == "$Cash") {
        const auto a = local(n);
        const auto b = local(n + 1);
        if (!a || !b || n < 0) return std::nullopt;
        // The second local is a multiplier, with 0 counting as 1: locals 50 and 20 show 1,000, and
        // 50 and 0 show 50.
        if (token == "$Money") return formatThousands(std::int64_t(*a) * (*b != 0 ? *b : 1));
        // Here the second local counts ten-thousands, for amounts too large for one 16-bit word:
        // 2345 and 1 show 12,345.
        return formatThousands(std::int64_t(*b) * 10000 + *a);
    }
    if (token == "$TimeLocal") {
        const auto h = local(n);
        if (!h || *h < 0 || *h > 23) return std::nullopt;
        // Turns a 24-hour value into a 12-hour one: 0 shows as 12:00 am, 12 as 12:00 pm and 15 as
        // 3:00 pm.
        const int shown = *h == 0 ? 12 : *h <= 12 ? *h : *h - 12;
        return fmt::format("{}:00 {}", shown, *h < 12 ? "am" : "pm");
    }
    if (token == "$Attrib" || token == "$NameAttrib") {
        SimObject* so = stackObj();
        if (!so || n < 0 || static_cast<std::size_t>(n) >= so->attributes.size()) return std::nullopt;
        const std::int16_t v = so->attributes[static_cast<std::size_t>(n)];
        if (token == "$Attrib") return formatThousands(v);
        return nameOfId(v);
    }
    if (token == "$NameLocal") return nameOfId(local(n));
    if (token == "$NameParam") return nameOfId(param(n));
    if (token == "$FullNameLocal") {
        // When the local is missing or names no neighbor, the stack object's neighbor is used
        // below, so the token also works without a number.
        if (const auto id = local(n))
            if (const auto name = neighbor(*id)) return fullName(*name);
        const auto name = neighbor(stackObjectId());
        if (!name) return std::nullopt;
        return fullName(*name);
    }
    if (token == "$DayLocal") {
        const auto v = local(n);
        if (!v) return std::nullopt;
        // The local counts from 0 and listString from 1, hence the added 1. A local of -1 becomes
        // entry 0 and shows nothing.
        return listString(kGameStrings, 153, *v + 1);
    }
    if (token == "$DayFlags") {
        const auto v = local(n);
        if (!v) return std::nullopt;
        std::string out;
        for (int i = 0; i < 7; ++i) {
            if (!(*v >> i & 1)) continue;
            // The list starts with the day of bit 6, so bits 0 to 5 read entries 2 to 7 and bit 6
            // reads entry 1. A value of 65 has bits 0 and 6 set and shows entry 2, a comma, then
            // entry 1.
            const std::string day = listString(kGameStrings, 153, i < 6 ? i + 2 : 1).value_or("");
            if (!out.empty()) out += ", ";
            out += day;
        }
        return out;
    }
    if (token == "$JobTitle") {
        const auto v = local(n);
        const auto id = local(m);
        if (!v || !id || !worldPtr) return std::nullopt;
        const SimObject* o = worldPtr->object(*id);
        if (!o) return std::nullopt;
        // The first number's local picks the entry, counted from 0, and the second's local holds
        // the id of the object whose own group has list 147.
        return listString(o->groupId, 147, *v + 1);
    }
    if (token == "$PrivateString" || token == "$SemiGlobalString") {
        const auto list = asOptional(local(n));
        const auto entry = asOptional(local(m));
        if (!list || !entry) return std::nullopt;
        SimObject* so = stackObj();
        if (!so || !code) return std::string();
        std::uint32_t group = so->groupId;
        if (token == "$SemiGlobalString") {
            // Swaps the object's group for its semi-global one. A result of 0 means there is none,
            // and the token becomes empty.
            group = code->semiGlobalGroup(group);
            if (group == 0) return std::string();
        }
        return listString(group, list, entry);
    }
    if (token == "$BehaviorString") return listString(kBehaviorStrings, asOptional(local(n)), asOptional(local(m)));
    if (token == "$AspirationString") return listString(kGameStrings, asOptional(local(n)), asOptional(local(m)));
    if (token == "$GlobalString") return listString(kGlobalGroup, asOptional(local(n)), asOptional(local(m)));
    if (token == "$SkillName") {
        const auto v = local(n);
        if (!v || *v < 1) return std::nullopt;
        return listString(kGameStrings, 203, *v);
    }
    if (token == "$WordPoints") {
        const auto v = local(n);
        if (!v) return std::nullopt;
        // Picks one of three wordings: entry 1 for exactly 1, entry 3 for 5 and up, and entry 2
        // for the rest, including 0 and negative values.
        return listString(kPointWords, 204, *v == 1 ? 1 : *v >= 5 ? 3 : 2);
    }
    if (token == "$GUIDCatalogNameLocal") {
        const auto lo = local(n);
        const auto hi = local(m);
        if (!lo || !hi || !code) return std::nullopt;
        // The guid is split over two locals, low half first. Each goes through an unsigned 16-bit
        // type, because a negative low half would otherwise spread its sign over the upper bits:
        // 0x8001 and 0x0002 must give 0x00028001.
        const std::uint32_t guid =
            std::uint32_t(static_cast<std::uint16_t>(*lo)) | std::uint32_t(static_cast<std::uint16_t>(*hi)) << 16;
        // Without this check an unknown guid would come back as an empty name and wipe the token
        // out of the text.
        if (!code->definition(guid)) return std::nullopt;
        return catalogName(guid);
    }
    return std::nullopt;
}

} // namespace vm_detail
} // namespace ts2::sim

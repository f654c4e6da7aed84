/*
 * Reads and writes object records in two ways. ExactReader and Writer mirror each other field by
 * field for one set of versions, so a field added to one must be added to the other at the same
 * place; readRecord and readEmbeddedRecord return nothing for other input. LotObjectReader also
 * takes older versions, keeps a summary in a SceneObject and throws when the data doesn't fit. In
 * both forms the class headers come first, from the outermost class down to cObject, and the
 * bodies follow in the opposite order, base first.
 */
#include "formats/cobject.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace ts2::cobject {

namespace {

// Thrown where the bytes are not in the form the writer produces.
struct NotWritten {};

// The ids mark the start of nested blocks. Both readers compare them, so a read that has slipped
// out of step stops at the next marker. The versions are those Writer emits and ExactReader
// demands; LotObjectReader doesn't compare them.
constexpr std::uint32_t kRequestId = 0x09D0CE69;
constexpr std::uint32_t kRequestVersion = 11;
constexpr std::uint32_t kRequestPartId = 0x6C9EAF29;
constexpr std::uint32_t kAttachedId = 0x2A6F2E97;
constexpr std::uint32_t kAttachedVersion = 5;
constexpr std::uint32_t kInstanceId = 0xC9DE69B6;
constexpr std::uint32_t kInstanceSubId = 0x3AFF30DB;
constexpr std::uint32_t kInstanceSubVersion = 7;
constexpr std::uint32_t kCurveId = 0x8B969D64;
constexpr const char* kTooLong = "cObject: a list is too long to write";

struct ClassHeader {
    std::uint32_t id;
    std::uint32_t version;
    std::string_view name;
};

constexpr ClassHeader kPerson{kPersonClassId, 3, "cPerson"};
constexpr ClassHeader kLocomotable{kLocomotableClassId, 4, "cLocomotable"};
constexpr ClassHeader kAnimatable{kAnimatableClassId, 16, "cAnimatable"};
constexpr ClassHeader kObject{kObjectClassId, 17, "cObject"};

// Gives the header order for ExactReader and Writer alike, which keeps the two in step. Kinds
// other than 1 and 2 yield the plain cObject chain, so Writer checks the range before it calls
// this.
std::vector<ClassHeader> chainOf(int kind) {
    if (kind == 2) return {kPerson, kLocomotable, kAnimatable, kObject};
    if (kind == 1) return {kAnimatable, kObject};
    return {kObject};
}

// ---- Exact reading

class ExactReader {
public:
    // The embedded flag changes just the form of string lengths: 32-bit words when set, 7-bit
    // groups otherwise. The cursor is held by reference, so the caller can see from its position
    // where the record ended.
    ExactReader(BinaryReader& r, bool embedded) : r_(r), embedded_(embedded) {}

    Record record() {
        Record rec;
        const std::uint64_t at = r_.position;
        const std::uint32_t first = r_.readU32();
        // The first id is only peeked at, to choose the chain; the loop below reads it again as
        // part of the first header.
        r_.position = at;
        // An unknown id falls to kind 0 and is then refused by the comparison with cObject's id.
        rec.kind = first == kPersonClassId ? 2 : first == kAnimatableClassId ? 1 : 0;
        for (const ClassHeader& h : chainOf(rec.kind)) {
            if (r_.readU32() != h.id) throw NotWritten{};
            if (r_.readU32() != h.version) throw NotWritten{};
            if (str() != h.name) throw NotWritten{};
        }
        // Bodies run base first, opposite to the headers. cPerson has a header but no body, so
        // kind 2 ends with the locomotable part.
        rec.object = object();
        if (rec.kind >= 1) rec.animatable = animatable();
        if (rec.kind == 2) rec.locomotable = locomotable();
        return rec;
    }

private:
    BinaryReader& r_;
    bool embedded_;

    std::uint32_t u32() { return r_.readU32(); }

    std::string str() {
        if (embedded_) return r_.readBytes(r_.readU32());
        // Decodes the length by hand, since readString would also accept padded forms. 0x85 0x00
        // means 5, but Writer would store it as the single byte 0x05.
        std::uint64_t length = 0;
        std::uint8_t b = 0;
        int i = 0;
        for (;; ++i) {
            b = r_.readU8();
            length |= std::uint64_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
            if (i == 4) throw std::runtime_error("BinaryReader: bad string length");
        }
        // A last length byte of zero after others means a longer form than needed.
        if (i > 0 && b == 0) throw NotWritten{};
        return r_.readBytes(length);
    }

    // The argument is the fewest bytes one element can take, which stops a false count before
    // memory is reserved for it. A count with its top bit set turns negative in the cast and is
    // refused by checkCount.
    std::uint32_t count(std::uint64_t smallestElement) {
        const auto n = static_cast<std::int32_t>(r_.readU32());
        return static_cast<std::uint32_t>(r_.checkCount(n, smallestElement));
    }

    // Writer stores 0 or 1 here, so another non-zero value couldn't be written back as it was.
    bool presence() {
        const std::uint32_t flag = u32();
        if (flag > 1) throw NotWritten{};
        return flag == 1;
    }

    void expect(std::uint32_t a, std::uint32_t b) {
        if (u32() != a) throw NotWritten{};
        if (u32() != b) throw NotWritten{};
    }

    // Words are kept as raw bits, with no conversion that could alter them on the way back out.
    template <std::size_t N>
    std::array<std::uint32_t, N> words() {
        std::array<std::uint32_t, N> w{};
        for (auto& x : w) x = u32();
        return w;
    }

    ObjectPart object() {
        ObjectPart o;
        o.name = str();
        // Nine is an empty name's length byte, a 4-byte value and a 4-byte pair count. Embedded
        // strings need more, so the bound is looser there but still holds.
        const std::uint32_t groups = count(9);
        o.textGroups.reserve(groups);
        for (std::uint32_t i = 0; i < groups; ++i) {
            TextGroup g;
            g.name = str();
            g.value = u32();
            const std::uint32_t pairs = count(2);
            g.pairs.reserve(pairs);
            for (std::uint32_t j = 0; j < pairs; ++j) {
                std::string a = str();
                std::string b = str();
                g.pairs.emplace_back(std::move(a), std::move(b));
            }
            o.textGroups.push_back(std::move(g));
        }
        o.placement = words<7>();
        // One length byte plus seven 4-byte words make 29.
        const std::uint32_t joints = count(29);
        o.joints.reserve(joints);
        for (std::uint32_t i = 0; i < joints; ++i) {
            PosedJoint j;
            j.name = str();
            j.placement = words<7>();
            o.joints.push_back(std::move(j));
        }
        const std::uint32_t links = count(6);
        o.textLinks.reserve(links);
        for (std::uint32_t i = 0; i < links; ++i) {
            TextLink l;
            l.first = str();
            l.second = str();
            l.value = u32();
            o.textLinks.push_back(std::move(l));
        }
        return o;
    }

    AnimationRequest request() {
        expect(kRequestId, kRequestVersion);
        AnimationRequest q;
        q.flags = u32();
        q.name = str();
        q.secondName = str();
        q.value1 = u32();
        q.value2 = u32();
        q.half1 = r_.readU16();
        q.half2 = r_.readU16();
        q.value3 = u32();
        q.value4 = u32();
        q.block = words<15>();
        q.value5 = u32();
        q.pairA = words<2>();
        q.thirdName = str();
        if (presence()) {
            expect(kRequestPartId, 1);
            const auto value = static_cast<std::int32_t>(u32());
            // The word must be a sign-extended 16-bit value. 0xFFFFFFFF is -1 and passes;
            // 0x0000FFFF is 65535 and is refused, because Writer would turn a stored -1 back into
            // 0xFFFFFFFF.
            if (value < -32768 || value > 32767) throw NotWritten{};
            RequestPart p;
            p.partValue = static_cast<std::int16_t>(value);
            p.partWord = u32();
            q.part = p;
        }
        q.pairB = words<2>();
        q.last = u32();
        return q;
    }

    AnimationInstance instance() {
        AnimationInstance n;
        if (u32() != kInstanceId) throw NotWritten{};
        n.version = u32();
        if (n.version != 1 && n.version != 2) throw NotWritten{};
        expect(kInstanceSubId, kInstanceSubVersion);
        n.value1 = u32();
        n.value2 = u32();
        n.start = u32();
        n.value3 = u32();
        n.words1 = words<3>();
        n.value4 = u32();
        n.value5 = u32();
        if (presence()) {
            expect(kCurveId, 1);
            BlendCurve c;
            c.head1 = u32();
            c.head2 = u32();
            // A point is four words, so 16 bytes is its exact size and not just a lower bound.
            const std::uint32_t points = count(16);
            c.points.reserve(points);
            for (std::uint32_t i = 0; i < points; ++i) {
                CurvePoint p;
                p.channel = u32();
                p.wordA = u32();
                p.wordB = u32();
                p.weight = std::bit_cast<float>(u32());
                c.points.push_back(p);
            }
            n.curve = std::move(c);
        }
        n.value6 = u32();
        n.value7 = u32();
        n.words2 = words<26>();
        n.end = u32();
        n.words3 = words<5>();
        n.value8 = u32();
        // Version 1 lacks this word. Zero stands in for it, and Writer then stores the instance as
        // version 2 with that zero.
        n.value9 = n.version == 2 ? u32() : 0;
        return n;
    }

    Animation animation() {
        Animation a;
        a.kind = u32();
        // Kind 0 is an empty slot of a single word. It is returned like the others, so the list
        // keeps its slots in place when written again.
        if (a.kind == 0) return a;
        if (a.kind > 2) throw NotWritten{};
        a.request = request();
        // Both kinds share the request, instance and resource name; they differ in the marker
        // before the instance and in the words after the name.
        if (a.kind == 1) {
            a.instance = instance();
            a.resourceName = str();
            a.tail = u32();
        } else {
            expect(kAttachedId, kAttachedVersion);
            a.instance = instance();
            a.resourceName = str();
            a.attachedWords = words<12>();
        }
        return a;
    }

    AnimatablePart animatable() {
        AnimatablePart p;
        p.head = u32();
        if (presence()) p.movement = words<14>();
        p.savedPlacement = words<7>();
        p.placement = words<7>();
        const std::uint32_t n = count(4);
        // An empty slot takes 4 bytes but a whole Animation in memory: grow as read.
        for (std::uint32_t i = 0; i < n; ++i) p.animations.push_back(animation());
        return p;
    }

    LocomotablePart locomotable() {
        LocomotablePart p;
        p.head = u32();
        // A set needs at least its id and its weight count, 8 bytes; a weight needs an empty name
        // and a word, 5 bytes.
        const std::uint32_t sets = count(8);
        p.weightSets.reserve(sets);
        for (std::uint32_t i = 0; i < sets; ++i) {
            WeightSet s;
            s.id = u32();
            const std::uint32_t weights = count(5);
            s.weights.reserve(weights);
            for (std::uint32_t j = 0; j < weights; ++j) {
                NamedWeight w;
                w.name = str();
                w.weight = u32();
                s.weights.push_back(std::move(w));
            }
            p.weightSets.push_back(std::move(s));
        }
        return p;
    }
};

// ---- Writing

class Writer {
public:
    // Appends to the caller's vector without clearing it, which is how writeRecord can put its 64
    // leading bytes there first.
    Writer(std::vector<std::byte>& out, bool embedded) : out_(out), embedded_(embedded) {}

    void record(const Record& rec) {
        // Checked before the first header goes out, since chainOf would quietly treat a bad kind
        // as a plain cObject.
        if (rec.kind < 0 || rec.kind > 2) throw std::runtime_error("cObject: an object kind that cannot be written");
        for (const ClassHeader& h : chainOf(rec.kind)) {
            u32(h.id);
            u32(h.version);
            str(h.name);
        }
        object(rec.object);
        if (rec.kind >= 1) animatable(rec.animatable);
        if (rec.kind == 2) locomotable(rec.locomotable);
    }

private:
    std::vector<std::byte>& out_;
    bool embedded_;

    void u32(std::uint32_t v) { appendU32(out_, v); }
    void u16(std::uint16_t v) { appendU16(out_, v); }
    // The length goes through checkListLength before the cast, which would otherwise cut a size
    // over 32 bits without a sign.
    void count(std::size_t n) {
        checkListLength(n, kTooLong);
        u32(static_cast<std::uint32_t>(n));
    }
    void str(std::string_view s) {
        checkListLength(s.size(), kTooLong);
        if (embedded_) u32(static_cast<std::uint32_t>(s.size()));
        else appendVarLength(out_, s.size());
        appendBytes(out_, s);
    }
    template <std::size_t N>
    void words(const std::array<std::uint32_t, N>& w) {
        for (std::uint32_t x : w) u32(x);
    }

    void object(const ObjectPart& o) {
        str(o.name);
        count(o.textGroups.size());
        for (const TextGroup& g : o.textGroups) {
            str(g.name);
            u32(g.value);
            count(g.pairs.size());
            for (const auto& [a, b] : g.pairs) {
                str(a);
                str(b);
            }
        }
        words(o.placement);
        count(o.joints.size());
        for (const PosedJoint& j : o.joints) {
            str(j.name);
            words(j.placement);
        }
        count(o.textLinks.size());
        for (const TextLink& l : o.textLinks) {
            str(l.first);
            str(l.second);
            u32(l.value);
        }
    }

    void request(const AnimationRequest& q) {
        u32(kRequestId);
        u32(kRequestVersion);
        u32(q.flags);
        str(q.name);
        str(q.secondName);
        u32(q.value1);
        u32(q.value2);
        u16(q.half1);
        u16(q.half2);
        u32(q.value3);
        u32(q.value4);
        words(q.block);
        u32(q.value5);
        words(q.pairA);
        str(q.thirdName);
        u32(q.part ? 1 : 0);
        if (q.part) {
            u32(kRequestPartId);
            u32(1);
            // Widening through a signed 32-bit type extends the sign: -2 is stored as 0xFFFFFFFE,
            // the form ExactReader's range check accepts.
            u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(q.part->partValue)));
            u32(q.part->partWord);
        }
        words(q.pairB);
        u32(q.last);
    }

    void instance(const AnimationInstance& n) {
        u32(kInstanceId);
        // The version is fixed at 2 whatever n.version says, because value9 is written
        // unconditionally at the end.
        u32(2);
        u32(kInstanceSubId);
        u32(kInstanceSubVersion);
        u32(n.value1);
        u32(n.value2);
        u32(n.start);
        u32(n.value3);
        words(n.words1);
        u32(n.value4);
        u32(n.value5);
        u32(n.curve ? 1 : 0);
        if (n.curve) {
            u32(kCurveId);
            u32(1);
            u32(n.curve->head1);
            u32(n.curve->head2);
            count(n.curve->points.size());
            for (const CurvePoint& p : n.curve->points) {
                u32(p.channel);
                u32(p.wordA);
                u32(p.wordB);
                u32(std::bit_cast<std::uint32_t>(p.weight));
            }
        }
        u32(n.value6);
        u32(n.value7);
        words(n.words2);
        u32(n.end);
        words(n.words3);
        u32(n.value8);
        u32(n.value9);
    }

    void animation(const Animation& a) {
        // This can throw after part of the record has been appended; writeRecord and
        // writeEmbeddedRecord hold the bytes in a local vector, so no partial result reaches their
        // callers.
        if (a.kind > 2) throw std::runtime_error("cObject: an animation kind that cannot be written");
        u32(a.kind);
        if (a.kind == 0) return;
        request(a.request);
        if (a.kind == 1) {
            instance(a.instance);
            str(a.resourceName);
            u32(a.tail);
        } else {
            u32(kAttachedId);
            u32(kAttachedVersion);
            instance(a.instance);
            str(a.resourceName);
            words(a.attachedWords);
        }
    }

    void animatable(const AnimatablePart& p) {
        u32(p.head);
        // The flag must agree with what follows, as the reader takes the 14 movement words on its
        // strength alone.
        u32(p.movement ? 1 : 0);
        if (p.movement) words(*p.movement);
        words(p.savedPlacement);
        words(p.placement);
        count(p.animations.size());
        for (const Animation& a : p.animations) animation(a);
    }

    void locomotable(const LocomotablePart& p) {
        u32(p.head);
        count(p.weightSets.size());
        for (const WeightSet& s : p.weightSets) {
            u32(s.id);
            count(s.weights.size());
            for (const NamedWeight& w : s.weights) {
                str(w.name);
                u32(w.weight);
            }
        }
    }
};

} // namespace

std::optional<Record> readRecord(std::span<const std::byte> bytes) {
    if (bytes.size() < 64) return std::nullopt;
    // The 64 leading bytes must all be zero, since writeRecord puts zeros there and a Record has
    // no place for other values.
    for (std::size_t i = 0; i < 64; ++i)
        if (bytes[i] != std::byte{0}) return std::nullopt;
    try {
        BinaryReader r = readerOf(bytes);
        r.position = 64;
        Record rec = ExactReader(r, false).record();
        // Bytes after the record would be lost on writing, so they make the whole input
        // unacceptable.
        if (r.remaining() != 0) return std::nullopt;
        return rec;
    } catch (const NotWritten&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        // Running out of data or meeting a bad count is reported like a foreign form: the caller
        // gets no record and no exception.
        return std::nullopt;
    }
}

// Takes a record at the start of a longer run of bytes, so leftovers are allowed and there are no
// 64 leading bytes. The used count is set on success and left untouched on failure.
std::optional<Record> readEmbeddedRecord(std::span<const std::byte> bytes, std::size_t& used) {
    try {
        BinaryReader r = readerOf(bytes);
        Record rec = ExactReader(r, true).record();
        used = static_cast<std::size_t>(r.position);
        return rec;
    } catch (const NotWritten&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<std::byte> writeRecord(const Record& record) {
    std::vector<std::byte> out(64, std::byte{0});
    Writer(out, false).record(record);
    return out;
}

// The counterpart of readEmbeddedRecord: no leading zeros, and string lengths as 32-bit words.
std::vector<std::byte> writeEmbeddedRecord(const Record& record) {
    std::vector<std::byte> out;
    Writer(out, true).record(record);
    return out;
}

} // namespace ts2::cobject

// ---- The lot object loader

namespace ts2::cobject {

namespace {

[[noreturn]] void fail(std::string_view detail) { throw std::runtime_error("cObject: " + std::string(detail)); }

// Walks the whole record even where it keeps nothing, because each field's place depends on the
// sizes of those before it. The version tests decide which fields are present; a wrong one shifts
// all later reads.
class LotObjectReader {
public:
    explicit LotObjectReader(BinaryReader& r) : r_(r) {}

    SceneObject read() {
        SceneObject out;
        // These bytes are passed over unread, unlike in readRecord, which demands zeros.
        r_.skip(64);
        struct Header {
            std::uint32_t id;
            std::uint32_t version;
        };
        std::vector<Header> chain;
        for (;;) {
            // The cObject header must be among the first eight, which bounds the loop on data that
            // never names it.
            if (chain.size() == 8) fail("no cObject class");
            // Braces fix the order of the two calls, id before version; as ordinary function
            // arguments they could run in either order.
            Header h{u32(), u32()};
            out.classNames.push_back(r_.readString());
            chain.push_back(h);
            if (h.id == kObjectClassId) break;
        }
        out.classId = chain.front().id;
        const std::uint32_t objectVersion = chain.back().version;
        if (objectVersion < 12 || objectVersion > 17) fail("unknown cObject version");
        object(objectVersion, out);
        // Starts just before the last header, whose cObject body is already read, and counts down
        // to 0. A chain of four visits 2, 1 and 0; a chain of one skips the loop.
        for (std::size_t i = chain.size() - 1; i-- > 0;) {
            const Header& h = chain[i];
            switch (h.id) {
            case kAnimatableClassId:
                if (h.version < 8 || h.version > 16) fail("unknown cAnimatable version");
                animatable(h.version, out);
                break;
            case kPersonClassId:
                // Checks the version and reads nothing, as this class adds no bytes of its own.
                if (h.version != 3) fail("unknown cPerson version");
                break;
            case kLocomotableClassId:
                if (h.version != 4) fail("unknown cLocomotable version");
                locomotable();
                break;
            default: fail("unknown class");
            }
        }
        // Leftover bytes suggest that a field was misjudged along the way, so the result is
        // dropped.
        if (r_.remaining() != 0) fail("data after the end");
        return out;
    }

private:
    BinaryReader& r_;

    std::uint32_t u32() { return r_.readU32(); }
    float f32() { return std::bit_cast<float>(r_.readU32()); }
    std::uint32_t count(std::uint64_t smallestElement) {
        const auto n = static_cast<std::int32_t>(r_.readU32());
        return static_cast<std::uint32_t>(r_.checkCount(n, smallestElement));
    }

    void object(std::uint32_t v, SceneObject& out) {
        // Version 12 has a string and a word here, version 13 has neither, and from 14 on there is
        // the string alone.
        if (v == 12) {
            r_.readString();
            u32();
        } else if (v >= 14) {
            r_.readString();
        }
        // The smallest group is 5 bytes here, not 9, because versions before 17 have no value
        // word.
        const std::uint32_t groups = count(5);
        for (std::uint32_t i = 0; i < groups; ++i) {
            r_.readString();
            if (v >= 17) u32();
            const std::uint32_t pairs = count(2);
            for (std::uint32_t j = 0; j < pairs; ++j) {
                r_.readString();
                r_.readString();
            }
        }
        if (v >= 15) {
            // Takes the first three of the seven placement words and skips the other 16 bytes. If
            // one of the three isn't finite, the position stays unset.
            const float x = f32(), y = f32(), z = f32();
            r_.skip(16);
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) out.position = std::array{x, y, z};
        }
        const std::uint32_t joints = count(29);
        for (std::uint32_t i = 0; i < joints; ++i) {
            PosedJoint j;
            j.name = r_.readString();
            if (v >= 15) {
                for (auto& w : j.placement) w = u32();
                out.joints.push_back(std::move(j));
            } else {
                // Before version 15 a joint carries 32 bytes in place of the seven words; these
                // are skipped and the joint isn't added to the result.
                r_.skip(32);
            }
        }
        if (v >= 16) {
            const std::uint32_t links = count(6);
            out.textLinks.reserve(links);
            for (std::uint32_t i = 0; i < links; ++i) {
                TextLink l;
                l.first = r_.readString();
                l.second = r_.readString();
                l.value = u32();
                out.textLinks.push_back(std::move(l));
            }
        }
    }

    void animatable(std::uint32_t v, SceneObject& out) {
        u32();
        // 56 bytes are the 14 movement words that ExactReader keeps.
        if (u32() != 0) r_.skip(56);
        // From here to the last version test, version 16 passes 12 + 4 + 4 + 8 = 28 bytes, the
        // seven words ExactReader reads as savedPlacement. The skip of 28 after them is the
        // placement itself.
        if (v >= 15) {
            r_.skip(12);
        } else {
            for (int slot = 0; slot < 2; ++slot) {
                if (u32() == 0) continue;
                // Older versions hold two optional instances here. They are parsed into a
                // throwaway summary because their length varies with the curve and the strings.
                AnimationSummary dropped;
                instance(dropped);
                r_.readString();
                u32();
            }
            r_.skip(8);
            u32();
            if (v >= 12 || v == 9) r_.skip(8);
            else r_.skip(4); // versions 8, 10 and 11
        }
        if (v >= 11) u32();
        if (v >= 13) u32();
        if (v >= 14) r_.skip(v >= 16 ? 8 : 4);
        r_.skip(28);
        const std::uint32_t n = count(4);
        for (std::uint32_t i = 0; i < n; ++i) {
            AnimationSummary a;
            // Empty slots are left out, so an index in the result need not match the stored slot.
            if (animation(a)) out.animations.push_back(std::move(a));
        }
    }

    bool animation(AnimationSummary& a) {
        a.kind = u32();
        if (a.kind == 0) return false;
        request(a);
        if (a.kind == 1) {
            instance(a);
            r_.readString();
            u32();
        } else if (a.kind == 2) {
            if (u32() != kAttachedId) fail("bad attached animation");
            u32();
            instance(a);
            r_.readString();
            // From here on 24 + 4 + 12 + 4 + 4 = 48 bytes are passed, the 12 attached words.
            r_.skip(24);
            u32();
            r_.skip(12);
            u32();
            u32();
        } else {
            fail("bad animation kind");
        }
        return true;
    }

    // Fields appear in stored order, each guarded by the request version that brought it in.
    // Values an older request lacks keep whatever the summary already held.
    void request(AnimationSummary& a) {
        if (u32() != kRequestId) fail("bad request");
        const std::uint32_t rv = u32();
        a.flag = (u32() & 1) != 0;
        a.name = r_.readString();
        if (rv >= 3) a.secondName = r_.readString();
        u32();
        if (rv >= 7) a.value2 = u32();
        a.half1 = r_.readU16();
        a.half2 = r_.readU16();
        u32();
        if (rv >= 9) a.value4 = u32();
        // The block is 20 + 4 + 28 + 8 = 60 bytes, ExactReader's 15 words, and is 28 bytes shorter
        // below version 4. The low half of its sixth word is the one piece kept.
        r_.skip(20);
        a.blockHalf = static_cast<std::uint16_t>(u32() & 0xFFFF);
        if (rv >= 4) r_.skip(28);
        r_.skip(8);
        if (rv >= 2) a.value5 = u32();
        if (rv >= 5) r_.skip(8);
        if (rv >= 6) r_.readString();
        if (rv >= 8 && u32() != 0) {
            if (u32() != kRequestPartId) fail("bad request part");
            // Twelve bytes cover the part's version, value and word.
            r_.skip(12);
        }
        if (rv >= 10) {
            a.pairB[0] = u32();
            a.pairB[1] = u32();
        }
        if (rv >= 11) u32();
    }

    void instance(AnimationSummary& a) {
        if (u32() != kInstanceId) fail("bad animation instance");
        const std::uint32_t version = u32();
        if (u32() != kInstanceSubId) fail("bad animation instance");
        u32();
        a.instanceValue1 = u32();
        u32();
        // Start and end are signed and lie far apart in the data, so the start is held until the
        // end is read.
        const auto start = static_cast<std::int32_t>(u32());
        u32();
        r_.skip(8);
        u32();
        a.instanceValue4 = u32();
        a.instanceValue5 = u32();
        if (u32() != 0) curve(a);
        u32();
        a.instanceValue7 = u32();
        // Together these are the 26 words of words2; the 24 bytes after the end are words3 and
        // value8.
        r_.skip(8 + 96);
        const auto end = static_cast<std::int32_t>(u32());
        r_.skip(12 + 12);
        if (version >= 2) u32();
        // The difference is taken in 64 bits, where it can't overflow. Start -10 and end 20 give
        // 30; start 100 and end 40 give 0.
        const std::int64_t length = std::int64_t(end) - std::int64_t(start);
        a.length = length > 0 ? static_cast<std::uint32_t>(length) : 0;
    }

    void curve(AnimationSummary& a) {
        if (u32() != kCurveId) fail("bad blend curve");
        // Skips the curve's version and its two head words.
        r_.skip(12);
        const std::uint32_t points = count(16);
        float total = 0, channel0 = 0, channel2 = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            const std::uint32_t channel = u32();
            r_.skip(8);
            const float weight = f32();
            // The total takes in all weights, negative ones too, while the channel sums take only
            // finite positive ones.
            total += weight;
            if (std::isfinite(weight) && weight > 0) {
                if (channel == 0) channel0 += weight;
                else if (channel == 2) channel2 += weight;
            }
        }
        // One infinite or NaN weight, or a sum that overflows, spoils the total, so both channel
        // weights become 0 and the total is left empty.
        if (!std::isfinite(total)) {
            a.channel0Weight = a.channel2Weight = 0;
            a.curveTotal.reset();
            return;
        }
        // Caps each channel at the total, and at 0 when that is negative. Weights of 0.75 on
        // channel 0 and -0.5 on channel 1 total 0.25, so channel 0 gets 0.25.
        const float cap = total < 0 ? 0.0f : total;
        a.curveTotal = total;
        a.channel0Weight = channel0 > cap ? cap : channel0;
        a.channel2Weight = channel2 > cap ? cap : channel2;
    }

    // Keeps nothing, but must still consume the part so that the check for leftover bytes in
    // read() holds.
    void locomotable() {
        u32();
        const std::uint32_t sets = count(8);
        for (std::uint32_t i = 0; i < sets; ++i) {
            u32();
            const std::uint32_t weights = count(5);
            for (std::uint32_t j = 0; j < weights; ++j) {
                r_.readString();
                u32();
            }
        }
    }
};

} // namespace

// Errors reach the caller as std::runtime_error, from fail or from the byte reader, where
// readRecord would return an empty result.
SceneObject readLotObjects(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    return LotObjectReader(r).read();
}

} // namespace ts2::cobject

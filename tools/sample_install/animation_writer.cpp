// The animation writer of the sample content: an animation record laid out as the game stores
// it (version 7), its main part holding the channels and IK records and one part per channel
// group, and its events. Curves are written as keys of whole milliseconds with float values and flat tangents,
// which is all the sample clips need; a record it could not store exactly is refused.

#include "sample_install.hpp"

#include "formats/anim.hpp"
#include "formats/byte_append.hpp"
#include "formats/record_writer.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace sample {

namespace {

// Turns an Animation into the bytes of its resource in two passes. The first checks whatever has
// to fit a narrower field and throws before a single byte is written, so the casts of the second
// pass lose nothing that was checked. The second goes through the same list of parts again and
// again, writing one kind of record at a time: parts, part names, channels, channel names, curves,
// keys, IK records and their targets, then the events. Records hold counts but no offsets, with a
// fixed mark where a pointer belongs, so the order of these loops is what ties a record to its
// data.
constexpr std::uint32_t kVersion = 7;
// Keys of whole-millisecond times with a float value and one tangent each.
constexpr std::uint8_t kFlatFloatKeys = 1 | (4 << 2);

[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error("sample animation: " + what); }

void appendText(std::vector<std::byte>& out, std::string_view text) {
    for (const char c : text) out.push_back(static_cast<std::byte>(c));
}
void mark(std::vector<std::byte>& out) { ts2::appendU32(out, ts2::anim::pointerMark); }
void zeros(std::vector<std::byte>& out, std::size_t n) { out.insert(out.end(), n, std::byte{0}); }

// Lets the main part and the channel groups go through the same loops. It owns nothing: the
// pointers lead into the Animation being written, or to the shared empty list, and are valid only
// as long as those live.
struct PartView {
    std::uint16_t kind = 0;
    const std::string* name = nullptr;
    const std::vector<ts2::anim::Channel>* channels = nullptr;
    const std::vector<ts2::anim::ExtraRecord>* extras = nullptr;
};

// Makes sure that the keys survive being written as 16-bit times, float values and zero tangents.
// Times 0, 33, 66 pass; 0, 33, 33 is refused because times must rise strictly.
void checkCurve(const ts2::anim::Curve& curve, const std::string& channel) {
    if (curve.keys.size() > 0xFFFF) refuse(channel + " has too many keys");
    // Below the smallest allowed time, so a first key at 0 passes the test for rising times.
    float last = -1;
    for (const auto& key : curve.keys) {
        // The range test is written as a negation so that a time that is not a number is refused
        // too.
        if (!(key.time >= 0 && key.time <= 0xFFFF) || key.time != std::floor(key.time) || key.time <= last)
            refuse(channel + ": key times must be whole, rising milliseconds");
        if (key.inTangent != 0 || key.outTangent != 0) refuse(channel + ": only flat tangents are written");
        if (!std::isfinite(key.value)) refuse(channel + ": a key value is not finite");
        last = key.time;
    }
}

} // namespace

std::vector<std::byte> animationBytes(const ts2::anim::Animation& a) {
    // Both sizes are stored in 8 bits, the inner name's as the top byte of a shared word.
    if (a.name.size() > 255 || a.innerName.size() > 255) refuse("a name is too long");
    if (!(a.length >= 0 && a.length <= 65535) || a.length != std::floor(a.length)) refuse("the length is not whole");
    // The kind has 12 bits in that same word.
    if (a.typeCode < 0 || a.typeCode > 0xFFF) refuse("the kind is out of range");
    if (a.events.size() > 0xFFFF) refuse("too many events");
    // The texts are stored with a 16-bit length and a closing zero, so a zero inside one would end
    // it early.
    for (const auto& event : a.events)
        if (event.text.size() > 0xFFFF || event.text.find('\0') != std::string::npos)
            refuse("an event text can't be stored");
    std::vector<PartView> parts;
    // The main part always comes first when there are parts at all. An animation with only channel
    // groups still gets one, empty; one with nothing in it gets none.
    if (!a.channels.empty() || !a.extras.empty() || !a.sideParts.empty())
        parts.push_back({0, &a.innerName, &a.channels, &a.extras});
    // Channel groups have no IK records, but PartView needs a list to point to that outlives the
    // loop.
    static const std::vector<ts2::anim::ExtraRecord> kNoExtras;
    for (const auto& side : a.sideParts) {
        if (side.kind != 7 && side.kind != 9) refuse("a channel group is neither morphs nor eyes");
        parts.push_back({side.kind, &side.name, &side.channels, &kNoExtras});
    }
    if (parts.size() > 0xFFFF) refuse("too many parts");
    for (const auto& part : parts) {
        if (part.channels->size() > 0xFFFF || part.extras->size() > 0xFF || part.name->size() > 0xFFFF)
            refuse("a part is too large");
        for (const auto& channel : *part.channels) {
            // The number of curves is stored in three bits of the channel's flags word, hence at
            // most 7.
            if (channel.curves.size() > 7 || channel.name.find('\0') != std::string::npos)
                refuse(channel.name + " can't be stored");
            for (const auto& curve : channel.curves) checkCurve(curve, channel.name);
        }
        for (const auto& extra : *part.extras)
            if (extra.items.size() > 0xFFFF) refuse("an IK record has too many targets");
    }

    std::vector<std::byte> out;
    const std::string resource = a.name;
    appendText(out, "cAnimResourceConst");
    ts2::appendU32(out, 0);
    ts2::appendU32(out, kVersion);
    appendText(out, "cSGResource");
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 2);
    ts2::appendU8(out, static_cast<std::uint8_t>(resource.size()));
    appendText(out, resource);
    // The block: its length, part and event counts, no second name, the inner name's size and the kind.
    ts2::appendU32(out, 0);
    ts2::appendU16(out, static_cast<std::uint16_t>(a.length));
    ts2::appendU16(out, static_cast<std::uint16_t>(parts.size()));
    ts2::appendU16(out, static_cast<std::uint16_t>(a.events.size()));
    ts2::appendU8(out, 0);
    ts2::appendU8(out, static_cast<std::uint8_t>(kVersion));
    // Size in bits 24 to 31, kind in bits 12 to 23, the rest zero: a name of 5 letters and kind 2
    // give 0x05002000.
    ts2::appendU32(out, (static_cast<std::uint32_t>(a.innerName.size()) << 24) |
                            (static_cast<std::uint32_t>(a.typeCode) << 12));
    for (int i = 0; i < 4; ++i) mark(out);
    // Nine header words: four values, a zero word, four more values.
    const auto& h = a.headerValues;
    for (const float v : {h[0], h[1], h[2], h[3]}) ts2::appendF32(out, v);
    ts2::appendU32(out, 0);
    for (const float v : {h[4], h[5], h[6], h[7]}) ts2::appendF32(out, v);
    appendText(out, a.innerName);
    ts2::appendU8(out, 0);
    ts2::appendU8(out, 0); // the empty second name
    // The number of zero bytes is the remainder itself: 5 letters and the two closing zeros make 7
    // bytes, and 3 more follow. The part and channel names below use the same rule over their
    // summed sizes.
    zeros(out, (a.innerName.size() + 2) % 4);

    // These counts tell a reader how many records of the later tables belong to the part, so those
    // loops must visit the parts in this same order.
    for (const auto& part : parts) {
        mark(out);
        mark(out);
        ts2::appendU16(out, part.kind);
        ts2::appendU16(out, static_cast<std::uint16_t>(part.channels->size()));
        ts2::appendU8(out, static_cast<std::uint8_t>(part.extras->size()));
        ts2::appendU8(out, 0);
        ts2::appendU16(out, static_cast<std::uint16_t>(part.name->size()));
        for (int i = 0; i < 3; ++i) mark(out);
    }
    std::size_t nameBytes = 0;
    for (const auto& part : parts) {
        appendText(out, *part.name);
        ts2::appendU8(out, 0);
        nameBytes += part.name->size() + 1;
    }
    zeros(out, nameBytes % 4);
    for (const auto& part : parts)
        for (const auto& channel : *part.channels) {
            mark(out);
            mark(out);
            ts2::appendU32(out, 0);
            mark(out);
            // The curve count replaces whatever the top three bits of the channel's flags held; 3
            // curves and no other flags give 0x60000000.
            const std::uint32_t flags =
                (channel.flags & 0x1FFFFFFFu) | (static_cast<std::uint32_t>(channel.curves.size()) << 29);
            ts2::appendU32(out, flags);
            mark(out);
        }
    std::size_t channelNameBytes = 0;
    for (const auto& part : parts)
        for (const auto& channel : *part.channels) {
            appendText(out, channel.name);
            ts2::appendU8(out, 0);
            channelNameBytes += channel.name.size() + 1;
        }
    zeros(out, channelNameBytes % 4);
    for (const auto& part : parts)
        for (const auto& channel : *part.channels)
            for (const auto& curve : channel.curves) {
                ts2::appendU16(out, static_cast<std::uint16_t>(curve.keys.size()));
                ts2::appendU8(out, kFlatFloatKeys);
                ts2::appendU8(out, 0);
                mark(out);
            }
    for (const auto& part : parts)
        for (const auto& channel : *part.channels)
            for (const auto& curve : channel.curves)
                for (const auto& key : curve.keys) {
                    // Eight bytes a key. The cast is exact because checkCurve has refused
                    // fractions and times above 65535.
                    ts2::appendU16(out, static_cast<std::uint16_t>(key.time));
                    ts2::appendF32(out, key.value);
                    ts2::appendU16(out, 0); // a flat tangent
                }
    for (const auto& part : parts)
        for (const auto& extra : *part.extras) {
            mark(out);
            mark(out);
            ts2::appendU16(out, 0);
            ts2::appendU16(out, static_cast<std::uint16_t>(extra.items.size()));
            for (std::size_t i = 0; i < extra.values.size(); ++i) {
                ts2::appendU32(out, extra.values[i]);
                // A zero byte follows every value but the third.
                if (i != 2) ts2::appendU8(out, 0);
            }
            mark(out);
        }
    for (const auto& part : parts)
        for (const auto& extra : *part.extras)
            for (const auto& item : extra.items) {
                mark(out);
                mark(out);
                ts2::appendU16(out, 0);
                ts2::appendU16(out, 0);
                ts2::appendU8(out, item.value);
                for (const std::uint32_t v : item.values) {
                    ts2::appendU32(out, v);
                    ts2::appendU8(out, 0);
                }
            }
    // The events: their times, kinds and text lengths, then the texts, each ending in a zero.
    for (const auto& event : a.events) {
        mark(out);
        ts2::appendU16(out, event.time);
        ts2::appendU16(out, static_cast<std::uint16_t>(event.kind));
        // The length leaves out the closing zero that is written after the text.
        ts2::appendU16(out, static_cast<std::uint16_t>(event.text.size()));
        mark(out);
    }
    for (const auto& event : a.events) {
        appendText(out, event.text);
        ts2::appendU8(out, 0);
    }
    return out;
}

} // namespace sample

/*
 * Decodes animation resources from a byte span and answers questions about the result: curve
 * samples, IK fields and event texts. readAnimation moves one reader forward through the data,
 * where the records of all parts come before their names, then channels, channel names, component
 * headers and keys, so the counts read in one pass size the next. readKeys decodes each curve and
 * scales its tangents the way sampleCurve needs them. Malformed data throws through fail, except
 * that events which do not fit leave the event list empty. The event functions work on the texts
 * alone.
 */
#include "formats/anim.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ts2::anim {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("animation: ") + what); }

void mark(BinaryReader& r) {
    if (r.readU32() != pointerMark) fail("layout not as expected");
}

float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::string cutAtZero(std::string s) {
    const auto z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

std::size_t find(std::span<const std::byte> bytes, std::string_view text) {
    const auto* b = reinterpret_cast<const char*>(bytes.data());
    const std::string_view all(b, bytes.size());
    return all.find(text);
}

struct RawPart {
    std::uint16_t kind = 0;
    std::uint16_t channelCount = 0;
    std::uint8_t extraCount = 0;
    std::uint16_t nameLength = 0;
    std::string name;
    std::vector<Channel> channels;
    std::vector<ExtraRecord> extras;
};

// Ten bits of mantissa without a hidden one, five of exponent and a sign: 0x5A00 holds 512 and 22,
// so 512 * 2^(22 - 31) = 1.0, and 0xDA00 gives -1.0.
float slopeOf(std::uint16_t code) {
    const float s = std::ldexp(static_cast<float>(code & 0x3FF), static_cast<int>((code >> 10) & 0x1F) - 31);
    return (code & 0x8000) ? -s : s;
}

// Frame i of a curve sampled once per frame, in whole milliseconds.
float frameTime(std::uint32_t i) {
    // Frames 0 to 3 give 0, 33, 67 and 100. The sum must be made in double: frame 1 is just under
    // 33.5, and in float it would round to 33.5 and then to 34.
    const double t = double(i) * double(33.333332f) + double(0.16666667f);
    return static_cast<float>(std::round(t));
}

} // namespace

// Kind 0 stores one value per frame and no times; kinds 1 and 2 store timed keys with one shared
// tangent code or separate in and out codes. Format 4 holds plain floats and needs no scale.
Curve readKeys(BinaryReader& r, const ComponentHeader& header) {
    const int kind = header.keyType & 3;
    const int format = (header.keyType >> 2) & 7;
    float frameScale = 0, keyScale = 0;
    switch (format) {
    case 0:
        frameScale = 1.0f / 128;
        keyScale = 1.0f / 128;
        break;
    case 1:
        frameScale = 1.0f / 1024;
        keyScale = 1.0f / 2048;
        break;
    case 3:
        frameScale = 1.0f / 4096;
        keyScale = 1.0f / 8192;
        break;
    case 4: break;
    default: fail("unknown key format");
    }
    if (kind == 3) fail("unknown curve");
    const std::uint32_t count = header.keyCount;
    // Even the smallest record takes two bytes, so an impossible count fails before memory is
    // reserved.
    if (r.remaining() / 2 < count) fail("more records than data");
    Curve c;
    c.keys.resize(count);
    if (kind == 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            Key& k = c.keys[i];
            k.time = frameTime(i);
            if (format == 4) {
                k.value = asFloat(r.readU32());
            } else {
                k.value = static_cast<float>(static_cast<std::int16_t>(r.readU16())) * frameScale;
            }
        }
        // With the value step as tangent at both ends, sampleCurve draws a straight line between
        // frames.
        for (std::uint32_t i = 0; i < count; ++i) {
            c.keys[i].inTangent = i > 0 ? c.keys[i].value - c.keys[i - 1].value : 0.0f;
            c.keys[i].outTangent = i + 1 < count ? c.keys[i + 1].value - c.keys[i].value : 0.0f;
        }
        return c;
    }
    std::vector<std::uint16_t> inCodes(count), outCodes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Key& k = c.keys[i];
        if (format == 4) {
            k.time = static_cast<float>(r.readU16());
            k.value = asFloat(r.readU32());
        } else {
            // The low 15 bits are the time, the upper 17 a signed value: 0x00400064 in format 0 is
            // time 100 and 128 / 128 = 1.0.
            const std::uint32_t w = r.readU32();
            k.time = static_cast<float>(w & 0x7FFF);
            k.value = static_cast<float>(static_cast<std::int32_t>(w) >> 15) * keyScale;
        }
        inCodes[i] = r.readU16();
        outCodes[i] = kind == 2 ? r.readU16() : inCodes[i];
    }
    // A second pass, since the out tangent needs the next key's time. A slope per millisecond
    // times the segment length is what sampleCurve expects: 0.5 over 40 ms gives 20.
    for (std::uint32_t i = 0; i < count; ++i) {
        Key& k = c.keys[i];
        k.inTangent = i > 0 ? (k.time - c.keys[i - 1].time) * slopeOf(inCodes[i]) : 0.0f;
        k.outTangent = i + 1 < count ? (c.keys[i + 1].time - k.time) * slopeOf(outCodes[i]) : 0.0f;
    }
    return c;
}

Animation readAnimation(std::span<const std::byte> bytes) {
    const std::size_t p = bytes.size() < 11 ? std::string_view::npos : find(bytes, "cSGResource");
    if (p == std::string_view::npos) fail("no name");
    BinaryReader r = readerOf(bytes);
    // Passes the 11 letters and 8 bytes more, up to the length byte of the name.
    r.skip(p + 19);
    Animation a;
    a.name = cutAtZero(r.readBytes(r.readU8()));

    r.readU32();
    a.length = static_cast<float>(r.readU16());
    const std::uint16_t partCount = r.readU16();
    const std::uint16_t eventCount = r.readU16();
    const std::uint8_t m = r.readU8();
    std::uint32_t version = r.readU8();
    const std::uint32_t w = r.readU32();
    const std::uint32_t k = w >> 24;
    if (version == 0) {
        // The word read sits 4 bytes after the 18-letter type name, hence 22, and 26 to have it
        // whole. A reader of its own keeps r in place; if the name is missing, version stays 0 and
        // the older branch is taken.
        const std::size_t at = find(bytes, "cAnimResourceConst");
        if (at != std::string_view::npos && at + 26 <= bytes.size()) {
            BinaryReader v = readerOf(bytes);
            v.skip(at + 22);
            version = v.readU32();
        }
    }
    if (version >= 7) {
        a.typeCode = static_cast<std::int16_t>((w >> 12) & 0xFFF);
    } else {
        const std::uint32_t c = (w >> 16) & 0xFF;
        // The 8-bit code is spread out: 0 to 10 stay, 11 becomes 100 and 30 becomes 200.
        a.typeCode = static_cast<std::int16_t>(c < 11 ? c : c < 30 ? c + 89 : c + 170);
    }
    for (int i = 0; i < 4; ++i) mark(r);
    std::uint32_t words[9];
    for (auto& word : words) word = r.readU32();
    const int valueWord[8] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) {
        float f = asFloat(words[valueWord[i]]);
        // Unusable numbers are replaced instead of rejected; value 6 always ends up above zero.
        if (!std::isfinite(f)) f = i == 6 ? 1.0f : 0.0f;
        if (i == 0 && std::fabs(f) > 8.0f) f = 0.0f;
        if (i == 6 && f <= 0.0f) f = 1.0f;
        a.headerValues[i] = f;
    }
    a.innerName = cutAtZero(r.readBytes(k + 1));
    r.skip(m + 1u);
    // Skips the remainder itself, not the distance to the next multiple of four: 11 bytes of text
    // are followed by 3 skipped bytes. The two skips after the names below count the same way.
    r.skip((k + m + 2) % 4);

    if (r.remaining() / 28 < partCount) fail("more records than data");
    std::vector<RawPart> parts(partCount);
    for (RawPart& part : parts) {
        mark(r);
        mark(r);
        part.kind = r.readU16();
        part.channelCount = r.readU16();
        part.extraCount = r.readU8();
        r.readU8();
        part.nameLength = r.readU16();
        mark(r);
        mark(r);
        mark(r);
        a.partKinds.push_back(part.kind);
    }
    std::uint64_t nameBytes = 0;
    for (RawPart& part : parts) {
        part.name = cutAtZero(r.readBytes(part.nameLength + 1u));
        nameBytes += part.nameLength + 1u;
    }
    r.skip(nameBytes % 4);

    for (RawPart& part : parts) {
        if (r.remaining() / 24 < part.channelCount) fail("more records than data");
        part.channels.resize(part.channelCount);
        for (Channel& ch : part.channels) {
            mark(r);
            mark(r);
            r.readU32();
            mark(r);
            ch.flags = r.readU32();
            mark(r);
        }
    }
    std::uint64_t channelNameBytes = 0;
    for (RawPart& part : parts) {
        for (Channel& ch : part.channels) {
            ch.name = r.readZeroTerminated();
            channelNameBytes += ch.name.size() + 1;
        }
    }
    r.skip(channelNameBytes % 4);

    // All component headers come before the first key, so they are kept in file order; the loop
    // that reads the curves must walk parts and channels in the same order.
    std::vector<ComponentHeader> components;
    for (RawPart& part : parts) {
        for (Channel& ch : part.channels) {
            for (std::uint32_t i = 0; i < (ch.flags >> 29); ++i) {
                ComponentHeader h;
                h.keyCount = r.readU16();
                h.keyType = r.readU8();
                r.readU8();
                mark(r);
                components.push_back(h);
            }
        }
    }
    std::size_t next = 0;
    for (RawPart& part : parts)
        for (Channel& ch : part.channels)
            for (std::uint32_t i = 0; i < (ch.flags >> 29); ++i) ch.curves.push_back(readKeys(r, components[next++]));

    std::vector<std::uint16_t> itemCounts;
    for (RawPart& part : parts) {
        part.extras.resize(part.extraCount);
        for (ExtraRecord& e : part.extras) {
            mark(r);
            mark(r);
            r.readU16();
            const std::uint16_t items = r.readU16();
            // An item takes 43 bytes: two marks, five bytes and six words with a byte after each.
            if (r.remaining() / 43 < items) fail("more records than data");
            itemCounts.push_back(items);
            for (int i = 0; i < 11; ++i) {
                e.values[i] = r.readU32();
                if (i != 2) r.readU8();
            }
            mark(r);
        }
    }
    next = 0;
    for (RawPart& part : parts) {
        for (ExtraRecord& e : part.extras) {
            e.items.resize(itemCounts[next++]);
            for (ExtraItem& item : e.items) {
                mark(r);
                mark(r);
                r.readU16();
                r.readU16();
                item.value = r.readU8();
                for (auto& v : item.values) {
                    v = r.readU32();
                    r.readU8();
                }
            }
        }
    }

    // Only the first part can supply the main channels and extras. A later part that is not of a
    // side kind leaves just its kind in partKinds.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        RawPart& part = parts[i];
        const bool side = part.kind == 7 || part.kind == 9;
        if (side) {
            a.sideParts.push_back(Part{part.kind, std::move(part.name), std::move(part.channels)});
        } else if (i == 0) {
            a.channels = std::move(part.channels);
            a.extras = std::move(part.extras);
        }
    }

    // Events that do not fit in the remaining bytes are dropped without an error, whereas a wrong
    // mark still throws.
    if (eventCount == 0 || r.remaining() / 14 < eventCount) return a;
    std::vector<Event> events(eventCount);
    std::vector<std::uint16_t> textLengths(eventCount);
    for (std::size_t i = 0; i < events.size(); ++i) {
        mark(r);
        events[i].time = r.readU16();
        events[i].kind = static_cast<std::int16_t>(r.readU16());
        textLengths[i] = r.readU16();
        mark(r);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        // events reaches the result only when complete, so a cut-off text leaves the list empty.
        if (r.remaining() < textLengths[i] + 1u) return a;
        events[i].text = cutAtZero(r.readBytes(textLengths[i] + 1u));
    }
    a.events = std::move(events);
    return a;
}

IkRecord ikRecord(const ExtraRecord& record) {
    const auto& v = record.values;
    IkRecord r;
    r.kind = v[0];
    r.beginBone = v[1];
    r.mirroredBeginBone = v[2];
    r.endBone = v[3];
    r.mirroredEndBone = v[4];
    r.poleChannel = v[5];
    r.poleSpace = v[6];
    r.mirroredPoleSpace = v[7];
    // Words 8 and 9 have no field here.
    r.weightChannel = v[10];
    r.targets.reserve(record.items.size());
    for (const ExtraItem& item : record.items) {
        const auto& w = item.values;
        // The values fill the record by position, so they depend on the member order of
        // IkTargetRecord.
        r.targets.push_back({item.value, w[0], w[1], w[2], w[3], w[4], w[5]});
    }
    return r;
}

float sampleCurve(const Curve& curve, float x) {
    const auto& keys = curve.keys;
    if (keys.empty()) return 0.0f;
    // A time that is not a number fails both bound checks below, and the search would then end
    // past the last key; an infinite one has no place between keys either.
    if (keys.size() == 1 || !std::isfinite(x) || x <= keys.front().time) return keys.front().value;
    if (x >= keys.back().time) return keys.back().value;
    const auto it = std::upper_bound(keys.begin(), keys.end(), x, [](float t, const Key& k) { return t < k.time; });
    // Keys out of order (or times that are not numbers) can still leave the search at an end.
    if (it == keys.begin() || it == keys.end()) return keys.front().value;
    const Key& b = *it;
    const Key& a = *(it - 1);
    // The floor keeps the divisor above zero. For keys 0 at 0 ms and 10 at 100 ms, tangents 10,
    // time 50 gives s = 0.5 and the cubic Hermite sum 1.25 + 1.25 + 5 - 1.25 - 1.25 = 5.
    const float s = (x - a.time) / std::max(b.time - a.time, 0.000001f);
    const float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outTangent + (3 * s2 - 2 * s3) * b.value +
           (s3 - s2) * b.inTangent;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string valueFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n' &&
           text[end] != ';')
        ++end;
    return std::string(text.substr(at, end - at));
}

} // namespace

std::string eventValue(std::string_view text, std::string_view key) {
    if (key.empty()) return {};
    std::size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string_view::npos) {
        // In "stop=1 op=2" the key "op" is first found inside "stop" and passed over, since no
        // blank or ';' stands before it; the second hit gives "2".
        const bool startsWord = pos == 0 || isBlank(text[pos - 1]) || text[pos - 1] == ';';
        const std::size_t after = pos + key.size();
        if (startsWord && after < text.size() && text[after] == '=') return valueFrom(text, after + 1);
        ++pos;
    }
    return {};
}

std::optional<EffectEvent> effectEvent(const Event& event) {
    if (event.kind != 8) return std::nullopt;
    EffectEvent e{eventValue(event.text, "effectName"), eventValue(event.text, "boneName"),
                  eventValue(event.text, "op")};
    // Only the effect name is required; the bone and the operation may be empty.
    if (e.effectName.empty()) return std::nullopt;
    return e;
}

std::optional<std::int32_t> eventNumber(const Event& event) {
    if (event.kind != 1005 || event.text.size() <= 5) return std::nullopt;
    const std::size_t at = event.text.find("event=");
    if (at == std::string::npos) return std::nullopt;
    std::size_t p = at + 6;
    bool negative = false;
    if (p < event.text.size() && event.text[p] == '-') {
        negative = true;
        ++p;
    }
    std::int64_t value = 0;
    int digits = 0;
    while (p < event.text.size() && event.text[p] >= '0' && event.text[p] <= '9') {
        value = value * 10 + (event.text[p] - '0');
        ++digits;
        // Stops long numbers before the sum can overflow. 2147483648 itself is let through because
        // it is valid after a minus sign; the range test below refuses it without one.
        if (value > 2147483648ll) return std::nullopt;
        ++p;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> soundName(const Event& event) {
    if (event.kind != 1014 || event.text.size() <= 10) return std::nullopt;
    const std::size_t at = event.text.find("sound_name=");
    if (at == std::string::npos) return std::nullopt;
    // 11 is the length of "sound_name=".
    std::string v = valueFrom(event.text, at + 11);
    if (v.empty()) return std::nullopt;
    return v;
}

} // namespace ts2::anim

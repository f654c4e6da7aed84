/*
 * Holds the value and ordering rules for saved neighborhood data. The DataValue makers tag a value
 * with its kind, and operator< orders such values so that they can serve as keys. The two id
 * functions share hashBucket and a 193-bucket table to produce a repeatable order: one builds it
 * from a plain list, the other updates an existing order after ids have come and gone.
 */
#include "sim/saved_neighborhood.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace ts2::sim {

DataValue DataValue::ofNumber(float value) {
    DataValue v;
    v.kind = number;
    v.numberValue = value;
    return v;
}
DataValue DataValue::ofInteger(std::int32_t value) {
    DataValue v;
    v.kind = integer;
    v.integerValue = value;
    return v;
}
DataValue DataValue::ofUnsigned(std::uint32_t value) {
    DataValue v;
    v.kind = unsignedInteger;
    v.unsignedValue = value;
    return v;
}
DataValue DataValue::ofTruth(bool value) {
    DataValue v;
    v.kind = truth;
    v.truthValue = value ? 1 : 0;
    return v;
}
DataValue DataValue::ofText(std::string value) {
    DataValue v;
    v.kind = text;
    v.textValue = std::move(value);
    return v;
}
DataValue DataValue::ofTable(std::shared_ptr<const Table> value) {
    DataValue v;
    v.kind = table;
    v.tableValue = std::move(value);
    return v;
}

bool operator<(const DataValue& a, const DataValue& b) {
    // Values of different kinds are ordered by kind alone, so the integer 5 and the number 5.0 are
    // distinct keys.
    if (a.kind != b.kind) return a.kind < b.kind;
    switch (a.kind) {
    case DataValue::number:
        // NaN sorts after the other numbers and equals itself here. A plain < would break the
        // strict ordering that sorted containers rely on.
        if (std::isnan(a.numberValue)) return false;
        if (std::isnan(b.numberValue)) return true;
        return a.numberValue < b.numberValue;
    case DataValue::integer: return a.integerValue < b.integerValue;
    case DataValue::unsignedInteger: return a.unsignedValue < b.unsignedValue;
    case DataValue::truth: return (a.truthValue != 0) < (b.truthValue != 0);
    case DataValue::text: return a.textValue < b.textValue;
    // Tables compare by address: two with equal content are different keys, and their order can
    // vary between runs.
    case DataValue::table: return std::less<const DataValue::Table*>()(a.tableValue.get(), b.tableValue.get());
    default: return false;
    }
}

void SavedNeighborhood::dropNeighbor(std::int16_t id) {
    simDescriptions.erase(id);
    neighbors.erase(id);
    familyTies.erase(id);
    // Relationships are keyed by a pair, so both directions have to go.
    std::erase_if(relationships, [id](const auto& entry) { return entry.first.first == id || entry.first.second == id; });
}

// The arithmetic wraps at 32 bits by design of the unsigned type. The result is 0 to 192, matching
// the bucket arrays.
std::uint32_t hashBucket(std::uint32_t a) {
    std::uint32_t b = a * 4097u;
    b ^= b >> 22;
    b *= 17u;
    b ^= b >> 9;
    b *= 1025u;
    b ^= b >> 2;
    b *= 129u;
    return (b ^ (b >> 12)) % 193u;
}

namespace {

constexpr std::size_t kHashedLimit = 194;

std::vector<std::int32_t> joinBuckets(const std::array<std::vector<std::int32_t>, 193>& buckets) {
    std::vector<std::int32_t> out;
    for (const auto& bucket : buckets) out.insert(out.end(), bucket.begin(), bucket.end());
    return out;
}

} // namespace

std::vector<std::int32_t> hashOrderedIds(std::span<const std::int32_t> ids) {
    // From 194 ids upwards the input order is returned unchanged.
    if (ids.size() >= kHashedLimit) return {ids.begin(), ids.end()};
    std::array<std::vector<std::int32_t>, 193> buckets;
    for (const auto id : ids) {
        auto& bucket = buckets[hashBucket(static_cast<std::uint32_t>(id))];
        // Inserting at the front reverses arrivals: 5 then 9 in one bucket come out as 9, 5.
        bucket.insert(bucket.begin(), id);
    }
    return joinBuckets(buckets);
}

// Drops old ids that are no longer valid and adds new ones once each. The added ids are not
// checked against the valid list.
std::vector<std::int32_t> mergeHashOrderedIds(std::span<const std::int32_t> old, std::span<const std::int32_t> valid,
                                              std::span<const std::int32_t> added) {
    const std::set<std::int32_t> validSet(valid.begin(), valid.end());
    std::vector<std::int32_t> kept;
    for (const auto id : old)
        if (validSet.contains(id)) kept.push_back(id);
    std::set<std::int32_t> seen(kept.begin(), kept.end());
    std::vector<std::int32_t> fresh;
    for (const auto id : added)
        if (seen.insert(id).second) fresh.push_back(id);
    if (kept.size() + fresh.size() >= kHashedLimit) {
        kept.insert(kept.end(), fresh.begin(), fresh.end());
        return kept;
    }
    std::array<std::vector<std::int32_t>, 193> buckets;
    // Kept ids are appended, preserving their earlier order within a bucket; fresh ones then go in
    // front, as in hashOrderedIds.
    for (const auto id : kept) buckets[hashBucket(static_cast<std::uint32_t>(id))].push_back(id);
    for (const auto id : fresh) {
        auto& bucket = buckets[hashBucket(static_cast<std::uint32_t>(id))];
        bucket.insert(bucket.begin(), id);
    }
    return joinBuckets(buckets);
}

} // namespace ts2::sim

// Reading every record of a large neighborhood package, as the neighborhood loader does
// when a lot is entered: 200 Sims in 50 families with their descriptions, wants and fears,
// DNA and five relationships each, the family ties, the neighborhood record with the
// inventories of every lot, family and Sim, 30 lot descriptions, the identity and a
// 129 × 129 terrain. The package is built in memory with the record writers; one
// iteration opens it from its bytes, unpacks every resource and decodes it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/lot_description.hpp"
#include "formats/neighborhood.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/neighborhood_terrain.hpp"
#include "formats/package.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/record_writer.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/wants_and_fears.hpp"

namespace {

// Writes a synthetic neighborhood package once, then times opening it and decoding its resources
// one after another. Sims, families and lots are numbered from 1, and these numbers serve both as
// resource instances and as the references between records. While the loops write the records of
// single Sims, families and lots, they also gather inventories, ties and DNA instances, which go
// into shared records at the end. The timed loop picks a reader from each entry's type and adds up
// small results so that the work is kept.
constexpr int kSims = 200;
constexpr int kLots = 30;
constexpr int kFamilySize = 4;
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kDna = 0xEBFEE33F;

// Adds one token to each of the two lists per step, so the inventory holds twice the given number.
// The seed shifts the token ids: the callers space Sims 16 apart and give them 2 tokens, so no two
// Sims share an id.
ts2::Inventory inventory(std::uint32_t seed, int tokens) {
    ts2::Inventory inv;
    inv.listsVersion = 190;
    for (int t = 0; t < tokens; ++t) {
        inv.firstTokens.push_back({0x5A3C0000u + seed + t, 1, 4, 0, 0, {1, 0}});
        inv.secondTokens.push_back({0x5A3D0000u + seed + t, 3, 2, 0, 0, {7, 1, 2}});
    }
    return inv;
}

// Sets the owner, the id and the numbers only; the other members keep their defaults.
ts2::swaf::Want want(std::uint16_t sim, std::uint32_t id) {
    ts2::swaf::Want w;
    w.simId = sim;
    w.wantId = id;
    w.numbers = {0, 0, 1};
    return w;
}

// The identity record and the terrain have no writer: their few fields laid out here.
std::vector<std::byte> identity() {
    std::vector<std::byte> out;
    ts2::appendU32(out, 10);
    ts2::appendCountedText(out, "N001");
    for (std::uint32_t w : {1u, 1u}) ts2::appendU32(out, w);
    ts2::appendCountedText(out, "");
    for (std::uint32_t w : {0u, 0u, 0u, 0u}) ts2::appendU32(out, w);
    for (std::uint8_t season : {1, 2, 3, 0}) ts2::appendU8(out, season);
    return out;
}

// Writes a header and then two square grids, each with its own small header: first a float per
// point, then a byte per point. For a side of 129 that is 16,641 points, so 66,564 bytes of
// heights and 16,641 bytes after them.
std::vector<std::byte> terrain(std::uint32_t side) {
    std::vector<std::byte> out;
    ts2::appendU32(out, ts2::nhoodterrain::kType);
    for (std::uint32_t w : {4u, 0u, 0u, 0u}) ts2::appendU32(out, w);
    ts2::appendCountedText(out, "Temperate");
    for (int grid = 0; grid < 2; ++grid) {
        ts2::appendU32(out, 0x6B943B43);
        ts2::appendU32(out, 1);
        ts2::appendCountedText(out, "c2DArray");
        ts2::appendU32(out, side);
        ts2::appendU32(out, side);
        for (std::uint32_t i = 0; i < side * side; ++i) {
            // The height depends only on the column, i % side, so each row repeats the same wave
            // between 292 and 308.
            if (grid == 0) ts2::appendF32(out, 300.0f + 8.0f * std::sin(float(i % side) * 0.1f));
            else ts2::appendU8(out, std::uint8_t(i % 3));
        }
    }
    return out;
}

std::vector<std::byte> neighborhoodPackage() {
    ts2::dbpf::PackageImage image;
    image.put({ts2::nhoodid::kType, kLocal, 1, 0}, identity());
    image.put({ts2::nhoodterrain::kType, kLocal, 0, 0}, terrain(129));

    ts2::ngbh::ExactNeighborhood hood;
    hood.text = "N001";
    hood.inventory = inventory(0, 4);
    ts2::famt::FamilyTies ties;
    std::vector<std::uint32_t> dnaInstances;
    for (int s = 1; s <= kSims; ++s) {
        // Sim numbers are stored in 16 bits here and as signed 16-bit values in the family ties,
        // so kSims must not go above 32767.
        const auto id = static_cast<std::uint16_t>(s);
        ts2::ngbh::NeighborRecord n;
        // The Sim number shifts the pattern, so neighbouring Sims get different data, and the
        // remainder keeps each value within 0 to 999.
        for (std::size_t i = 0; i < n.personData.size(); ++i) n.personData[i] = std::int16_t((i * 31 + s) % 1000);
        n.guid = 0x8D1E0000u + id;
        // Sims 1 to 4 belong to family 1, 5 to 8 to family 2 and so on. The member lists in the
        // family loop below count the same way, and both must change together.
        n.idList = {std::uint32_t((s - 1) / kFamilySize + 1)};
        image.put({ts2::sdsc::kType, kLocal, id, 0}, ts2::ngbh::writeNeighbor(n));

        ts2::swaf::ExactWantsAndFears w;
        w.current = want(id, 1);
        w.wantSlots = 4;
        w.wants = {want(id, 2), want(id, 3), want(id, 4), want(id, 5)};
        w.fearSlots = 3;
        w.fears = {want(id, 6), want(id, 7), want(id, 8)};
        for (int g = 0; g < 6; ++g) w.history.push_back({g, {want(id, 10 + g), want(id, 20 + g)}});
        image.put({ts2::swaf::kType, kLocal, id, 0}, ts2::swaf::writeWantsAndFears(w));

        ts2::propertyset::PropertySet dna;
        for (const char* gene : {"hairtone", "skintone", "eyecolor", "facemodifiers", "bodyshape"})
            dna.entries.push_back(
                {ts2::propertyset::kAnyString, gene, 0, std::string(gene) + "_" + std::to_string(s), {}});
        image.put({kDna, kLocal, id, 0}, ts2::propertyset::writeBinary(dna));
        dnaInstances.push_back(id);

        for (int k = 1; k <= 5; ++k) {
            // Steps of 7 to 35 around the ring of Sims give five different partners and never the
            // Sim itself. For s = 200 and k = 1 this is (199 + 7) % 200 + 1 = 7.
            const int other = (s - 1 + k * 7) % kSims + 1;
            const std::vector<std::int32_t> values = {40 + k, 30 + k, 3, 0, 0, 0, 0, 0, 9, 0, 0, 0};
            // The instance holds the pair, with this Sim in the high 16 bits and the other in the
            // low 16. Sim 1 towards Sim 8 becomes 0x00010008, so the opposite direction is a
            // separate record.
            image.put({ts2::srel::kType, kLocal, (std::uint32_t(s) << 16) | std::uint32_t(other), 0},
                      ts2::srel::writeRelationship(values));
        }

        ts2::famt::SimTies t{static_cast<std::int16_t>(s), 1, {}};
        // The first Sim of this one's family: for s = 6 it is 5 / 4 * 4 + 1 = 5 in whole numbers,
        // and the loop then ties 6 to 5, 7 and 8.
        const int first = (s - 1) / kFamilySize * kFamilySize + 1;
        for (int o = first; o < first + kFamilySize; ++o)
            if (o != s) t.ties.push_back({ts2::famt::TieType::Sibling, static_cast<std::int16_t>(o)});
        ties.sims.push_back(std::move(t));
        hood.neighborInventories.push_back({s, inventory(std::uint32_t(s) * 16, 2)});
    }
    for (int f = 1; f <= kSims / kFamilySize; ++f) {
        ts2::fami::Family family;
        // There are more families than lots, so families 31 to 50 get 0 in place of a lot number.
        family.homeLot = f <= kLots ? std::uint32_t(f) : 0;
        family.funds = 20000;
        // Family 2 gets the Sims 5 to 8, the inverse of the division used for idList.
        for (int m = 0; m < kFamilySize; ++m) family.members.push_back(std::uint32_t((f - 1) * kFamilySize + m + 1));
        image.put({ts2::fami::kType, kLocal, std::uint32_t(f), 0}, ts2::fami::writeFamily(family));
        hood.familyInventories.push_back({f, inventory(std::uint32_t(f) * 64, 3)});
    }
    for (int l = 1; l <= kLots; ++l) {
        ts2::lotdesc::ExactLotDescription d;
        d.body.width = 20 + l % 3 * 10;
        d.body.depth = 20;
        d.body.name = "Lot " + std::to_string(l) + " Sample Street";
        d.body.description = "A house on the sample street.";
        d.x = std::uint32_t(l * 3);
        d.y = 40;
        d.lotNumber = std::uint32_t(l);
        for (std::int16_t room = 1; room <= 8; ++room) d.roomLevels.push_back({room, 100});
        d.entries = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        image.put({ts2::lotdesc::kType, kLocal, std::uint32_t(l), 0}, ts2::lotdesc::writeLotDescription(d));
        hood.lotInventories.push_back({l, inventory(std::uint32_t(l) * 128, 1)});
    }
    // This record and the ones after it can be written only now, because the loops above have been
    // filling their contents.
    image.put({ts2::ngbh::kType, kLocal, 1, 0}, ts2::ngbh::writeNeighborhood(hood));
    image.put({ts2::famt::kType, kLocal, 1, 0}, ts2::famt::writeFamilyTies(ties));
    image.put({ts2::ngbh::kDnaIndexType, kLocal, 1, 0}, ts2::ngbh::writeDnaIndex(dnaInstances));
    // One past the highest Sim number in use, here 201.
    image.put({ts2::ngbh::kNextNeighborIdType, kLocal, 1, 0}, ts2::ngbh::writeNextNeighborId(kSims + 1));
    return image.toBytes();
}

// Decodes one record with its tolerant reader; gives something of it so nothing is skipped.
std::size_t decode(std::uint32_t type, std::span<const std::byte> b) {
    switch (type) {
    case ts2::sdsc::kType:
        // A Sim description goes through two readers, so its share of the time is that of two
        // decodings.
        return ts2::sdsc::readSimDescription(b).personData.size() + ts2::ngbh::readNeighbor(b)->idList.size();
    case ts2::swaf::kType: return ts2::swaf::readWantsAndFears(b).wants.size();
    // The DNA type comes from the constant at the top of this file, shared with the builder; if
    // the two differed, these records would fall to the default case and go undecoded.
    case kDna: return ts2::propertyset::textMap(b).size();
    case ts2::srel::kType: return ts2::srel::readRelationship(b).values.size();
    case ts2::fami::kType: return ts2::fami::readFamily(b).members.size();
    case ts2::famt::kType: return ts2::famt::readFamilyTies(b).sims.size();
    case ts2::lotdesc::kType: return ts2::lotdesc::readLotDescription(b).roomLevels.size();
    case ts2::ngbh::kType: return ts2::ngbh::readNeighborhood(b).neighborInventories.size();
    case ts2::ngbh::kDnaIndexType: return ts2::ngbh::readDnaIndex(b)->size();
    case ts2::ngbh::kNextNeighborIdType: return *ts2::ngbh::readNextNeighborId(b);
    case ts2::nhoodid::kType: return ts2::nhoodid::readNeighborhoodId(b).name.size();
    case ts2::nhoodterrain::kType: return ts2::nhoodterrain::readNeighborhoodTerrain(b).heights.size();
    // An unlisted type adds nothing to the sum, but the caller has already unpacked it and still
    // counts it as a record.
    default: return 0;
    }
}

void ReadNeighborhoodRecords(benchmark::State& state) {
    const auto bytes = neighborhoodPackage();
    std::size_t records = 0;
    for (auto _ : state) {
        // Constructed inside the loop so that opening the package is part of each measurement. The
        // span refers to bytes, which outlives every iteration.
        ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
        std::size_t sum = 0;
        // Starts again for each pass, so the counter reports one pass and does not grow with the
        // iterations. The builder puts in 2 + 200 × 8 + 50 + 30 + 4 = 1,686 resources.
        records = 0;
        for (const auto& entry : package.entries) {
            // The directory describes other entries and is no record itself; without this test it
            // would be read and counted as one.
            if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
            sum += decode(entry.key.type, package.read(entry));
            ++records;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The throughput is based on the size of the package as stored, not on the size of the
    // unpacked records.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["records"] = static_cast<double>(records);
    state.counters["package bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(ReadNeighborhoodRecords)->Unit(benchmark::kMillisecond);

} // namespace

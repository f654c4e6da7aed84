// QFS packing and unpacking of many small resources, as a package of the game holds them: about
// 37,000 behaviour trees, text lists, material definitions and scenegraph nodes averaging some
// 760 bytes, from 50 bytes to 64 KB, made by the project's own writers. Each resource is packed
// on its own, so what one call costs before its first byte counts here. Unpacking is compared
// with zlib's inflate of the same resources.

#include "formats/qfs.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/text_list.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sg = ts2::scenegraph;

namespace {

// Generates a varied set of small resources from one seeded generator, packs each on its own, and
// times packing and unpacking of the whole set. The set is built once and shared by both
// benchmarks, outside their timed loops, and each packed stream is unpacked and compared while it
// is built. The unpacking benchmark first measures zlib on the same resources, then reports the
// ratio of the two times. One iteration always covers the complete set, so the times are for all
// resources together.
constexpr std::size_t kResourceCount = 37000;
constexpr std::size_t kLargest = 64 * 1024;

using Bytes = std::vector<std::byte>;

const char* const kWords[] = {"Sim",   "Chair",  "Kitchen", "Table",   "Relax",  "Sit",     "Eat",     "Guest",
                              "Fun",   "Energy", "Comfort", "Hunger",  "Social", "Bladder", "Hygiene", "Room",
                              "the",   "a",      "with",    "and",     "to",     "of",      "Wood",    "Modern",
                              "Sofa",  "Lamp",   "Mirror",  "Counter", "Fridge", "Stove",   "Dresser", "Bed",
                              "Plant", "Paint",  "Buy",     "Sell",    "Repair", "Clean",   "Watch",   "Play"};

// All makers draw from the one generator, so each resource depends on every draw before it.
// Adding, removing or reordering a draw changes the whole set from that point on, and earlier
// timings can no longer be compared.
struct Maker {
    std::mt19937 rng{20260101};

    // Gives 0 to n - 1, so 1 + below(4) is 1 to 4. n must not be zero, since it is the divisor.
    std::uint32_t below(std::uint32_t n) { return rng() % n; }

    // Joins randomly picked words with single spaces; a count of zero gives an empty string. The
    // small vocabulary makes text repeat within a resource.
    std::string words(std::uint32_t count) {
        std::string s;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i) s += ' ';
            s += kWords[below(std::size(kWords))];
        }
        return s;
    }

    // A behaviour tree in the game's newest layout (format 0x8009): a 64-byte name, the header,
    // then 23 bytes per instruction. The project reads these; its sample install writes them so.
    Bytes behaviourTree(std::uint32_t instructions) {
        Bytes out;
        std::string name = words(1 + below(4));
        // Pads with zero bytes to the fixed width. Four words of at most 7 letters and three
        // spaces take 31 characters, so nothing is cut off.
        name.resize(64, '\0');
        ts2::appendBytes(out, name);
        ts2::appendU16(out, 0x8009);
        ts2::appendU16(out, std::uint16_t(instructions));
        // These four bytes, the 32-bit word and the single byte after them bring the header to 77
        // bytes with the name, so a tree of one instruction has 100.
        for (std::uint32_t b : {0u, 2u, 1u + below(4), 0u}) ts2::appendU8(out, std::uint8_t(b));
        ts2::appendU32(out, 0x10000 + below(8));
        ts2::appendU8(out, 0);
        // 0x0002 is listed three times to make it come up in three draws out of eight.
        static const std::uint16_t kOpcodes[] = {0x0002, 0x0002, 0x0002, 0x0008, 0x0102, 0x0010, 0x001C, 0x0020};
        for (std::uint32_t i = 0; i < instructions; ++i) {
            ts2::appendU16(out, kOpcodes[below(std::size(kOpcodes))]);
            // Instructions form a chain by index, ended by 0xFFFD in the last one. The longest
            // tree from one() has 143 instructions, so no index meets that value.
            ts2::appendU16(out, std::uint16_t(i + 1 < instructions ? i + 1 : 0xFFFD));
            ts2::appendU16(out, std::uint16_t(below(3) ? 0xFFFC : 0xFFFD));
            ts2::appendU8(out, std::uint8_t(below(2)));
            // Mostly zeros with a few small values, which packs well. An initialiser list in
            // braces is evaluated from left to right, so the order of the draws is fixed; the draw
            // below 64 happens only when the one before it gave zero.
            const std::uint8_t operands[16] = {std::uint8_t(below(8)),
                                               0,
                                               std::uint8_t(below(16)),
                                               0,
                                               std::uint8_t(below(4)),
                                               0x07,
                                               std::uint8_t(below(3)),
                                               0x19,
                                               std::uint8_t(below(2) ? 0 : below(64)),
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               0};
            for (std::uint8_t b : operands) ts2::appendU8(out, b);
        }
        return out;
    }

    Bytes textList(std::uint32_t entries) {
        ts2::str::TextList list;
        list.name = words(1 + below(3));
        // Three lists in four have a single language; the rest have 1 to 5. The entries are
        // repeated per language, so 10 entries in 3 languages make 30.
        const std::uint32_t languages = below(4) == 0 ? 1 + below(5) : 1;
        for (std::uint32_t language = 1; language <= languages; ++language)
            for (std::uint32_t i = 0; i < entries; ++i)
                list.entries.push_back({std::uint8_t(language), words(1 + below(12)), below(3) ? "" : words(below(6))});
        return ts2::str::writeTextList(list);
    }

    // Takes the version before the id, while the braces fill the block header with the id first.
    // Both are 32-bit numbers, so swapping them would compile without complaint.
    static sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
        return {std::move(name), id, version};
    }

    // The transform fields hold floats as their raw 32 bits, so 1.0f is stored as 0x3F800000 and
    // not as the integer 1.
    static std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

    Bytes materialDefinition() {
        static const char* const kProperties[] = {"stdMatDiffCoef",
                                                  "stdMatSpecCoef",
                                                  "stdMatSpecPower",
                                                  "stdMatEmissiveCoef",
                                                  "stdMatAlphaBlendMode",
                                                  "stdMatCullMode",
                                                  "stdMatLightingEnabled",
                                                  "stdMatBaseTextureName",
                                                  "stdMatNormalMapTextureName",
                                                  "stdMatEnvCubeMode",
                                                  "stdMatAlphaTestEnabled",
                                                  "stdMatAlphaRefValue",
                                                  "reflectivity",
                                                  "deprecatedStdMatInvDiffuseCoeffMultiplier"};
        sg::MaterialBlock b;
        b.header = header("cMaterialDefinition", 11, 0x49596978);
        const std::string name = words(2);
        // The same name goes into the resource name, the description and the texture name, which
        // gives the packer repeats inside one small record.
        b.resource = {header("cSGResource", 2), "##0x1c050000!" + name + "_txmt"};
        b.description = name;
        b.materialType = "StandardMaterial";
        const std::uint32_t count = 6 + below(10);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t v = below(100);
            // Names are picked with replacement, so one may occur twice in a material. For v = 25
            // the value is either "0.25,0.25,1,1" or "25".
            b.properties.push_back(
                {kProperties[below(std::size(kProperties))],
                 below(2) ? "0." + std::to_string(v) + ",0." + std::to_string(v) + ",1,1" : std::to_string(v)});
        }
        b.textureNames = {name + "_base"};
        sg::Record r;
        r.versioned = true;
        // The type listed here must be the id in the header of the block at the same position.
        r.blockTypes = {0x49596978};
        r.blocks = {std::move(b)};
        return sg::writeRecord(r);
    }

    // A resource node with its bones: the transform nodes of a model's skeleton.
    Bytes sceneNodes(std::uint32_t bones) {
        sg::Record r;
        r.versioned = true;
        r.links = {{0xAC4F8687, 0x1C050000, std::uint32_t(rng()), 0},
                   {0xFC6EB1F7, 0x1C050000, std::uint32_t(rng()), 0}};
        sg::ResourceNodeBlock root;
        root.header = header("cResourceNode", 7, 0xE519C933);
        root.hasResource = 1;
        root.resource = {header("cSGResource", 2), words(1) + "_cres"};
        root.composition = {header("cCompositionTreeNode", 11), {header("cObjectGraphNode", 4), {}, ""}, {}};
        root.u8Value = 1;
        // Block 0 is the root, so bone i is block i + 1, and the root lists all bones as its
        // children. This has to be done before the root is moved into the record below.
        for (std::uint32_t i = 0; i < bones; ++i) root.composition.children.push_back({1, 0, i + 1});
        // Types and blocks are two parallel lists, so each block added needs its type added as
        // well.
        r.blockTypes.push_back(0xE519C933);
        r.blocks.push_back(std::move(root));
        for (std::uint32_t i = 0; i < bones; ++i) {
            sg::TransformNodeBlock t;
            t.header = header("cTransformNode", 7, 0x65246462);
            t.composition = {
                header("cCompositionTreeNode", 11), {header("cObjectGraphNode", 4), {}, words(1) + "_bone"}, {}};
            // About half the bones also link to the following one, block i + 2. The test on i
            // keeps the last bone from pointing past the end: with 3 bones, i = 1 may link to
            // block 3, and i = 2 never links.
            if (i + 1 < bones && below(2)) t.composition.children.push_back({1, 0, i + 2});
            t.translation = {bits(float(below(100)) * 0.01f), 0, bits(float(below(200)) * 0.005f)};
            t.rotation = {0, 0, 0, bits(1.0f)};
            // Three bones in four carry their own index, the others 0x7FFFFFFF.
            t.u32Value = below(4) ? i : 0x7FFFFFFF;
            r.blockTypes.push_back(0x65246462);
            r.blocks.push_back(std::move(t));
        }
        return sg::writeRecord(r);
    }

    Bytes one() {
        // The limits split 1000 draws into 4 very large text lists, 356 behaviour trees, 250
        // ordinary text lists, 190 materials and 200 node records. They are tested in rising
        // order, so moving one limit also changes the share of the kind after it.
        const std::uint32_t kind = below(1000);
        if (kind < 4) return textList(300 + below(400)); // the rare large list of a whole catalog
        // Nine trees in ten have 1 to 24 instructions, the rest 24 to 143. The other kinds are
        // likewise mostly small with a few larger ones.
        if (kind < 360) return behaviourTree(below(10) ? 1 + below(24) : 24 + below(120));
        if (kind < 610) return textList(below(8) ? 1 + below(12) : 12 + below(60));
        if (kind < 800) return materialDefinition();
        return sceneNodes(below(6) ? 1 + below(4) : 4 + below(30));
    }
};

// The two lists run in the same order, so packed[i] belongs to resources[i]. The total counts
// unpacked bytes.
struct Mix {
    std::vector<Bytes> resources;
    std::vector<Bytes> packed;
    std::size_t total = 0;
};

const Mix& mix() {
    // A function-local static is built by the first caller and then shared. If the check inside
    // throws, it stays unbuilt and the next call starts again.
    static const Mix m = [] {
        Mix out;
        // One maker serves the whole loop; a new one per resource would start from the seed again
        // and give the same resource each time.
        Maker maker;
        while (out.resources.size() < kResourceCount) {
            Bytes r = maker.one();
            // A resource outside the limits is dropped without being counted, so the loop goes on
            // until the full number has been accepted. Both limits are themselves allowed.
            if (r.size() < 50 || r.size() > kLargest) continue;
            out.total += r.size();
            out.resources.push_back(std::move(r));
        }
        for (const Bytes& r : out.resources) {
            out.packed.push_back(ts2::qfs::compress(r));
            // Confirms the round trip for each resource, so the benchmarks never time streams that
            // unpack to something else.
            if (ts2::qfs::decompress(out.packed.back()) != r)
                throw std::runtime_error("QFS: a resource does not unpack");
        }
        return out;
    }();
    return m;
}

// To be called after the timed loop, when the number of iterations is final. One iteration handles
// the total once, hence the product.
void mixCounters(benchmark::State& state, const Mix& m) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(m.total));
    state.counters["resources"] = double(m.resources.size());
    state.counters["mean_bytes"] = double(m.total) / double(m.resources.size());
}

void QfsCompressSmallResources(benchmark::State& state) {
    const Mix& m = mix();
    std::size_t packedTotal = 0;
    for (auto _ : state) {
        // Starts at zero in each iteration, so the ratio below describes one pass over the set.
        packedTotal = 0;
        for (const Bytes& r : m.resources) {
            auto out = ts2::qfs::compress(r);
            packedTotal += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    mixCounters(state, m);
    // A ratio of sums, not a mean of ratios, so large resources weigh more than small ones.
    state.counters["size_ratio"] = double(packedTotal) / double(m.total);
}
BENCHMARK(QfsCompressSmallResources)->Unit(benchmark::kMillisecond);

// Seconds for zlib to inflate every resource once, each deflated on its own at zlib's default
// level; the same bytes the QFS unpacking below produces.
double inflateSeconds(const Mix& m) {
    std::vector<Bytes> deflated;
    for (const Bytes& r : m.resources) {
        // compressBound gives the worst case for the buffer. compress2 then replaces size with the
        // length it wrote, and the resize below trims the buffer to it.
        uLongf size = compressBound(uLong(r.size()));
        Bytes d(size);
        if (compress2(reinterpret_cast<Bytef*>(d.data()), &size, reinterpret_cast<const Bytef*>(r.data()),
                      uLong(r.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("zlib: deflate failed");
        d.resize(size);
        deflated.push_back(std::move(d));
    }
    constexpr int reps = 3;
    const auto start = std::chrono::steady_clock::now();
    for (int rep = 0; rep < reps; ++rep) {
        for (std::size_t i = 0; i < deflated.size(); ++i) {
            // A new buffer for each resource, so its allocation and zero filling are part of
            // zlib's time. Its size comes from the original resource, as uncompress must be told
            // how much room there is.
            Bytes out(m.resources[i].size());
            uLongf size = uLongf(out.size());
            if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(deflated[i].data()), uLong(deflated[i].size())) != Z_OK)
                throw std::runtime_error("zlib: inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

void QfsDecompressSmallResources(benchmark::State& state) {
    const Mix& m = mix();
    // Measured before the timed loop, so that zlib's work stays out of the benchmark's own time.
    const double zlibTime = inflateSeconds(m);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const Bytes& p : m.packed) {
            auto out = ts2::qfs::decompress(p);
            benchmark::DoNotOptimize(out.data());
        }
        // Adds the time for one pass over all streams. Each output is freed within the pass, so
        // freeing counts here, as it does in the zlib measurement.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    mixCounters(state, m);
    // How many times faster than zlib's inflate of the same resources.
    state.counters["vs_zlib_inflate"] = zlibTime / (total / double(state.iterations()));
}
BENCHMARK(QfsDecompressSmallResources)->Unit(benchmark::kMillisecond);

} // namespace

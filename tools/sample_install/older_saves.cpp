// Records as an older game left them in N001. Lot 2: its object module and its object records at
// version 180, the layout of a lot last saved before the groups were stored; the game of that time
// kept none of the members later versions added, so the records lose those here. The wife's wants
// and fears: a version-3 record, without the count after the fears. A lot save brings both to the
// versions the game writes.

#include "sample_install.hpp"

#include "formats/object_module.hpp"
#include "formats/package.hpp"
#include "formats/wants_and_fears.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace sample {

namespace {

constexpr std::uint32_t kOlderVersion = 180;
constexpr std::uint32_t kOlderWantsVersion = 3;
constexpr std::uint32_t kWife = 2;

const std::map<std::uint32_t, int> kRecordKinds = {
    {0x584F424A, ts2::xobj::kObjectKind},   // XOBJ
    {0x584D544F, ts2::xobj::kMaterialKind}, // XMTO
    {0x50455253, ts2::xobj::kPersonKind},   // PERS
};

void dropLaterMembers(ts2::xobj::ObjectRef& ref) { ref.word6 = 0; }

// The record as the older game stored it: the members of versions after 180 are not kept.
ts2::xobj::ObjectRecord olderRecord(ts2::xobj::ObjectRecord record) {
    record.version = kOlderVersion;
    record.real2 = 0;
    std::fill(record.objectData.begin() + static_cast<std::ptrdiff_t>(ts2::xobj::objectDataCount(kOlderVersion)),
              record.objectData.end(), std::int16_t{0});
    if (record.objectPart) {
        record.objectPart->head.word2 = 0;
        record.objectPart->head.word3 = 0;
    }
    if (record.personPart) {
        auto& person = *record.personPart;
        person.personData.resize(ts2::xobj::personDataCount(kOlderVersion));
        auto& state = person.state;
        for (auto* ref : {&state.refA, &state.refB}) dropLaterMembers(*ref);
        for (auto* refs : {&state.refsA, &state.refsB})
            for (auto& ref : *refs) dropLaterMembers(ref);
        if (state.refC) dropLaterMembers(*state.refC);
        state.refsC.clear();
        state.number5 = 0;
        state.number6 = 0;
    }
    return record;
}

// Writes the package again with each resource as `change` leaves it.
void rewritePackage(const std::filesystem::path& path,
                    const std::function<void(const ts2::dbpf::ResourceKey&, std::vector<std::byte>&)>& change) {
    const auto bytes = fileBytesOf(path);
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    ts2::dbpf::PackageImage image;
    for (const auto& entry : package.entries) {
        if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
        auto data = package.read(entry);
        change(entry.key, data);
        image.put(entry.key, std::move(data));
    }
    writePackage(path, image);
}

} // namespace

void writeOlderSecondLot(const SampleInstall& s) {
    const auto path = s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot2.package";
    rewritePackage(path, [](const ts2::dbpf::ResourceKey& key, std::vector<std::byte>& data) {
        if (key.type == ts2::objm::kResourceType && key.instance == 1) {
            auto module = ts2::objm::readObjectModuleFull(data);
            if (!module) throw std::runtime_error("lot 2's object module does not read");
            data = ts2::objm::writeObjectModule(*module, kOlderVersion);
        } else if (const auto kind = kRecordKinds.find(key.type); kind != kRecordKinds.end()) {
            const auto record = ts2::xobj::readObjectRecord(data, ts2::xobj::kWrittenVersion, kind->second);
            data = ts2::xobj::writeOlderObjectRecord(olderRecord(record), kind->second);
        }
    });
}

void writeOlderWants(const SampleInstall& s) {
    const auto path = s.saveFolder / "Neighborhoods" / "N001" / "N001_Neighborhood.package";
    bool found = false;
    rewritePackage(path, [&found](const ts2::dbpf::ResourceKey& key, std::vector<std::byte>& data) {
        if (key.type != ts2::swaf::kType || key.instance != kWife) return;
        auto record = ts2::swaf::readWantsAndFears(data);
        record.version = kOlderWantsVersion;
        if (record.thirdSlots != 0) throw std::runtime_error("the wife's wants count slots after the fears");
        data = ts2::swaf::writeOlderWantsAndFears(record);
        found = true;
    });
    if (!found) throw std::runtime_error("N001 has no wants and fears of the wife");
}

} // namespace sample

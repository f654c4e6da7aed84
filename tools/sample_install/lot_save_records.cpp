// What the sample lot carries for its save to rewrite: an object groups record (the chair and
// the lamp in group 1) and the two Sims' relationships toward each other, listed in their records.

#include "content/unpacked_bytes.hpp"
#include "formats/object_module.hpp"
#include "formats/relationship.hpp"
#include "formats/xobj_writer.hpp"
#include "platform/save_file_ops.hpp"
#include "sample_install.hpp"

#include <fstream>
#include <iterator>

namespace sample {

void writeLotSaveRecords(const SampleInstall& s) {
    const auto path = s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ts2::dbpf::PackageImage image(std::as_bytes(std::span(raw)));
    constexpr std::uint32_t kPers = 0x50455253;
    for (auto& resource : image.resources) {
        if (resource.key.type != kPers || (resource.key.instance != 4 && resource.key.instance != 5)) continue;
        auto record = ts2::xobj::readObjectRecord(ts2::sim::unpackedBytes(resource), ts2::xobj::kWrittenVersion,
                                                  ts2::xobj::kPersonKind);
        record.objectPart->relations = {resource.key.instance == 4 ? 5u : 4u};
        resource = ts2::dbpf::PackageImage::Resource(resource.key,
                                                     ts2::xobj::writeObjectRecord(record, ts2::xobj::kPersonKind));
    }
    ts2::objm::GroupsFull groups;
    groups.groups = {{1, {1, 2}}};
    image.put({ts2::objm::kResourceType, 0xFFFFFFFF, 2, 0}, ts2::objm::writeGroups(groups));
    const std::vector<std::int32_t> husband = {10, 20}, wife = {15, 25};
    image.put({ts2::srel::kType, 0xFFFFFFFF, 4u << 16 | 5, 0}, ts2::srel::writeRelationship(husband));
    image.put({ts2::srel::kType, 0xFFFFFFFF, 5u << 16 | 4, 0}, ts2::srel::writeRelationship(wife));
    writePackage(path, image);
}

} // namespace sample

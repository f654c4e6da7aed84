/*
 * Builds DBPF packages along two paths that share one header and entry layout. An image is loaded
 * from bytes or filled resource by resource, validated, then serialised in one piece: header
 * space, data in data order, index, and last the finished header over the reserved space.
 * checkWritten parses such output again and compares it with the image. The streaming writer sends
 * resource data straight to its stream and remembers just the entries, so finish has to come last
 * to add directory, index and header. On both paths the index follows the data, because its
 * offsets are known only once the data is placed.
 */
#include "formats/package_writer.hpp"

#include "formats/byte_append.hpp"
#include "formats/qfs.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace ts2::dbpf {

using namespace package_detail;

namespace {

// Offsets and sizes are stored in 32 bits. Keeping the total at or below this value is what lets
// the later casts to uint32 lose nothing.
constexpr std::uint64_t kLargestPackage = 0xFFFFFFFF;

// A single high instance widens the whole package: index entries grow from 20 to 24 bytes and
// directory records from 16 to 20, whichever key caused it.
bool anyHighInstance(const std::vector<PackageImage::Resource>& resources) {
    return std::any_of(resources.begin(), resources.end(),
                       [](const PackageImage::Resource& r) { return r.key.instanceHigh != 0; });
}

bool anyCompressed(const std::vector<PackageImage::Resource>& resources) {
    return std::any_of(resources.begin(), resources.end(),
                       [](const PackageImage::Resource& r) { return r.compressed; });
}

// Comparing with the space left, not with a sum, avoids overflow. The subtraction cannot wrap as
// long as the output grows only through this function, since it then never passes the limit.
void appendChecked(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    if (bytes.size() > kLargestPackage - out.size()) fail("the package would be larger than 4 GB");
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The header fields the writers own; the rest of `header` stays as given.
void fillHeader(std::span<std::byte> header, std::uint32_t entryCount, std::uint64_t indexOffset,
                std::uint64_t indexSize, bool wide) {
    std::memcpy(header.data(), "DBPF", 4);
    setU32(header, 4, 1);
    setU32(header, 8, 2);
    setU32(header, 32, 7);
    setU32(header, 36, entryCount);
    setU32(header, 40, static_cast<std::uint32_t>(indexOffset));
    setU32(header, 44, static_cast<std::uint32_t>(indexSize));
    // Offsets 48 to 56 hold the hole count, offset and size. A package written whole has no holes,
    // so values left over from a loaded header must be cleared.
    setU32(header, 48, 0);
    setU32(header, 52, 0);
    setU32(header, 56, 0);
    setU32(header, 60, wide ? 2 : 1);
}

} // namespace

PackageImage::Resource::Resource(const ResourceKey& key, std::vector<std::byte> bytes)
    : key(key), bytes(std::move(bytes)) {
    // The parameter of the same name has been moved from by now, so the length must be taken
    // through `this`.
    const std::size_t n = this->bytes.size();
    uncompressedSize = static_cast<std::uint32_t>(n);
    if (key.type == kCompressionDirectoryType || n < 50 || n > 16'000'000) return;
    std::vector<std::byte> packed = qfs::compress(this->bytes);
    // The packed form must be strictly below four fifths: 1000 bytes packed to 799 are stored
    // compressed, packed to 800 they stay as given.
    if (static_cast<float>(packed.size()) / static_cast<float>(n) < 0.8f) {
        this->bytes = std::move(packed);
        compressed = true;
    }
}

PackageImage::PackageImage(std::span<const std::byte> packageBytes) {
    Package package(packageBytes);
    if (package.appleDouble) fail("an AppleDouble file is not a package");
    std::memcpy(header.data(), packageBytes.data(), kHeaderSize);

    // Each resource gets its own copy of its stored bytes. Bounding the sum by the file's length
    // keeps overlapping entries from making the image hold more stored data than the input.
    std::uint64_t storedTotal = 0;
    for (const IndexEntry& e : package.entries) storedTotal += e.size;
    if (storedTotal > packageBytes.size()) fail("resources share bytes");

    const bool wide = package.header.indexMinor == 2;
    bool haveDirectory = false;
    std::size_t directoryEntry = 0;
    // Maps index positions to resource positions. They differ by one after the directory's entry,
    // which gets no resource of its own.
    std::vector<std::uint64_t> resourceOfEntry(package.entries.size(), 0);
    resources.reserve(package.entries.size());
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const IndexEntry& e = package.entries[i];
        if (e.key.type == kCompressionDirectoryType) {
            if (haveDirectory) fail("more than one compression directory");
            haveDirectory = true;
            directoryEntry = i;
            // A place is the number of resources ahead of the directory, so 0 puts it first and
            // the resource count puts it last.
            directoryIndexPlace = resources.size();
            for (const DirectoryRecord& r : readDirectoryRecords(package.readStored(e), wide))
                directoryKeys.push_back(r.key);
            continue;
        }
        Resource resource;
        resource.key = e.key;
        resource.bytes = package.readStored(e);
        resource.uncompressedSize = e.uncompressedSize;
        if (e.compressed) {
            // Unpack once to prove the listed size; the image keeps the packed form.
            if (!qfs::isCompressed(resource.bytes)) fail("a compressed resource does not unpack to its listed size");
            package.read(e);
            resource.compressed = true;
        }
        resourceOfEntry[i] = resources.size();
        resources.push_back(std::move(resource));
    }
    // Without a directory both places default to the end, so one that becomes necessary after an
    // edit follows the resources that were loaded.
    if (!haveDirectory) directoryIndexPlace = resources.size();

    const std::vector<std::size_t> byOffset = inFileOrder(package.entries);
    directoryDataPlace = resources.size();
    dataOrder.reserve(resources.size());
    for (std::size_t i : byOffset) {
        // With index A at offset 300, directory at 200 and B at 100, the file order is B,
        // directory, A. The data order becomes 1, 0 and the directory's data place 1, meaning
        // after one resource.
        if (haveDirectory && i == directoryEntry) directoryDataPlace = dataOrder.size();
        else dataOrder.push_back(resourceOfEntry[i]);
    }
    validate();
}

// Does not look for an existing key; a repeated one is refused only when validate runs. Use
// setResource where the key may already be present.
void PackageImage::put(const ResourceKey& key, std::vector<std::byte> bytes) {
    resources.emplace_back(key, std::move(bytes));
    dataOrder.push_back(resources.size() - 1);
}

void PackageImage::setResource(const ResourceKey& key, std::vector<std::byte> bytes) {
    for (Resource& resource : resources) {
        if (resource.key != key) continue;
        // Building a fresh Resource decides again whether packing pays. The position in
        // `resources` does not change, so the indices in the data order stay valid.
        resource = Resource(key, std::move(bytes));
        return;
    }
    put(key, std::move(bytes));
}

// Checks the rules toBytes relies on. The members are public and can be edited freely, so toBytes
// calls this before it uses any index.
void PackageImage::validate() const {
    const std::size_t n = resources.size();
    if (dataOrder.size() != n) fail("the data order does not name every resource once");
    std::vector<bool> seen(n, false);
    // With the length equal to n, every index in range and none repeated, the order must be a
    // permutation: no resource is dropped or written twice.
    for (std::uint64_t r : dataOrder) {
        if (r >= n || seen[r]) fail("the data order does not name every resource once");
        seen[r] = true;
    }
    if (directoryIndexPlace > n || directoryDataPlace > n)
        fail("the compression directory's place lies past the resources");
    std::unordered_set<ResourceKey, ResourceKeyHash> keys;
    keys.reserve(n);
    for (const Resource& r : resources) {
        if (r.key.type == kCompressionDirectoryType) fail("a resource has the compression directory's type");
        if (!keys.insert(r.key).second) fail("two resources have one key");
        if (r.compressed && !qfs::isCompressed(r.bytes)) fail("a resource marked compressed holds no compressed data");
    }
}

// Lists key and unpacked size of each compressed resource. `withHighInstance` must match the width
// of the index the directory is written with.
std::vector<std::byte> compressionDirectoryBytes(const PackageImage& image, bool withHighInstance) {
    std::unordered_map<ResourceKey, std::size_t, ResourceKeyHash> compressedAt;
    for (std::size_t i = 0; i < image.resources.size(); ++i)
        if (image.resources[i].compressed) compressedAt.emplace(image.resources[i].key, i);
    std::vector<bool> written(image.resources.size(), false);
    std::vector<std::byte> out;
    auto record = [&](std::size_t i) {
        written[i] = true;
        appendKey(out, image.resources[i].key, withHighInstance);
        appendU32(out, image.resources[i].uncompressedSize);
    };
    // The old order first, so that a rewritten package lists them as before.
    for (const ResourceKey& key : image.directoryKeys) {
        // An old key whose resource is gone or no longer compressed finds nothing and is dropped;
        // the `written` flags stop a key listed twice from producing two records.
        const auto it = compressedAt.find(key);
        if (it != compressedAt.end() && !written[it->second]) record(it->second);
    }
    for (std::size_t i = 0; i < image.resources.size(); ++i)
        if (image.resources[i].compressed && !written[i]) record(i);
    return out;
}

std::vector<std::byte> PackageImage::toBytes() const {
    validate();
    const bool wide = anyHighInstance(resources);
    const bool packed = anyCompressed(resources);
    const std::vector<std::byte> directory = packed ? compressionDirectoryBytes(*this, wide) : std::vector<std::byte>{};

    std::uint64_t total = kHeaderSize + directory.size();
    for (const Resource& r : resources) total += r.bytes.size();
    std::vector<std::byte> out(kHeaderSize);
    // The sum is 64 bits wide and may exceed the limit. Reserving is skipped then, and
    // appendChecked reports the failure instead of a huge allocation being tried first.
    if (total <= kLargestPackage) out.reserve(static_cast<std::size_t>(total));

    std::vector<std::uint64_t> offsetOf(resources.size(), 0);
    std::uint64_t directoryOffset = 0;
    // Runs one step past the last resource so that a directory placed at the very end is still
    // written. The index loop below does the same.
    for (std::size_t i = 0; i <= dataOrder.size(); ++i) {
        if (packed && i == directoryDataPlace) {
            directoryOffset = out.size();
            appendChecked(out, directory);
        }
        if (i < dataOrder.size()) {
            offsetOf[dataOrder[i]] = out.size();
            appendChecked(out, resources[dataOrder[i]].bytes);
        }
    }

    std::vector<std::byte> index;
    for (std::size_t j = 0; j <= resources.size(); ++j) {
        if (packed && j == directoryIndexPlace)
            appendEntry(index, kDirectoryKey, wide, directoryOffset, directory.size());
        if (j < resources.size()) appendEntry(index, resources[j].key, wide, offsetOf[j], resources[j].bytes.size());
    }
    const std::uint64_t indexOffset = out.size();
    appendChecked(out, index);

    // Starts from the loaded header, so the bytes at 12 to 31 and from 64 on survive; fillHeader
    // overwrites the rest.
    std::array<std::byte, kHeaderSize> h = header;
    fillHeader(h, static_cast<std::uint32_t>(resources.size() + (packed ? 1 : 0)), indexOffset, index.size(), wide);
    std::memcpy(out.data(), h.data(), kHeaderSize);
    return out;
}

void checkWritten(std::span<const std::byte> written, const PackageImage& image) {
    Package package(written);
    const Header& h = package.header;
    if (package.appleDouble || h.major != 1 || h.minor != 2 || h.indexMajor != 7 || h.holeCount != 0)
        fail("check: the written header is not the one meant");
    const bool wide = anyHighInstance(image.resources);
    const bool packed = anyCompressed(image.resources);
    if (h.indexMinor != (wide ? 2u : 1u)) fail("check: the written index version is not the one meant");
    // This count, together with the walk below, also catches a second directory: it would take a
    // resource's slot, and `i` would end short of the image.
    if (package.entries.size() != image.resources.size() + (packed ? 1 : 0))
        fail("check: the written package holds a different number of resources");
    std::size_t i = 0;
    for (const IndexEntry& e : package.entries) {
        if (e.key.type == kCompressionDirectoryType) {
            if (packed) continue;
            fail("check: a compression directory was written where none was meant");
        }
        if (i >= image.resources.size()) fail("check: the written index has an extra entry");
        const PackageImage::Resource& r = image.resources[i];
        if (e.key != r.key || e.compressed != r.compressed)
            fail("check: a written index entry differs from the one meant");
        const std::vector<std::byte> stored = package.readStored(e);
        if (stored != r.bytes) fail("check: a written resource's bytes differ from the ones meant");
        if (r.compressed && package.read(e).size() != r.uncompressedSize)
            fail("check: a written resource does not unpack to its size");
        ++i;
    }
    if (i < image.resources.size()) fail("check: the written index lacks entries");
}

// Recorded offsets count from `written`, which begins at 0 here, hence the stream must too. Only a
// pointer is kept, so the stream must outlive the writer.
PackageWriter::PackageWriter(std::ostream& out) : out(&out) {
    const std::array<std::byte, kHeaderSize> zeros{};
    write(zeros);
}

void PackageWriter::write(std::span<const std::byte> bytes) {
    if (bytes.size() > kLargestPackage - written) fail("the package would be larger than 4 GB");
    out->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!*out) fail("writing the package failed");
    written += bytes.size();
}

void PackageWriter::add(const ResourceKey& key, std::span<const std::byte> bytes, bool compressed,
                        std::uint32_t uncompressedSize) {
    // Checked before the entry is recorded, so an oversized resource leaves `entries` unchanged
    // and the casts below cannot truncate.
    if (bytes.size() > kLargestPackage - written) fail("the package would be larger than 4 GB");
    IndexEntry e;
    e.key = key;
    e.offset = static_cast<std::uint32_t>(written);
    e.size = static_cast<std::uint32_t>(bytes.size());
    e.compressed = compressed;
    e.uncompressedSize = compressed ? uncompressedSize : e.size;
    entries.push_back(e);
    write(bytes);
}

void PackageWriter::finish(std::uint32_t value) {
    // The key width depends on all keys together, which is why directory and index have to wait
    // until the last resource has been added.
    const bool wide =
        std::any_of(entries.begin(), entries.end(), [](const IndexEntry& e) { return e.key.instanceHigh != 0; });
    std::vector<std::byte> directory;
    for (const IndexEntry& e : entries) {
        if (!e.compressed) continue;
        appendKey(directory, e.key, wide);
        appendU32(directory, e.uncompressedSize);
    }
    if (!directory.empty()) {
        IndexEntry d;
        d.key = kDirectoryKey;
        d.offset = static_cast<std::uint32_t>(written);
        d.size = static_cast<std::uint32_t>(directory.size());
        d.uncompressedSize = d.size;
        write(directory);
        // Added after the directory's records were collected, so the directory is indexed but does
        // not list itself.
        entries.push_back(d);
    }
    std::vector<std::byte> index;
    for (const IndexEntry& e : entries) appendEntry(index, e.key, wide, e.offset, e.size);
    const std::uint64_t indexOffset = written;
    write(index);

    std::array<std::byte, kHeaderSize> h{};
    fillHeader(h, static_cast<std::uint32_t>(entries.size()), indexOffset, index.size(), wide);
    setU32(h, 64, value);
    // Until this point the file starts with zeros instead of the DBPF mark, so an interrupted
    // write does not leave something that looks complete. Afterwards the stream stands just behind
    // the header, so nothing may be added any more.
    out->seekp(0);
    if (!*out) fail("writing the package failed");
    out->write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
    out->flush();
    if (!*out) fail("writing the package failed");
}

} // namespace ts2::dbpf

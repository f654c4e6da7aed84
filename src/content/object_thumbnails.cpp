/*
 * Looks up thumbnails in one package file and appends new ones to it. The constructor opens the
 * package and maps each thumbnail's instance and high instance to its position in the entry list;
 * picture turns a name into a key and leaves the search to keptPicture. The index is only valid
 * for the package it was built from, so the two are always filled, cleared and replaced together.
 */
#include "content/object_thumbnails.hpp"

#include "content/thumbnail_package.hpp"
#include "diagnostics/log.hpp"
#include "formats/resource_key.hpp"
#include "platform/name_key.hpp"

#include <exception>
#include <string>

#include <fmt/format.h>

namespace ts2::content {

ObjectThumbnails::ObjectThumbnails(std::filesystem::path packagePath) : path(std::move(packagePath)) {
    if (!isRegularFile(path)) return;
    try {
        package.emplace(path);
        for (std::size_t i = 0; i < package->entries.size(); ++i) {
            const auto& key = package->entries[i].key;
            // With duplicate keys the first entry in the package stays, because try_emplace does
            // not overwrite.
            if (key.type == kThumbnailType) thumbnailIndex.try_emplace({key.instance, key.instanceHigh}, i);
        }
    } catch (const std::exception&) {
        thumbnailIndex.clear();
        package.reset();
    }
}

std::uint32_t ObjectThumbnails::thumbnailKey(std::int32_t guid, std::string_view modelName, std::string_view text2,
                                             std::string_view text3) {
    std::string model = paths::lowerAscii(modelName);
    // Lower-casing first lets "Chair_CRES" become "chair". A name that is nothing but "_cres" is
    // kept whole.
    if (model.size() > 5 && model.ends_with("_cres")) model.resize(model.size() - 5);
    // The GUID is printed signed, so one with the top bit set starts with a minus: -5,
    // "Chair_CRES", "Red" and an empty text hash "-5chairred".
    return dbpf::crc32(fmt::format("{}{}{}{}", guid, model, paths::lowerAscii(text2), paths::lowerAscii(text3)));
}

std::optional<std::uint32_t> ObjectThumbnails::embeddedKey(std::int32_t guid, std::string_view name) {
    const std::string lower = paths::lowerAscii(name);
    if (lower.empty() || lower == "embedded") return std::nullopt;
    return dbpf::crc32(fmt::format("{}{}", guid, lower));
}

std::optional<tga::Pixels> ObjectThumbnails::picture(std::int32_t guid, std::string_view name, int sizeLimit) const {
    const auto key = embeddedKey(guid, name);
    if (!key) return std::nullopt;
    return keptPicture(static_cast<std::uint32_t>(guid), *key, sizeLimit);
}

std::optional<tga::Pixels> ObjectThumbnails::keptPicture(std::uint32_t guid, std::uint32_t key, int sizeLimit) const {
    if (!package) return std::nullopt;
    auto it = thumbnailIndex.find({key, guid});
    // A thumbnail stored with high instance 0 serves any GUID that has no picture of its own.
    if (it == thumbnailIndex.end()) it = thumbnailIndex.find({key, 0});
    if (it == thumbnailIndex.end()) return std::nullopt;
    return decodeThumbnail(*package, package->entries[it->second], sizeLimit);
}

bool ObjectThumbnails::keep(std::uint32_t guid, std::uint32_t key, const tga::Pixels& picture) {
    // Only an existing package is extended; a missing one is not created.
    if (!isRegularFile(path)) return false;
    try {
        if (!appendThumbnail(path, package ? &*package : nullptr, {kThumbnailType, 0xFFFFFFFF, key, guid}, picture)) {
            return false;
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("thumbnails: a drawn picture can't be kept: ") + e.what(), __FILE__, __LINE__);
        return false;
    }
    // Positions in the old index refer to the old entry list, so both are rebuilt from the file
    // after the append.
    ObjectThumbnails fresh(path);
    package = std::move(fresh.package);
    thumbnailIndex = std::move(fresh.thumbnailIndex);
    return true;
}

} // namespace ts2::content

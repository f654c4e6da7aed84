/*
 * Loads pictures on worker threads, shrinks them to thumbnails and keeps the results by key.
 * request starts a worker, and the owner must call collect to move finished results from pending_
 * to loaded_, where loaded finds them. reset drops the results and moves running workers to
 * retired_, where they are joined once done and their pictures discarded.
 */
#include "content/thumbnail_loader.hpp"

#include "content/picture_ops.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"

#include <chrono>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

template <class T>
bool isReady(const std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

ThumbnailLoader::ThumbnailLoader(LoadFunction load, std::uint32_t size) : load_(std::move(load)), size_(size) {}

ThumbnailLoader::~ThumbnailLoader() {
    const auto finish = [](Request& r) {
        if (!r.thread.joinable()) return;
        // A worker still loading is detached, so destruction doesn't wait for it. That works
        // because the thread holds its own copies and never touches the loader.
        if (isReady(r.result)) r.thread.join();
        else r.thread.detach();
    };
    for (auto& [key, request] : pending_) finish(request);
    for (Request& request : retired_) finish(request);
}

bool ThumbnailLoader::request(std::int16_t key, const fs::path& path, std::uint32_t instance) {
    pruneRetired();
    // Retired workers count too, as their threads may still be running after a reset.
    if (pending_.size() + retired_.size() >= kMaxWorkers) return false;
    // A key whose picture failed is in loaded_ as well, so it isn't tried again until reset.
    if (loaded_.contains(key) || pending_.contains(key)) return false;
    std::promise<std::optional<tga::Pixels>> promise;
    Request request;
    request.result = promise.get_future();
    try {
        request.thread =
            std::thread([load = load_, path, instance, size = size_, promise = std::move(promise)]() mutable {
                std::optional<tga::Pixels> result;
                try {
                    if (auto picture = load(path, instance)) result = fitThumbnail(*picture, size);
                } catch (const std::exception& e) {
                    // A picture that can't be read is none; the reason shows once.
                    result.reset();
                    log::warnOnce(std::string("thumbnails: a picture that can't be read is none: ") + e.what(),
                                  __FILE__, __LINE__);
                } catch (...) {
                    result.reset();
                }
                // Reached after a failure too, with an empty result; otherwise isReady would not
                // see the worker finish normally.
                promise.set_value(std::move(result));
            });
    } catch (const std::system_error&) {
        // No thread was started and nothing is recorded, so the same key can be requested again.
        return false;
    }
    pending_.emplace(key, std::move(request));
    return true;
}

bool ThumbnailLoader::collect() {
    if (pending_.empty()) {
        pruneRetired();
        return false;
    }
    bool any = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!isReady(it->second.result)) {
            ++it;
            continue;
        }
        loaded_.insert_or_assign(it->first, it->second.result.get());
        // get has emptied the future, so the entry must go now; the join comes first because
        // destroying a joinable thread ends the program.
        it->second.thread.join();
        it = pending_.erase(it);
        any = true;
    }
    pruneRetired();
    return any;
}

// Null means either not loaded or failed; known tells whether the key was met at all.
const tga::Pixels* ThumbnailLoader::loaded(std::int16_t key) const {
    const auto it = loaded_.find(key);
    return it == loaded_.end() || !it->second ? nullptr : &*it->second;
}

bool ThumbnailLoader::known(std::int16_t key) const { return loaded_.contains(key) || pending_.contains(key); }

// If a request for the key is still pending, its result replaces this picture on collect.
void ThumbnailLoader::store(std::int16_t key, const tga::Pixels& picture) {
    loaded_.insert_or_assign(key, fitThumbnail(picture, size_));
}

void ThumbnailLoader::reset() {
    loaded_.clear();
    for (auto& [key, request] : pending_) retired_.push_back(std::move(request));
    pending_.clear();
}

void ThumbnailLoader::pruneRetired() {
    std::erase_if(retired_, [](Request& r) {
        if (!isReady(r.result)) return false;
        if (r.thread.joinable()) r.thread.join();
        return true;
    });
}

std::optional<tga::Pixels> fitThumbnail(const tga::Pixels& picture, std::uint32_t side) {
    if (picture.width > static_cast<std::int32_t>(kThumbnailSideLimit) ||
        picture.height > static_cast<std::int32_t>(kThumbnailSideLimit))
        return std::nullopt;
    tga::Pixels fitted;
    if (side == 0) {
        fitted = picture;
    } else {
        // Cropping is kept to valid square pictures; others are resized whole to side x side,
        // without keeping their proportions.
        const bool square = picture.width == picture.height && picture.width >= 2 && tga::isValid(picture);
        fitted = tga::resizeBox(square ? tga::cropToMiddle(picture) : picture, side, side);
    }
    if (fitted.rgba.empty()) return std::nullopt;
    return fitted;
}

std::optional<tga::Pixels> readPackagePicture(const fs::path& path, std::uint32_t instance) {
    dbpf::Package package(path);
    // The group isn't compared, so the first entry with this type and instance wins.
    for (const dbpf::IndexEntry& entry : package.entries)
        if (entry.key.type == kPictureType && entry.key.instance == instance)
            return tga::decodeImage(package.read(entry), kThumbnailSideLimit);
    return std::nullopt;
}

} // namespace ts2::content

#pragma once
// Small pictures (the Sims' portraits of the lot-mode panels) loaded off the main thread: one
// worker thread per request, at most four alive per loader; the main thread only polls and
// collects finished pictures, fitted to the loader's square size.

#include "formats/tga.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kPictureType = 0x856DDBAC;
inline constexpr std::uint32_t kThumbnailSideLimit = 1024;

class ThumbnailLoader {
public:
    using LoadFunction = std::function<std::optional<tga::Pixels>(const std::filesystem::path&, std::uint32_t)>;
    static constexpr std::size_t kMaxWorkers = 4;

    // size: the side of the square every picture is fitted to; 0 keeps pictures as they are.
    ThumbnailLoader(LoadFunction load, std::uint32_t size);
    // Joins finished workers and detaches running ones; never waits.
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // False when the key is loaded or pending, four workers are alive, or no thread starts.
    bool request(std::int16_t key, const std::filesystem::path& path, std::uint32_t instance);
    // Moves every finished result into the loaded table; true when any was.
    bool collect();
    // The key's picture; null while unknown, pending, or loaded without a picture.
    const tga::Pixels* loaded(std::int16_t key) const;
    // True when the key is loaded (with a picture or without one) or pending, so a caller can
    // tell a key it asked for from one it never did.
    bool known(std::int16_t key) const;
    // Puts a fitted copy of the picture (or "no picture") under the key.
    void store(std::int16_t key, const tga::Pixels& picture);
    // Forgets every picture and request; running workers finish unseen.
    void reset();

private:
    struct Request {
        std::future<std::optional<tga::Pixels>> result;
        std::thread thread;
    };

    void pruneRetired();

    LoadFunction load_;
    std::uint32_t size_;
    std::map<std::int16_t, std::optional<tga::Pixels>> loaded_;
    std::map<std::int16_t, Request> pending_;
    std::vector<Request> retired_;
};

// The picture fitted to a square of the side: none when it is larger than 1024 on a side; a copy
// for side 0; else a square picture's middle (cropToMiddle), resized by area averaging.
std::optional<tga::Pixels> fitThumbnail(const tga::Pixels& picture, std::uint32_t side);
// The first picture resource (type 0x856DDBAC) of the instance in the package, decoded with a
// side limit of 1024. Throws when the package can't be opened or read.
std::optional<tga::Pixels> readPackagePicture(const std::filesystem::path& package, std::uint32_t instance);

} // namespace ts2::content

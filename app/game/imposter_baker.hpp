#pragma once
// The baker of high lot imposters: each queued lot is built into a full scene, lit, photographed
// once per imposter picture at four times the pages' resolution, filtered down into its pages,
// compressed and kept in the imposter cache; lots whose cached pictures still hold skip the
// drawing. At "Original" quality it only reads each lot's own imposter again. Building and
// finishing run on tasks; everything the GPU does in order runs in `step` on the game thread,
// within the budget given.

#include "render/renderer.hpp"
#include "scene/image.hpp"
#include "scene/imposter_cache.hpp"
#include "scene/imposter_parts.hpp"
#include "scene/painted_terrain.hpp"

#include "formats/lot_description.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
class Assets;
}

namespace app {

class ImposterBaker {
public:
    struct Lot {
        ts2::lotdesc::LotDescription description;
        std::filesystem::path package;
    };
    // One lot's result: only its imposter meshes and images, with their textures uploaded when
    // they were drawn in this run and the renderer can take them.
    struct Baked {
        std::uint32_t lotId = 0;
        ts2::scene::PaintedTerrain terrain;
        std::unique_ptr<ts2::render::IRenderer::ImposterTexturesBase> textures;
    };

    // Queues every lot, except at "High" quality on a renderer that can't draw imposter
    // pictures: then the baker is idle at once.
    ImposterBaker(std::filesystem::path installFolder, ts2::render::IRenderer& renderer,
                  std::filesystem::path cacheFolder, std::vector<Lot> lots, float heightOffset, bool high,
                  bool realisticWater);
    // Waits for a running build and a running finish task; never call it on the game thread.
    ~ImposterBaker();
    ImposterBaker(const ImposterBaker&) = delete;
    ImposterBaker& operator=(const ImposterBaker&) = delete;

    // Once a frame on the game thread: at most one lot handed back, each lot once over the
    // baker's life and only with an imposter mesh.
    std::vector<Baked> step(std::uint64_t budgetNs);
    bool idle() const;

    // The lot's water tiles on a 65 x 65 grid (1 = water) and its stride: 0 with an empty grid
    // when the lot has no water grid that fits, or no tile under water.
    static std::vector<std::uint8_t> waterTiles(const ts2::content::Lot& lot, int& stride);

private:
    using PicturesBase = ts2::render::IRenderer::PicturesBase;
    struct Job {
        Lot lot;
        ts2::scene::FileStamp stamp;
        std::vector<ts2::scene::ImposterShot> shots;
        std::array<std::vector<std::uint8_t>, 4> layerMasks;
        std::vector<std::uint8_t> shown;
        std::unique_ptr<ts2::render::IRenderer::PreparedBase> prepared;
        ts2::scene::Image groundLightMap;
        int lotWidth = 0, lotDepth = 0;
        float groundHeight = 0; // the lot's own ground at its middle, which the shots from above look at
        std::vector<std::uint8_t> water;
        int waterStride = 0;
        std::size_t nextShot = 0;
        ts2::scene::ImposterCanvas pictures;
        std::optional<Baked> result;
        std::deque<std::pair<std::unique_ptr<PicturesBase>, std::size_t>> drawn;
        std::future<void> placing;
        ~Job();
        bool isWater(int x, int y) const;
    };

    std::unique_ptr<Job> build(const Lot& lot);
    Baked finish(std::unique_ptr<Job> job);
    bool drawShots(Job& job, std::uint64_t start, std::uint64_t budgetNs);
    void putDrawnShots(Job& job);
    void collectBuilt(std::vector<Baked>& results);
    void collectFinished(std::vector<Baked>& results);
    bool canDrawPictures() const;

    std::filesystem::path installFolder_;
    ts2::render::IRenderer& renderer_;
    std::filesystem::path cacheFolder_;
    float heightOffset_ = 0;
    bool high_ = false;
    bool realisticWater_ = false;
    std::deque<Lot> queue_;
    std::unique_ptr<ts2::scene::Assets> assets_;
    std::future<std::unique_ptr<Job>> buildTask_;
    std::unique_ptr<Job> drawing_;
    std::future<Baked> finishTask_;
    int drawFailures_ = 0;
};

// The imposter cache of a neighborhood: save folder / "OrvaneCache" / "Imposters" / the
// neighborhood folder's name, and "RealisticWater" below it for pictures with realistic water;
// empty without a save folder.
std::filesystem::path imposterCacheFolder(const std::filesystem::path& saveFolder,
                                          const std::filesystem::path& neighborhoodFolder, bool realisticWater);

} // namespace app

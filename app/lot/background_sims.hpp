#pragma once
// Sims' bodies built on a thread of their own while the lot lives: a neighbor's look read from its
// character file and made into an actor with assets, a scene builder and rigs of the loader's own,
// handed over as a self-contained piece of scene that lot life merges into the lot's scene. Every
// mesh, material, picture and picture sequence goes with the first result that uses it; results
// come out at least 1.3 s apart; at most 16 unclaimed and 16 claimed results are kept.

#include "scene/rig.hpp"
#include "scene/scene.hpp"
#include "scene/transform.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ts2::scene {
class Assets;
class SceneBuilder;
struct RigCache;
} // namespace ts2::scene

namespace app {

class BackgroundSims {
public:
    static constexpr std::size_t kMostResults = 16;
    static constexpr std::int64_t kSpacingNs = 1'300'000'000;

    struct Job {
        std::int16_t neighborId = 0;
        std::filesystem::path characterFile;
        ts2::scene::Transform placement;
    };

    // One finished build, numbered as the loader's builder numbers its items.
    struct BuiltSim {
        std::filesystem::path characterFile;
        ts2::scene::Actor actor; // parts and attachments index `instances`
        std::vector<ts2::scene::Instance> instances;
        std::vector<std::pair<std::int32_t, ts2::scene::Mesh>> meshes;
        std::vector<std::pair<std::int32_t, ts2::scene::Material>> materials;
        std::vector<std::pair<std::int32_t, ts2::scene::Image>> images;
        std::vector<std::pair<std::int32_t, std::vector<ts2::scene::Image>>> pictureSequences;
        std::vector<std::string> slots, slots2;
        std::vector<std::string> notes;
        bool built = false;
        std::int64_t readyAt = 0; // steady-clock nanoseconds
    };

    // What a build does: the look of the job's character file made into an actor (its items in
    // the builder's scene). Tests give their own; the default reads the game's files.
    using Builder = std::function<BuiltSim(BackgroundSims& loader, const Job& job)>;
    using Clock = std::function<std::int64_t()>;

    // Starts the worker; the clock (steady-clock nanoseconds by default) stamps the results.
    explicit BackgroundSims(std::filesystem::path install, Clock clock = {}, Builder build = {});
    BackgroundSims(const BackgroundSims&) = delete;
    BackgroundSims& operator=(const BackgroundSims&) = delete;
    // Stops the worker after the job it builds and joins it; queued jobs are dropped.
    ~BackgroundSims();

    // Asks for a neighbor's look: true once a result of that character file is ready to show.
    bool request(std::int16_t neighborId, const std::filesystem::path& characterFile,
                 const ts2::scene::Transform& placement);
    // Claims a fresh result for Sims already on the lot.
    void keep(std::int16_t neighborId);
    // Hands over the result of that character file, with the items earlier dropped results held.
    std::optional<BuiltSim> take(std::int16_t neighborId, const std::filesystem::path& characterFile);
    // Queued or being built, and not claimed yet.
    bool isLoading(std::int16_t neighborId);
    // Jobs built so far, and whether the destructor has asked the worker to stop (for tests).
    std::size_t buildsFinished();
    bool stopping();

    // The loader's own game files, used by its worker only.
    const std::filesystem::path installFolder;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<ts2::scene::SceneBuilder> builder;
    std::unique_ptr<ts2::scene::RigCache> rigCache;
    std::set<std::int32_t> sentMeshes, sentMaterials, sentImages, sentPictureSequences;
    std::int64_t lastReadyAt = 0;

    // Moves the builder's instances from `count` on into the result and sends along every item
    // they use that no earlier result carried.
    void collect(BuiltSim& result, std::size_t count);

private:
    void run();
    BuiltSim build(const Job& job);
    void retire(BuiltSim& result);
    void attachPending(BuiltSim& result);

    Clock clock_;
    Builder buildOne_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::set<std::int16_t> requested_;
    std::map<std::int16_t, BuiltSim> fresh_, kept_;
    std::deque<std::int16_t> freshOrder_, keptOrder_;
    BuiltSim pending_;
    bool stop_ = false;
    std::size_t builds_ = 0;
    std::thread worker_;
};

} // namespace app

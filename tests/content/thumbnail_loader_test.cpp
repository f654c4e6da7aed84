/*
 * Tests cropping and scaling in fitThumbnail, the background ThumbnailLoader, and
 * readPackagePicture as its real load function. A request starts a worker that runs the load
 * function; the result becomes visible through loaded and known after the test thread calls
 * collect. Most loader tests pass a load function that blocks on a shared Gate, so they can
 * inspect the loader while workers are certain to be running, then open the gate and let settle
 * gather the results.
 */
#include "content/thumbnail_loader.hpp"

#include "content/picture_ops.hpp"
#include "product_fixtures.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;
using ts2::test::tga1x1;
using ts2::tga::Pixels;

Pixels solid(int w, int h, std::uint8_t red) {
    Pixels p = ts2::tga::blankPicture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    // Sets red and alpha of each pixel in one pass, as the comma joins both assignments into the
    // loop body.
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = red, p.rgba[i + 3] = 255;
    return p;
}

// Workers wait until the test opens the gate; the gate outlives any detached worker.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    void release() {
        std::lock_guard lock(mutex);
        // The gate stays open once released, so workers started later pass straight through.
        open = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping too, so a worker that arrives after release
        // doesn't wait for a notification that has already gone.
        changed.wait(lock, [&] { return open; });
    }
};

ThumbnailLoader::LoadFunction gatedLoad(std::shared_ptr<Gate> gate) {
    // The lambda holds its own share of the gate, which keeps the mutex alive for a worker that
    // outlasts the test's loader.
    return [gate](const fs::path& path, std::uint32_t instance) -> std::optional<Pixels> {
        ++gate->started;
        gate->wait();
        // Counted before the picture is made or the exception thrown, so a full count doesn't yet
        // mean that the results have reached the loader. That is why settle goes on collecting
        // afterwards.
        ++gate->finished;
        if (path == "throws") throw std::runtime_error("no package");
        if (instance == 0) return std::nullopt;
        return solid(static_cast<int>(instance), static_cast<int>(instance), 200);
    };
}

// Collects for a while after the workers are through, so that every result has arrived.
void settle(ThumbnailLoader& loader, const std::function<bool()>& through) {
    // The number of rounds is bounded, so a stuck worker ends in a failed expectation instead of a
    // hanging test.
    for (int i = 0; i < 5000 && !through(); ++i) {
        loader.collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 100; ++i) {
        loader.collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(ThumbnailFit, SizesAndCrops) {
    EXPECT_FALSE(fitThumbnail(solid(1025, 1024, 1), 40));
    EXPECT_TRUE(fitThumbnail(solid(1024, 1024, 1), 40));
    // Side 0 means no scaling: the picture keeps its 100 x 50. With side 40 the same picture comes
    // out square.
    const auto same = fitThumbnail(solid(100, 50, 7), 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 100);
    const auto flat = fitThumbnail(solid(100, 50, 7), 40);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->width, 40);
    EXPECT_EQ(flat->height, 40);

    // 128 x 128: the 90 x 90 middle from (19, 19) becomes 40 x 40.
    Pixels portrait = solid(128, 128, 0);
    // Only the middle square is red, from 19 up to 109, which is 90 pixels. A crop one pixel off
    // or a blend with the border would bring in zeros and fail the check for 255.
    for (int y = 19; y < 109; ++y)
        for (int x = 19; x < 109; ++x) portrait.rgba[(static_cast<std::size_t>(y) * 128 + x) * 4] = 255;
    const auto fitted = fitThumbnail(portrait, 40);
    ASSERT_TRUE(fitted);
    for (std::size_t i = 0; i < fitted->rgba.size(); i += 4) ASSERT_EQ(fitted->rgba[i], 255) << i;
    EXPECT_FALSE(fitThumbnail(Pixels{}, 40));
    EXPECT_FALSE(fitThumbnail(Pixels{}, 0));
}

TEST(ThumbnailLoaderTest, FourWorkersAtMostAndResultsCollected) {
    auto gate = std::make_shared<Gate>();
    // With side 0 the width of a result equals the instance asked for, which shows whose picture
    // arrived.
    ThumbnailLoader loader(gatedLoad(gate), 0);
    EXPECT_TRUE(loader.request(1, "a", 3));
    EXPECT_TRUE(loader.request(2, "a", 0));
    EXPECT_TRUE(loader.request(3, "throws", 3));
    EXPECT_FALSE(loader.request(1, "a", 3)); // pending
    EXPECT_TRUE(loader.request(4, "a", 5));
    EXPECT_FALSE(loader.request(5, "a", 3)); // a fifth while four run
    EXPECT_FALSE(loader.collect());
    EXPECT_EQ(loader.loaded(1), nullptr);
    EXPECT_TRUE(loader.known(1)); // pending
    EXPECT_FALSE(loader.known(7));

    gate->release();
    settle(loader, [&] { return gate->finished == 4; });
    ASSERT_NE(loader.loaded(1), nullptr);
    EXPECT_EQ(loader.loaded(1)->width, 3);
    EXPECT_EQ(loader.loaded(4)->width, 5);
    EXPECT_EQ(loader.loaded(2), nullptr); // loaded without a picture
    EXPECT_EQ(loader.loaded(3), nullptr);
    EXPECT_TRUE(loader.known(2));            // known, no picture
    EXPECT_TRUE(loader.known(3));            // the read threw: known, no picture
    EXPECT_FALSE(loader.request(2, "a", 3)); // not asked again until reset
    // The earlier refusal of 5 left no mark, and a worker slot is free again.
    EXPECT_TRUE(loader.request(5, "a", 2));

    // A picture can be stored without a worker. Storing an empty one replaces it with "known, no
    // picture", which also blocks a request.
    loader.store(9, solid(8, 8, 1));
    ASSERT_NE(loader.loaded(9), nullptr);
    loader.store(9, Pixels{});
    EXPECT_EQ(loader.loaded(9), nullptr);
    EXPECT_FALSE(loader.request(9, "a", 3));
}

TEST(ThumbnailLoaderTest, ResetRetiresRunningWorkers) {
    auto gate = std::make_shared<Gate>();
    ThumbnailLoader loader(gatedLoad(gate), 4);
    ASSERT_TRUE(loader.request(1, "a", 8));
    ASSERT_TRUE(loader.request(2, "a", 8));
    ASSERT_TRUE(loader.request(3, "a", 8));
    loader.reset();
    // Three retired workers and this one make four, so the next request is refused although the
    // loader has forgotten the old keys.
    EXPECT_TRUE(loader.request(1, "a", 9));  // a new worker while the old one runs
    EXPECT_FALSE(loader.request(4, "a", 9)); // the retired ones still count
    gate->release();
    settle(loader, [&] { return gate->finished == 4; });
    ASSERT_NE(loader.loaded(1), nullptr);
    EXPECT_EQ(loader.loaded(1)->width, 4);
    EXPECT_EQ(loader.loaded(2), nullptr); // the old results were dropped
    EXPECT_FALSE(loader.known(2));
    EXPECT_TRUE(loader.request(4, "a", 9)); // retired workers pruned
}

TEST(ThumbnailLoaderTest, DestroyingDoesNotWait) {
    auto gate = std::make_shared<Gate>();
    {
        ThumbnailLoader loader(gatedLoad(gate), 40);
        ASSERT_TRUE(loader.request(1, "a", 8));
        while (gate->started < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } // the worker is still waiting at the gate
    // The loader is gone while its worker still stands at the gate, so its destructor can't have
    // joined the thread.
    EXPECT_EQ(gate->finished, 0);
    gate->release();
    while (gate->finished < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThumbnailPackage, FirstPictureOfTheInstance) {
    ts2::test::TempFolder t;
    const fs::path path = t.path() / "character.package";
    // Two pictures share instance 7 in different groups, and the first one counts. Instance 8
    // exists under another type, so it isn't found as a picture.
    const std::vector<ts2::test::RawResource> resources{
        {{kPictureType, 5, 7, 0}, tga1x1(10)}, {{kPictureType, 6, 7, 0}, tga1x1(20)}, {{0x1234, 0, 8, 0}, tga1x1(30)}};
    ts2::test::writeFile(path, ts2::test::buildPackage(resources));
    const auto first = readPackagePicture(path, 7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rgba[0], 10);
    EXPECT_FALSE(readPackagePicture(path, 8));
    EXPECT_THROW(readPackagePicture(t.path() / "missing.package", 7), std::runtime_error);

    ThumbnailLoader loader(readPackagePicture, 0);
    ASSERT_TRUE(loader.request(1, path, 7));
    // The direct call above throws for this path; inside a worker the exception must turn into a
    // missing picture.
    ASSERT_TRUE(loader.request(2, t.path() / "missing.package", 7));
    settle(loader, [&] { return loader.loaded(1) != nullptr; });
    ASSERT_NE(loader.loaded(1), nullptr);
    EXPECT_EQ(loader.loaded(1)->rgba[0], 10);
    EXPECT_EQ(loader.loaded(2), nullptr);
}

} // namespace

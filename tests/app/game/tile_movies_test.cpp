/*
 * Builds small movies in memory and checks which yield a first picture and which count as moving.
 * The same bytes then go through files, where a missing or too large one must give no picture.
 */
#include "app/game/tile_movies.hpp"
#include "app/lot/tv_stations.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ts2::test::ByteBuilder;

std::vector<std::byte> movie(std::size_t frames, bool brokenFirst = false) {
    ByteBuilder b;
    b.raw("RIFF").u32(0).raw("Reia");
    // 24 is the byte length of the six 32-bit values after it.
    b.raw("head").u32(24).u32(0).u32(64).u32(32).u32(15).u32(1).u32(0);
    for (std::size_t i = 0; i < frames; ++i) {
        // Two unchanged blocks; a byte left over breaks the frame.
        const std::size_t size = i == 0 && brokenFirst ? 3 : 2;
        b.raw("frme").u32(static_cast<std::uint32_t>(size));
        for (std::size_t k = 0; k < size; ++k) b.u8(0);
        // Chunks are padded to an even length, and the size field doesn't count the pad byte: a
        // broken frame says 3 but takes 4.
        if (size % 2) b.u8(0);
    }
    return b.bytes;
}

TEST(TileMovies, OnlyADecodableFirstFrameIsKept) {
    struct Case {
        std::vector<std::byte> bytes;
        bool picture;
        bool moving;
    };
    // Moving takes a first frame that decodes and at least one more, so three frames with a broken
    // first one give neither.
    const Case cases[] = {
        {{}, false, false},     {movie(0), false, false},       {movie(1), true, false},
        {movie(3), true, true}, {movie(3, true), false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto first = app::firstMovieFrame(cases[i].bytes);
        EXPECT_EQ(first.picture.has_value(), cases[i].picture) << i;
        EXPECT_EQ(first.moving, cases[i].moving) << i;
        if (first.picture) EXPECT_EQ(first.picture->width, 64) << i;
    }
}

TEST(TileMovies, AMissingOrOversizedFileIsNoMovie) {
    const auto folder = std::filesystem::temp_directory_path() / "orvane_tile_movies_test";
    std::filesystem::create_directories(folder);
    const auto good = folder / "good.reia", huge = folder / "huge.reia";
    {
        const auto bytes = movie(2);
        // The stream is a temporary and closes at the end of the statement, so the data is written
        // before the file is resized or read.
        std::ofstream(good, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto big = movie(2);
        std::ofstream(huge, std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    std::filesystem::resize_file(huge, app::kMovieFileLimit + 1); // sparse: a valid movie, too large
    EXPECT_TRUE(app::readFirstMovieFrame(good).moving);
    EXPECT_FALSE(app::readFirstMovieFrame(huge).picture);
    EXPECT_FALSE(app::readFirstMovieFrame(folder / "missing.reia").picture);
    std::filesystem::remove_all(folder);
}

} // namespace

/*
 * Checks the thumbnail store: how its keys are made, how pictures are found in its package, and
 * how a drawn picture is written back. Keys are CRC-32 values of lowercase text, and the tests
 * spell that text out to pin its format. Lookups and keep() work on the same package file, so a
 * kept picture must be visible both to the store that wrote it and to one opened later. A package
 * that is missing or can't be read makes the calls return nothing instead of throwing.
 */
#include "content/object_thumbnails.hpp"

#include "content/thumbnail_test_support.hpp"
#include "formats/resource_key.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;
using content::ObjectThumbnails;

// An empty name and the word "embedded", in either case, have no key of their own, so callers must
// handle nullopt.
TEST(ObjectThumbnails, Keys) {
    for (const char* name : {"embedded", "Embedded", ""})
        EXPECT_EQ(ObjectThumbnails::embeddedKey(3, name), std::nullopt);
    // The number goes in as signed decimal text directly before the lowercase name, so -5 and
    // "Lamp" are hashed as "-5lamp".
    EXPECT_EQ(ObjectThumbnails::embeddedKey(-5, "Lamp"), dbpf::crc32("-5lamp"));
    // The _CRES ending is dropped whatever its case, and the parts are joined without separators.
    EXPECT_EQ(ObjectThumbnails::thumbnailKey(7, "Table_CRES", "Top", "Oak"), dbpf::crc32("7tabletopoak"));
    // A name that is nothing but the ending keeps it, or the model part of the key would be empty.
    EXPECT_EQ(ObjectThumbnails::thumbnailKey(7, "_cres", "Top", "Oak"), dbpf::crc32("7_crestopoak"));
}

TEST(ObjectThumbnails, PicturesByGuidWithFallbackAndKeptOnes) {
    TempFolder folder;
    constexpr std::uint32_t type = ObjectThumbnails::kThumbnailType;
    const std::uint32_t lampKey = *ObjectThumbnails::embeddedKey(77, "Lamp");
    const auto path = writeWidePackage(folder / "ObjectThumbnails.package",
                                       {{{type, 0, lampKey, 77}, tgaText(1, 1, {255, 0, 0, 255})},
                                        {{type, 0, lampKey, 77}, tgaText(1, 1, {0, 0, 255, 255})},
                                        {{type, 0, 500, 0}, tgaText(1, 1, {0, 255, 0, 255})},
                                        {{type, 0, 600, 0}, "not a picture"}});
    ObjectThumbnails store(path);
    // The entry was stored under the key of "Lamp"; "LAMP" finds it because names are lowercased
    // before hashing.
    const auto lamp = store.picture(77, "LAMP", 512);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->rgba[0], 255); // the first of two entries with the same key
    EXPECT_FALSE(store.picture(77, "embedded", 512));
    // The package has instance 500 only with high instance 0. Asking for it with 12 falls back to
    // that shared entry.
    const auto shared = store.keptPicture(12, 500, 512);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rgba[1], 255);
    // Instance 600 exists but its bytes are no picture, which gives the same empty result as the
    // absent 700.
    EXPECT_FALSE(store.keptPicture(12, 600, 512));
    EXPECT_FALSE(store.keptPicture(12, 700, 512));

    const auto drawn = solidPicture(8, 8, {0, 0, 250, 255});
    // Instance 700 was looked up and missed just above, so keep() must also replace whatever the
    // store remembers of that miss.
    ASSERT_TRUE(store.keep(12, 700, drawn));
    const auto kept = store.keptPicture(12, 700, 128);
    ASSERT_TRUE(kept);
    // The limit of 128 only caps the size: an 8 pixel picture isn't enlarged.
    EXPECT_EQ(kept->width, 8);
    // Blue went in as 250. The loose bound allows for colors that change a little when the picture
    // is stored.
    EXPECT_GT(kept->rgba[2], 200);
    // A store reopened on the file sees it as well.
    EXPECT_TRUE(ObjectThumbnails(path).keptPicture(12, 700, 128));
}

TEST(ObjectThumbnails, MissingOrBrokenPackages) {
    TempFolder folder;
    ObjectThumbnails missing(folder / "none.package");
    EXPECT_FALSE(missing.keptPicture(1, 2, 512));
    EXPECT_FALSE(missing.keep(1, 2, solidPicture(1, 1, {1, 1, 1, 255})));
    // keep() adds to a package that is there and must not create one.
    EXPECT_FALSE(std::filesystem::exists(folder / "none.package"));
    ObjectThumbnails empty({});
    EXPECT_FALSE(empty.keep(1, 2, solidPicture(1, 1, {1, 1, 1, 255})));

    writeFile(folder / "broken.package", bytesOf("not a package"));
    ObjectThumbnails broken(folder / "broken.package");
    // Opening a broken file doesn't throw from the constructor; it leaves the package unset, and
    // the later calls see that.
    EXPECT_FALSE(broken.package);
    EXPECT_FALSE(broken.keptPicture(1, 2, 512));
    EXPECT_FALSE(broken.keep(1, 2, solidPicture(1, 1, {1, 1, 1, 255})));
    EXPECT_NE(recentLog().find("thumbnails: a drawn picture can't be kept: "), std::string::npos);
}

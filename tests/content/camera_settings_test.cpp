/*
 * Checks the reader of camera settings text, from splitting a line into words and parenthesized
 * tuples up to the finished cameras. A camera line opens a camera, and the lines after it fill
 * that one until the next camera opens. Tuples on zoom, fov, clip and pitch lines are columns of
 * the zoom table, with one row per number.
 */
#include "content/camera_settings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tc = ts2::content;

namespace {

// Returns a default camera when none was read, since front() on an empty list is undefined.
tc::CameraSettings one(const std::string& text) {
    const auto cameras = tc::readCameraSettings(text);
    EXPECT_EQ(cameras.size(), 1u);
    return cameras.empty() ? tc::CameraSettings{} : cameras.front();
}
} // namespace

TEST(CameraTokens, WordsTuplesAndQuotes) {
    // Quotes do not hold words together, so Lot Cam splits in two and each half keeps its one
    // quote, while a pair around a single word is removed. An opening parenthesis ends a word even
    // without a blank.
    const auto t = tc::tokenizeCameraLine("  zoom\t\"Lot Cam\"(1 2.5 -3)word(4, 5, 6) \"x\" \" (7 8");
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0].text, "zoom");
    EXPECT_EQ(t[1].text, "\"Lot");
    EXPECT_EQ(t[2].text, "Cam\"");
    ASSERT_TRUE(t[3].isTuple);
    EXPECT_EQ(t[3].numbers, (std::vector<float>{1, 2.5f, -3}));
    EXPECT_EQ(t[4].text, "word");
    EXPECT_EQ(t[5].numbers, (std::vector<float>{4})); // a comma ends the list
    EXPECT_EQ(t[6].text, "x");
    EXPECT_EQ(t[7].text, "\"");                          // one quote alone keeps it
    EXPECT_EQ(t[8].numbers, (std::vector<float>{7, 8})); // runs to the end of the line
    EXPECT_TRUE(tc::tokenizeCameraLine(" \t\r").empty());
}

TEST(CameraSettings, CameraLinesAndKeywords) {
    // Capital Zoom is not a keyword, so the start row stays 2. The missing fourth tuple leaves
    // farClip at 0.
    const auto cams = tc::readCameraSettings("zoom 1 (5 6)\n"    // before any camera
                                             "camera Only\n"     // too few tokens
                                             "Camera Big Word\n" // keywords are case-sensitive
                                             "camera \"LotCamera\" free # comment (1 2)\n"
                                             "(1 2) zoom\n"
                                             "zoom 2 (40 20 10 5) (30 40 50 60) (1 2 3 4)\r\n"
                                             "Zoom 0 (1)\n");
    ASSERT_EQ(cams.size(), 1u);
    const auto& c = cams[0];
    EXPECT_EQ(c.name, "LotCamera");
    EXPECT_EQ(c.secondWord, "free");
    EXPECT_EQ(c.startZoomRow, 2);
    ASSERT_EQ(c.zoomTable.size(), 4u);
    EXPECT_EQ(c.zoomTable[3].zoom, 5);
    EXPECT_EQ(c.zoomTable[2].fov, 50);
    EXPECT_EQ(c.zoomTable[1].nearClip, 2);
    EXPECT_EQ(c.zoomTable[0].farClip, 0);
    EXPECT_EQ(c.zoomTable[0].secondPitch, 0);
    EXPECT_TRUE(tc::readCameraSettings("").empty());
}

TEST(CameraSettings, ColumnsLengthenTheTable) {
    // The table grows to the longest column: zoom gives four rows and fov six, so rows 4 and 5
    // have an fov but zoom 0.
    const auto c = one("camera a b\nzoom x (40 20 10 5) (1 2 3 4)\nfov (9 9 9 9 8 7)\nclip (0.5 1) (100 200 300)\n"
                       "pitch (30) (60 61)\nclip (1 2)\n");
    EXPECT_EQ(c.startZoomRow, 0); // not a number
    ASSERT_EQ(c.zoomTable.size(), 6u);
    EXPECT_EQ(c.zoomTable[4].zoom, 0);
    EXPECT_EQ(c.zoomTable[5].fov, 7);
    EXPECT_EQ(c.zoomTable[1].nearClip, 1);
    EXPECT_EQ(c.zoomTable[2].nearClip, 0); // past the clip tuple
    EXPECT_EQ(c.zoomTable[3].fov, 9);      // the fov line replaced the zoom line's column
    EXPECT_EQ(c.zoomTable[2].farClip, 300);
    EXPECT_EQ(c.zoomTable[0].firstPitch, 30);
    EXPECT_EQ(c.zoomTable[1].secondPitch, 61);
    EXPECT_FALSE(c.hasFixedClip); // a clip line with one tuple changes nothing
}

TEST(CameraSettings, ClipConstrainOrientationAndParams) {
    struct Case {
        const char* line;
        bool clip;
        bool constrain;
    };
    // Two plain numbers set a fixed clip; a tuple in place of one, or an infinite value, refuses
    // the line. constrain refuses a tuple and nan the same way, but takes four zeros.
    const Case cases[] = {
        {"clip 0.5 300", true, false},
        {"clip 0.5 inf", false, false},
        {"clip (1) 300", false, false},
        {"constrain 0.1 0.1 0.6 0.1", false, false},
        {"constrain 0 0 0 0", false, true},
        {"constrain 0.5 0.1 0.2 (0.3)", false, false},
        {"constrain 0.5 0.1 0.2 nan", false, false},
    };
    for (const auto& k : cases) {
        const auto c = one(std::string("camera a b\n") + k.line);
        EXPECT_EQ(c.hasFixedClip, k.clip) << k.line;
        EXPECT_EQ(c.hasConstrain, k.constrain) << k.line;
        if (k.clip) {
            EXPECT_EQ(c.fixedNear, 0.5f);
            EXPECT_EQ(c.fixedFar, 300.0f);
        }
    }
    // Parameter names are stored in lower case. The value 2000000 and the tuple are refused, which
    // leaves two parameters, and 0.5x reads as 0.5.
    const auto o = one("camera a b\norientation 3 (45 135 225 315) (1)\nsetparam KeyboardZoomScale 2\n"
                       "setparam Big 2000000\nsetparam Tup (1)\nsetparam Half 0.5x\n");
    EXPECT_EQ(o.startOrientation, 3);
    EXPECT_EQ(o.orientationAngles, (std::vector<float>{45, 135, 225, 315}));
    EXPECT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params.at("keyboardzoomscale"), 2.0f);
    EXPECT_EQ(o.params.at("half"), 0.5f);

    std::string many = "camera a b\n";
    for (int i = 0; i < 257; ++i) many += "setparam p" + std::to_string(i) + " 1\n";
    // p0 to p255 fill the limit of 256 and p256 is refused, but a known name can still take a new
    // value, with P0 matching p0.
    many += "setparam P0 5\n";
    const auto m = one(many);
    EXPECT_EQ(m.params.size(), 256u);
    EXPECT_FALSE(m.params.contains("p256"));
    EXPECT_EQ(m.params.at("p0"), 5.0f);
}

TEST(CameraSettings, SeveralCamerasKeepTheirOwnLines) {
    const auto cams = tc::readCameraSettings("camera a 1\nfov (10)\ncamera b 2\nfov (20 30)\n");
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(cams[0].zoomTable.size(), 1u);
    EXPECT_EQ(cams[1].zoomTable[1].fov, 30);
}

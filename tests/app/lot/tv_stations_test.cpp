/*
 * Plays TV stations from memory on game time handed in by the tests, and checks which files are
 * loaded, which frames are decoded and which screens are updated or switched off. The helpers
 * build the stations, a loader that answers at once and a renderer that counts texture updates.
 * Each playing test passes its screen links to update() again and again; the links say which
 * stations are wanted, and update() may erase some of them. Results are read from playing(), the
 * decode and load counters and the links that remain.
 */
#include "app/lot/tv_stations.hpp"

#include "diagnostics/log.hpp"
#include "support/mad_builder.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using app::TvStations;
using Bytes = std::vector<std::byte>;

// Counts texture updates per texture.
class Screens : public ts2::test::StateOnly {
public:
    // A texture not seen before starts at 0 in the map, so a test can tell one update for a whole
    // step from one update for each decoded frame.
    void updateTexture(int32_t texture, const Image& image) override {
        ++updates[texture];
        lastWidth = image.width;
    }
    std::map<int, int> updates;
    std::uint32_t lastWidth = 0;
};

ts2::content::BroadcastStation station(std::string name, std::vector<fs::path> movies, std::vector<fs::path> ads,
                                       bool games = false, bool dontRestart = false) {
    ts2::content::BroadcastStation s;
    s.name = std::move(name);
    s.movies = std::move(movies);
    s.commercials = std::move(ads);
    s.isGames = games;
    s.dontRestart = dontRestart;
    return s;
}

std::shared_ptr<const ts2::content::Broadcasts> broadcastsOf(std::vector<ts2::content::BroadcastStation> stations) {
    auto b = std::make_shared<ts2::content::Broadcasts>();
    // std::move is only a cast here: the key is copied from s.name before the assignment empties
    // s. Of two stations with one name the later would win.
    for (auto& s : stations) b->stations[s.name] = std::move(s);
    return b;
}

// Answers every file with the movie of its name, at once, and counts the loads.
struct Library {
    std::map<std::string, Bytes> files;
    std::vector<std::string> loads;
    // The lambda keeps a pointer to this Library, so the Library has to outlive the TvStations
    // using it and must not be moved meanwhile. The value is set before the future is handed out
    // and stays in their shared state after the promise is gone. A file not in the map answers
    // empty bytes, as readMovieFile does for a missing one.
    TvStations::Loader loader() {
        return [this](const fs::path& path) {
            loads.push_back(path.string());
            std::promise<Bytes> p;
            const auto it = files.find(path.string());
            p.set_value(it == files.end() ? Bytes{} : it->second);
            return p.get_future();
        };
    }
};

ts2::sim::TvLinks linksTo(std::initializer_list<std::pair<std::int16_t, std::string>> screens) {
    ts2::sim::TvLinks links;
    for (const auto& [id, name] : screens) links.links[id] = {name, {}};
    return links;
}

// With no object behind any screen id, update() has to work from the links alone.
const TvStations::LookUp noObjects = [](std::int16_t) -> ts2::sim::SimObject* { return nullptr; };

} // namespace

TEST(TvStations, ScheduleAlternatesMoviesAndDifferentCommercials) {
    const auto b = broadcastsOf({station("news", {"A", "B"}, {"C1", "C2"}), station("ads", {}, {"C1", "C2", "C3"}),
                                 station("games", {"G1", "G2"}, {"C1"}, true), station("none", {}, {})});
    // The choice of commercials depends on the seed, so the rules are checked over twenty of them.
    // The movies come in list order whatever the seed is.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        TvStations tv(b, seed);
        TvStations::Schedule s;
        const auto& news = b->stations.at("news");
        std::vector<std::string> got;
        for (int i = 0; i < 5; ++i) got.push_back(tv.nextFile(news, s)->string());
        EXPECT_EQ(got[0], "A");
        EXPECT_EQ(got[2], "B");
        EXPECT_EQ(got[4], "A");
        EXPECT_TRUE(got[1] == "C1" || got[1] == "C2");
        EXPECT_NE(got[3], got[1]) << seed;

        TvStations::Schedule adsOnly;
        // An empty optional differs from any string, so the first round passes and later ones
        // compare with the file before.
        std::optional<std::string> previous;
        for (int i = 0; i < 6; ++i) {
            const auto file = tv.nextFile(b->stations.at("ads"), adsOnly);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->string()[0], 'C');
            EXPECT_NE(previous, file->string());
            previous = file->string();
        }
        TvStations::Schedule games, none;
        // A games station repeats its first movie: neither G2 nor the commercial C1 gets a turn.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tv.nextFile(b->stations.at("games"), games), fs::path("G1"));
        EXPECT_FALSE(tv.nextFile(b->stations.at("none"), none));
    }
}

TEST(TvStations, OneStationForTwoScreensFollowsGameTime) {
    Library lib;
    lib.files["A"] = ts2::test::greyMadMovie(100, 76); // key frames 0 and 76
    TvStations tv(broadcastsOf({station("news", {"A"}, {})}), 7, lib.loader());
    auto links = linksTo({{3, "news"}, {4, "news"}});
    Screens screens;
    const std::map<std::string, int> textures{{"news", 9}};
    tv.update(links, noObjects, 0, textures, screens);
    EXPECT_EQ(lib.loads.size(), 1u);
    ASSERT_EQ(tv.playing().size(), 1u);
    EXPECT_EQ(tv.playing().at("news").lastFrame, 0); // frame 0 at once
    EXPECT_EQ(screens.updates[9], 1);
    EXPECT_EQ(screens.lastWidth, 16u);

    // Paused: no game time, no new frame.
    for (int i = 0; i < 3; ++i) tv.update(links, noObjects, 0, textures, screens);
    EXPECT_EQ(tv.decodedFrames(), 1u);
    EXPECT_EQ(screens.updates[9], 1);

    // 40 frames of game time at once: the step decodes at most 32.
    tv.update(links, noObjects, 40 * 40, textures, screens);
    // Frame 0 was already decoded, so the capped step covers frames 1 to 32. The 8 frames left
    // over are not lost: the next update decodes 33 to 40 although it adds no time, which gives 1
    // + 32 + 8 = 41. Each of these steps updates the texture once, however many frames it decoded.
    EXPECT_EQ(tv.decodedFrames(), 1u + 32u);
    EXPECT_EQ(tv.playing().at("news").lastFrame, 32);
    tv.update(links, noObjects, 0, textures, screens);
    EXPECT_EQ(tv.playing().at("news").lastFrame, 40);
    EXPECT_EQ(tv.decodedFrames(), 41u);
    EXPECT_EQ(screens.updates[9], 3);
    EXPECT_EQ(lib.loads.size(), 1u);

    // Past the end a normal station starts its next program.
    tv.update(links, noObjects, 100 * 40, textures, screens);
    // Frame 40 plus 100 more lies past the 100 frames of the movie. The only movie is loaded a
    // second time, and -1 says that none of its frames is shown yet.
    EXPECT_EQ(lib.loads.size(), 2u);
    EXPECT_EQ(tv.playing().at("news").lastFrame, -1);
    // A jump to frame 80 starts at the key frame 76.
    tv.update(links, noObjects, 80 * 40, textures, screens);
    EXPECT_EQ(tv.playing().at("news").lastFrame, 80);
    // Frames 76 to 80 make five decodes; without the key frame it would take 81.
    EXPECT_EQ(tv.decodedFrames(), 41u + 5u);
}

TEST(TvStations, GamesAndNoRestartStationsSwitchTheirScreensOff) {
    for (const bool games : {true, false}) {
        Library lib;
        lib.files["G"] = ts2::test::greyMadMovie(2);
        // One flag is the opposite of the other, so each round tests one of the two reasons for
        // switching off alone.
        TvStations tv(broadcastsOf({station("play", {"G"}, {"C"}, games, !games)}), 1, lib.loader());
        auto links = linksTo({{3, "play"}, {5, "play"}, {6, "other"}});
        Screens screens;
        tv.update(links, noObjects, 0, {}, screens);
        // Two frames of 40 ms last 80 ms. At 79 all links are still there; the 1 ms of the next
        // update ends the movie and erases screens 3 and 5, while 6, linked to another station,
        // stays. The single load shows that the commercial wasn't asked for.
        tv.update(links, noObjects, 79, {}, screens);
        EXPECT_EQ(links.links.size(), 3u);
        EXPECT_TRUE(screens.updates.empty()); // no texture for the station
        tv.update(links, noObjects, 1, {}, screens);
        EXPECT_EQ(links.links.size(), 1u);
        EXPECT_TRUE(links.links.count(6));
        EXPECT_TRUE(tv.playing().empty());
        EXPECT_EQ(lib.loads.size(), 1u);
    }
}

TEST(TvStations, StoppedStationKeepsItsLoadUntilDone) {
    std::promise<Bytes> pending;
    int loads = 0;
    TvStations tv(broadcastsOf({station("news", {"A"}, {})}), 1, [&](const fs::path&) {
        ++loads;
        // A promise gives out its future only once and throws on a second call, so a repeated load
        // would fail here as well as in the count.
        return pending.get_future();
    });
    auto links = linksTo({{3, "news"}});
    Screens screens;
    tv.update(links, noObjects, 10, {}, screens);
    links.links.clear();
    tv.update(links, noObjects, 10, {}, screens);
    EXPECT_TRUE(tv.playing().empty());
    // The unfinished load is set aside when its station stops, and a later update drops it once
    // the future is ready. Waiting for it instead would hang this test, as nothing fulfils the
    // promise before set_value.
    EXPECT_EQ(tv.retiredLoads(), 1u);
    tv.update(links, noObjects, 10, {}, screens);
    EXPECT_EQ(tv.retiredLoads(), 1u);
    pending.set_value({});
    tv.update(links, noObjects, 10, {}, screens);
    EXPECT_EQ(tv.retiredLoads(), 0u);
    EXPECT_EQ(loads, 1);
}

TEST(TvStations, UnplayableMovieStaysDarkAndWarnsOnce) {
    // A damaged file, an empty read (missing or too large) and a movie without frames.
    ts2::test::ByteBuilder header, soundOnly;
    header.raw("PT").u16(0).u8(0xFD).u8(0x82).u8(1).u8(1).u8(0xFF);
    // The chunk's length counts its own 8 bytes of tag and length field as well as the header.
    soundOnly.raw("SCHl").u32(static_cast<std::uint32_t>(8 + header.bytes.size())).raw(header.span());
    for (const Bytes& bytes : {Bytes(40, std::byte{7}), Bytes{}, soundOnly.bytes}) {
        Library lib;
        lib.files["A"] = bytes;
        TvStations tv(broadcastsOf({station("news", {"A"}, {"C"})}), 1, lib.loader());
        auto links = linksTo({{3, "news"}});
        Screens screens;
        for (int i = 0; i < 5; ++i) tv.update(links, noObjects, 1000, {{"news", 1}}, screens);
        // Five updates of a second each neither try the file again nor go on to the commercial C.
        // The station stays in playing(), marked as failed.
        EXPECT_EQ(lib.loads.size(), 1u);
        ASSERT_EQ(tv.playing().size(), 1u);
        EXPECT_TRUE(tv.playing().at("news").failed);
        EXPECT_TRUE(screens.updates.empty());
    }
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    std::size_t count = 0;
    // Stepping one past each hit lets find() reach the next one. All three broken movies ran under
    // the station name news, each in a new TvStations, and together they may leave one line.
    for (std::size_t at = 0; (at = text.find("TV: a movie of news can't be played", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST(TvStations, UnknownStationsAreNotPlayedAndLookUpAnswersRestart) {
    const auto b = broadcastsOf({station("news", {"A"}, {}, false, true)});
    const auto lookUp = app::stationLookUp(b);
    // The look-up ignores case, though the map's key is the lower-case news; an unknown name gives
    // null.
    ASSERT_TRUE(lookUp("NEWS"));
    EXPECT_TRUE(lookUp("News")->dontRestart);
    EXPECT_FALSE(lookUp("sports"));
    Library lib;
    TvStations tv(b, 1, lib.loader());
    auto links = linksTo({{3, "sports"}});
    Screens screens;
    tv.update(links, noObjects, 10, {}, screens);
    EXPECT_TRUE(tv.playing().empty());
    EXPECT_TRUE(lib.loads.empty());
}

TEST(TvStations, MovieFilesAreReadWholeUpToTheLimit) {
    const fs::path dir = fs::path(testing::TempDir()) / "tv_movie_files";
    fs::create_directories(dir);
    { std::ofstream(dir / "m.mad", std::ios::binary) << "0123456789"; }
    // The writing stream was closed at the end of its block, so all ten bytes are in the file by
    // now. The limit itself is still allowed: 10 bytes pass a limit of 10, and a limit of 9 gives
    // nothing rather than the first nine bytes.
    EXPECT_EQ(app::readMovieFile(dir / "m.mad").size(), 10u);
    EXPECT_EQ(app::readMovieFile(dir / "m.mad", 10).size(), 10u);
    EXPECT_TRUE(app::readMovieFile(dir / "m.mad", 9).empty());
    EXPECT_TRUE(app::readMovieFile(dir / "missing.mad").empty());
    fs::remove_all(dir);
}

// The base game's wants (definitions, tuning and a tiny want tree), the build catalog scripts of
// the base game and of the stuff pack (the pack redefines a wall style and a modular stair), and
// a camera file; and their read-back through the catalog and tuning readers.

#include "sample_install.hpp"

#include "content/build_scripts.hpp"
#include "content/camera_settings.hpp"
#include "content/install_products.hpp"
#include "content/wants.hpp"
#include "formats/property_set.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace sample {

namespace {

namespace fs = std::filesystem;
namespace tc = ts2::content;

// The writers here put hand-written values on disk, and readBackTuning reads them again through
// the content readers, throwing on the first thing that differs. Wants travel as key and text
// pairs that become XML property sets, while scripts, tuning, tree and cameras are plain text. The
// sides are tied by ids and counts: want 0x102, wall style 301, modular stair 7, two cameras. A
// change to a written value may therefore need a matching change in the checks. The writers must
// have run before the read-back, and so must whatever installs the stuff pack's scripts, because
// one check wants the pack's wall style to win.
std::vector<std::byte> wantBytes(const std::vector<std::pair<std::string, std::string>>& properties) {
    ts2::propertyset::PropertySet set;
    for (const auto& [key, value] : properties) set.entries.push_back(textEntry(key, value));
    return ts2::propertyset::writeXml(set);
}

// The read-back counts what stands here: two categories, two ages and an influence curve that is
// present. Adding a third age or category means changing those checks too.
constexpr const char* kTuningText = R"X(<?xml version="1.0"?>
<wantTuning>
  <categories>
    <category id="1" primaryIcon="0x5A" secondaryIcon="0"/>
    <category id="2" primaryIcon="0x5B" secondaryIcon="3"/>
  </categories>
  <levels>
    <age name="Adult">
      <threshold name="rock bottom" score="-1000"/>
      <threshold name="severe failure" score="-500"/>
      <threshold name="neutral" score="0"/>
      <threshold name="bronze" score="500"/>
      <threshold name="silver" score="1500"/>
      <threshold name="gold" score="3000"/>
      <threshold name="perfect" score="6000"/>
    </age>
    <age name="Teen">
      <threshold name="rock bottom" score="-800"/>
      <threshold name="perfect" score="4000"/>
    </age>
  </levels>
  <influenceTuning points="(0;0) (10;50) (50;100) (100;150)"/>
</wantTuning>
)X";

// The nesting is the tree: 0x101 and 0x102 are children of 0x100. The three wantId values are the
// ids of the definitions made in writeWantPackages, so a want renumbered there has to be
// renumbered here.
constexpr const char* kWantTree = R"X(<?xml version="1.0"?>
<treeFile>
  <AnyUint32 key="id">1</AnyUint32>
  <AnyString key="folder">Wants/Base</AnyString>
  <wantNode>
    <AnyUint32 key="wantId">0x100</AnyUint32>
    <AnyBoolean key="visible">True</AnyBoolean>
    <wantNode>
      <AnyUint32 key="wantId">0x101</AnyUint32>
      <AnyUint32 key="lifetime">24</AnyUint32>
    </wantNode>
    <wantNode>
      <AnyUint32 key="wantId">0x102</AnyUint32>
    </wantNode>
  </wantNode>
</treeFile>
)X";

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string instead of an exception, so a missing file only shows in what the caller makes of the
// text.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Being noreturn, it tells the compiler that code after a failed check is not reached. The
// exception ends the read-back at the first failure, so later checks say nothing about their own
// state.
[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error(what); }

} // namespace

// Definitions, tuning and trees go into three separate packages in one folder. They refer to each
// other by want id, not by resource key.
void writeWantPackages(const SampleInstall& s) {
    const fs::path wants = s.install / "TSData" / "Res" / "Wants";
    ts2::dbpf::PackageImage definitions;
    // Each inner list is one want, with numbers kept as text for the property set. The score of
    // -800 on 0x102 matters: the read-back expects a want with a negative score to be marked as a
    // fear.
    const std::vector<std::vector<std::pair<std::string, std::string>>> list{
        {{"id", "0x100"},
         {"nodeText", "Get a Job"},
         {"objectType", "None"},
         {"integerOperator", "None"},
         {"score", "500"},
         {"influence", "20"},
         {"level", "Memorable"},
         {"primaryIcon", "0x5A"}},
        {{"id", "0x101"},
         {"nodeText", "Get Promoted"},
         {"objectType", "Career"},
         {"integerOperator", "Equals"},
         {"score", "1000"},
         {"level", "Power"},
         {"eventRequiresSim", "True"}},
        {{"id", "0x102"},
         {"nodeText", "Get Fired"},
         {"objectType", "Career"},
         {"integerOperator", "None"},
         {"score", "-800"},
         {"checkTree", "Want - Check Job"}},
    };
    // Instances simply follow the list, so 0x100 gets 1, 0x101 gets 2 and 0x102 gets 3. The want's
    // own id is inside the property set, and that is the id the read-back looks up, so reordering
    // the list does no harm.
    std::uint32_t instance = 1;
    for (const auto& want : list)
        definitions.put({tc::kWantDefinitionType, 0x7F000001, instance++, 0}, wantBytes(want));
    writePackage(wants / "wants.package", definitions);

    ts2::dbpf::PackageImage tuning;
    // The type part of this key is 0, which leaves the group and instance constants to identify
    // the tuning.
    tuning.put({0, tc::kWantTuningGroup, tc::kWantTuningInstance, 0}, bytesOf(kTuningText));
    writePackage(wants / "wanttuning.package", tuning);

    ts2::dbpf::PackageImage trees;
    // Instance 1 agrees with the id inside the tree text.
    trees.put({tc::kWantTreeType, 0x7F000001, 1, 0}, bytesOf(kWantTree));
    writePackage(wants / "wanttrees.package", trees);
}

// The scripts name each other's entries: walls and foundations refer to patterns, and a foundation
// refers to a wall style. Renaming an entry in one file means following it through the others.
void writeCatalogScripts(const SampleInstall& s) {
    const fs::path base = s.install / "TSData" / "Res" / "Catalog" / "Scripts";
    // This script has CRLF line ends and quoted names, unlike the LF scripts below, so the reader
    // meets both forms. Wall 301 is notRendered and has no default pattern on purpose of the
    // check: the read-back wants a rendered 301 with a pattern, which only the pack's definition
    // supplies.
    writeText(base / "walls.txt",
              "# wall styles of the base game\r\n"
              "catalogTextResource \"WallsText\" 1\r\n"
              "buildTipIndices 3 4\r\n"
              "wall 1\r\n"
              "\tcatalogTextIndices 0 1\r\n"
              "\tthumbnailResource 0 0x856DDBAC 0x1\r\n"
              "\tdefaultPattern \"Wall_Plain\"\r\n"
              "wall 2\r\n" // the sides of decks and foundations, which platforms put up and take down
              "\tnotInCatalog\r\n"
              "\tdeleteTool levelroom\r\n"
              "\tdefaultPattern \"Wall_Plain\"\r\n"
              "wall 29\r\n" // the sides of a pool
              "\tnotInCatalog\r\n"
              "\tverticalSpan floorToFloor\r\n"
              "wall 301\r\n"
              "\tnotRendered\r\n"
              "\tdeleteTool roof\r\n"
              "\tverticalSpan floorToRoof\r\n");
    // Foundation 1 in deckfoundations.txt uses Floor_Wood by this name.
    writeText(base / "floorPatterns.txt", "floorPattern Floor_Wood\n\tmaterial floor_wood\n");
    // Wall_Plain is the default pattern of wall styles 1 and 2 in walls.txt.
    writeText(base / "wallPatterns.txt", "wallPattern Wall_Plain\n\tmaterial wall_plain_txmt\n");
    writeText(base / "roofPatterns.txt", "roofPattern 1\n\trooftop roof_shingle\n\trooftrim roof_trim\n");
    // The arch's id is its own: the wall tool tells arches from walls by their ids alone, and wall
    // style 1 is the base game's wall.
    writeText(base / "fencearches.txt",
              "catalogTextResource FenceArchText 2\nfenceArch 51\n\tarchCenterModel arch_center_cres\n"
              "\tarchPostModel arch_post_cres\n\tcatalogTextIndex 0\n");
    // So are the fences': a catalog price is looked up among the fences before the wall styles, and
    // walls of styles 1 and 2 are priced as walls.
    writeText(base / "fences.txt",
              "catalogTextResource FenceText 3\nfence 52\n\tcatalogTextIndex 0\nfence 53\n\tnotInCatalog\n");
    // Foundation 1 takes wall style 2, the one walls.txt keeps out of the catalog for such sides.
    // The text indices 0 to 4 run on through foundation, deck and pool, since all three draw on
    // the one text resource named at the top.
    writeText(base / "deckfoundations.txt",
              "catalogTextResource DeckText 4\nbuildTipIndices 7 8\n"
              "foundation 1\n\tfloorPattern Floor_Wood\n\twallStyle 2\n\tcatalogTextIndices 0 1\n"
              "\tsupportLayout support-edgefill-corners\n\tsupportObject 0x1000\n"
              "deck 5\n\tcatalogTextIndex 2\npool 6\n\tcatalogTextIndices 3 4\n");
    // Keywords are in lower case here, where walls.txt writes catalogTextResource, so the sample
    // holds both spellings.
    writeText(base / "fireplaces.txt",
              "catalogtextresource FireplaceText 5\nbuildtipindex 9\nfireplace 1\n\tmantle fireplace_mantle\n"
              "\tchimneytop fireplace_chimneytop\n\tcatalogtextindex 0\n");
    // The read-back compares the landing of stair 7 with kSampleStairLandingGuid, to see that the
    // pack's stair script leaves this one alone.
    writeText(base / "modularstairs.txt", modularStairsScript());
    writeText(base / "userToolProxies.txt",
              "usertoolproxy 0x10\n\tthumbnailresource 0x856DDBAC 0x2\n\tcatalogtextindex 0\n");
    writeText(base / "terrainSculptBrushes.txt",
              "catalogtextresource BrushText 7\nsculptbrush Raise\n\toperationname raise\n\tsculptbrushstrength 0.5\n"
              "sculptbrush Flatten\n\toperationname smooth\n");
}

// The first camera gives five values in each zoom, clip and pitch list, and the read-back expects
// a zoom table of five. Its constrain line is checked as well. The second camera writes clip as
// two bare numbers instead of lists, which is what the fixed clip check looks for.
void writeCameraFile(const SampleInstall& s) {
    writeText(s.install / "TSData" / "Res" / "UserData" / "Cameras" / "LotCameras.txt",
              "# the lot camera\n"
              "camera \"LotCamera\" free\n"
              "zoom 2 (160 80 40 20 10) (30 32 34 36 38) (2 1.5 1 0.5 0.25)\n"
              "clip (2 1.5 1 0.5 0.25) (2000 1500 1000 800 600)\n"
              "pitch (45 40 35 30 25) (60 55 50 45 40)\n"
              "orientation 0 (45 135 225 315)\n"
              "constrain 0.1 0.1 0.1 0.1\n"
              "setparam KeyboardZoomScale 2\n"
              "camera NeighborhoodCamera fixed\n"
              "zoom 0 (600 300)\n"
              "clip 1 5000\n");
}

// Returns one report line for each area (wants, build catalog, cameras), and only if every check
// passed; otherwise the exception replaces them all.
std::vector<std::string> readBackTuning(const SampleInstall& s) {
    std::vector<std::string> lines;
    // The readers are given the folder that holds the installs, not the base game's own. The path
    // must not end in a separator, or parent_path would give the install folder itself.
    const fs::path installs = s.install.parent_path();

    const auto wants = tc::loadWants(installs);
    // This has to come before the dereferences below, as either part may be absent.
    if (!wants.definitions || !wants.trees) refuse("the wants packages are not found");
    const auto& d = *wants.definitions;
    // Only the first error is reported, though the list may hold more.
    if (!d.errors.empty()) refuse("a want definition does not read: " + d.errors.front());
    if (d.categories.size() != 2 || d.levels.size() != 2 || !d.influenceCurve)
        refuse("the want tuning does not read whole");
    if (!d.definitions.at(0x102).isFear) refuse("a want with a negative score is not a fear");
    lines.push_back(fmt::format("read back {} want definitions loaded for a lot with their tuning and {} trees",
                                d.definitions.size(), wants.trees->size()));

    const auto products = tc::installProducts(installs);
    const auto catalog = tc::readBuildCatalog(products);
    const auto& wall = catalog.wallStyles.at(301);
    // The base game's 301 is not rendered, so if it had won over the pack's this would fail.
    if (!wall.rendered || wall.blocksLight || wall.defaultPattern != "wall_ikea")
        refuse("the stuff pack's wall style 301 does not replace the base game's");
    if (catalog.modularStairs.at(7).landing != kSampleStairLandingGuid)
        refuse("the base game's modular stair 7 was replaced");
    // The counts cover the whole catalog, not one script: terrainSculptBrushes.txt has two
    // brushes, yet three are expected. Id 51 is the fence arch of fencearches.txt.
    if (catalog.deckCatalogEntries.size() != 9 || catalog.sculptBrushes.size() != 3 || !catalog.findById(51))
        refuse("the build catalog scripts do not read whole");
    lines.push_back(
        fmt::format("read back {} build catalog wall styles, the later product's winning", catalog.wallStyles.size()));

    // The file is read by its path in the base install, so this tests the parsing and not the
    // search through products.
    const auto cameras =
        tc::readCameraSettings(fileText(s.install / "TSData" / "Res" / "UserData" / "Cameras" / "LotCameras.txt"));
    // The size test must stay first: it stops the evaluation before cameras[0] or cameras[1] is
    // touched on a short list.
    if (cameras.size() != 2 || cameras[0].zoomTable.size() != 5 || !cameras[0].hasConstrain || !cameras[1].hasFixedClip)
        refuse("the camera file does not read whole");
    lines.push_back(fmt::format("read back {} cameras of a camera file", cameras.size()));
    return lines;
}

} // namespace sample

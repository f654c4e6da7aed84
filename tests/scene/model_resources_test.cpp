/*
 * The test takes one resource at a time out of a small install and compares the whole report of
 * missingModelResources with the text expected for that gap. LampInstall writes its package in the
 * constructor, so the Assets made from it afterwards see the gap. Each case has an install and an
 * Assets of its own, and so can't find a resource that an earlier case had.
 */
#include "scene/model_resources.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace ts2;
using namespace ts2::scene;

namespace {

// The install holds the model "lamp" but for one of its resources.
struct LampInstall : scenetest::FixtureInstall {
    // The filter goes by type, which is enough because the model has one resource of each type. A
    // leftOut of 0 matches none of them and gives the complete model.
    explicit LampInstall(std::uint32_t leftOut) {
        using namespace scenetest;
        dbpf::PackageImage models;
        const std::vector<Group> groups{box("shade", "lampshade")};
        const std::vector<std::pair<dbpf::ResourceKey, Bytes>> all{
            {keyOf(kCres, "lamp_cres"), resourceNode("lamp", "", {0, 0, 0})},
            {keyOf(kShpe, "lamp_shpe"), shape("lamp", groups)},
            {keyOf(kGmnd, "lamp_gmnd"), geometryNode("lamp")},
            {keyOf(kGmdc, "lamp_gmdc"), geometry("lamp", groups, true)},
            {keyOf(kTxmt, "lampshade_txmt"), material("lampshade", "StandardMaterial", {})},
        };
        for (const auto& [key, bytes] : all)
            if (key.type != leftOut) models.put(key, bytes);
        write(models);
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

} // namespace

TEST(ModelResources, NamesTheResourceOfAModelThatIsMissing) {
    using namespace scenetest;
    const auto text = [](const dbpf::ResourceKey& k) {
        return fmt::format("0x{:08X}:0x{:08X}:0x{:08X}", k.group, k.instanceHigh, k.instance);
    };
    // The keys come from the same keyOf calls as the install's, so the expected lines name exactly
    // what was left out.
    const std::string shapeKey = text(keyOf(kShpe, "lamp_shpe")), nodeKey = text(keyOf(kGmnd, "lamp_gmnd")),
                      meshKey = text(keyOf(kGmdc, "lamp_gmdc"));
    struct Case {
        std::uint32_t leftOut;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {kCres, "no resource node lamp_cres (nor a shape named lamp)\n"},
        {kShpe, "no shape " + shapeKey + " (linked from lamp_cres)\n"},
        {kGmnd, "no mesh node " + nodeKey + " (of shape " + shapeKey + ")\n"},
        {kGmdc, "no mesh " + meshKey + " (linked from " + nodeKey + ")\n"},
        {kTxmt, "no material lampshade_txmt (of shape " + shapeKey + ", part shade)\n"},
    };
    for (const auto& c : cases) {
        LampInstall install(c.leftOut);
        Assets assets(install.install());
        // The reports are joined and compared whole, so a second line following from the same gap
        // would fail the case too.
        EXPECT_EQ(joined(missingModelResources(assets, "lamp")), c.expected) << fmt::format("0x{:08X}", c.leftOut);
    }
}

// The Sim bodies' hot paths: the outfit catalog of 10,000 parts read from a skin package (with and
// without its product index), look-ups by key and filters over it, a Sim's look and actor from warm
// assets, and the made and aged looks over the catalog.

#include "../../tests/scene/sim_body_fixture.hpp"

#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/made_sim_look.hpp"
#include "scene/new_age_look.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/sims.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace ts2::scene;

namespace {

// Times loading a generated outfit catalog, searching it, and making Sims' looks and an actor.
// CatalogInstall writes two packages, and catalog() loads them once for the search and look
// benchmarks, while loadCatalog reads them again in each pass. SimInstall is a separate install
// for the actor benchmark, which makes one actor before its loop. Both installs are function
// statics: their files are written on first use, ahead of the timed loop, and shared from then on.
constexpr std::uint32_t kParts = 10000;

// n must be a single digit, since it completes the first group of eight characters: 3 gives
// 00000003 and then the zero groups.
std::string tone(int n) { return "0000000" + std::to_string(n) + "-0000-0000-0000-000000000000"; }

// 10,000 part sets of the keys the catalog reads and a handful more, spread over ages, genders,
// kinds, categories, tones and families; a few tones; the same parts in a second package that
// names products.
struct CatalogInstall {
    simbody::BodyInstall install;
    // Both paths are built from install, so install must stay declared above them; members are
    // initialised in that order.
    std::filesystem::path base = install.folder.path() / "Skins.package";
    std::filesystem::path pack = install.folder.path() / "PackSkins.package";
    CatalogInstall() {
        ts2::dbpf::PackageImage image, second;
        for (std::uint32_t i = 0; i < kParts; ++i) {
            // Each property cycles with its own remainder of i, so parts differ in their mix of
            // values. Part 10 gets age 8 (1 << 3), gender 2, parts 1, category 1024, flags 10,
            // fitness 1, skin tone 3, hair tone 1 and a family starting 5a3e1010.
            const simbody::Texts texts{
                {"version", "6"},
                {"age", std::to_string(1u << (i % 7))},
                {"gender", std::to_string(1 + i % 3)},
                {"species", "1"},
                {"parts", std::to_string(1u << (i % 5))},
                {"category", std::to_string(1u << (i % 13))},
                {"flags", std::to_string(i % 16)},
                {"fitness", std::to_string(i % 3)},
                {"skintone", tone(1 + i % 4)},
                {"hairtone", tone(1 + i % 5)},
                {"family", "5a3e" + std::to_string(1000 + i % 400) + "-0000-0000-0000-000000000000"},
                {"name", "part " + std::to_string(i)},
                {"resourcekeyidx", "0"},
                {"numoverrides", "1"},
                {"override0resourcekeyidx", "1"},
                {"override0subset", "body"}};
            image.put(simbody::partKey(i), simbody::propertySet(texts));
            // Every tenth part appears in the second package too, under the same key, which makes
            // 1,000 entries that carry a product.
            if (i % 10 == 0) second.put(simbody::partKey(i), simbody::propertySet({{"age", "8"}, {"product", "3"}}));
        }
        // The four skin tones here, and the five hair tones below, cover what the remainders above
        // hand out, and use the same tone() text. A part therefore never names a tone that has no
        // resource.
        for (int t = 1; t <= 4; ++t)
            image.put({kSkinToneType, 1, static_cast<std::uint32_t>(t), 0},
                      simbody::propertySet({{"age", "0x7F"}, {"gender", "3"}, {"family", tone(t)}}));
        for (int t = 1; t <= 5; ++t)
            image.put({kHairToneType, 1, static_cast<std::uint32_t>(t), 0},
                      simbody::propertySet({{"age", "0x7F"}, {"gender", "3"}, {"family", tone(t)}}));
        scenetest::writeImage(base, image);
        scenetest::writeImage(pack, second);
    }
};

CatalogInstall& catalogInstall() {
    static CatalogInstall c;
    return c;
}

// Loaded with the product index on the first call and handed out as const, so the benchmarks
// sharing it cannot change each other's data.
const OutfitCatalog& catalog() {
    static const OutfitCatalog c = loadOutfitCatalog({catalogInstall().base, catalogInstall().pack}, {1, 2});
    return c;
}

void loadCatalog(benchmark::State& state) {
    const bool products = state.range(0) != 0;
    const auto& c = catalogInstall();
    for (auto _ : state) {
        // Both branches read the same two packages; the second argument alone differs, and passing
        // it empty leaves the product index out.
        auto loaded = products ? loadOutfitCatalog({c.base, c.pack}, {1, 2}) : loadOutfitCatalog({c.base, c.pack}, {});
        benchmark::DoNotOptimize(loaded.parts.data());
    }
    state.SetLabel(products ? "with the product index" : "the first walk alone");
}
BENCHMARK(loadCatalog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void findPartByKey(benchmark::State& state) {
    const auto& c = catalog();
    std::uint32_t i = 0;
    for (auto _ : state) {
        // Hops about the keys instead of walking them in order: 0, 13, 2960 and so on. The product
        // stays below 80 million, so it cannot overflow 32 bits, and the remainder keeps i among
        // the keys that were written.
        i = (i * 7919 + 13) % kParts;
        benchmark::DoNotOptimize(findPart(c, simbody::partKey(i)));
    }
}
BENCHMARK(findPartByKey);

void filterPartsOfASim(benchmark::State& state) {
    const auto& c = catalog();
    PartFilter filter;
    filter.age = 8;
    filter.gender = 1;
    filter.species = 1;
    filter.kinds = 1;
    filter.category = 1;
    // Tones are compared as text, so the filter takes them from the same function that wrote the
    // parts.
    filter.skinTone = tone(2);
    filter.hairTone = tone(3);
    for (auto _ : state) benchmark::DoNotOptimize(filterParts(c.parts, filter));
}
BENCHMARK(filterPartsOfASim)->Unit(benchmark::kMicrosecond);

void madeSimLookOfTheCatalog(benchmark::State& state) {
    const auto& c = catalog();
    // Lives outside the loop, so it is not set back to 1 between passes.
    std::uint32_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(madeSimLook({8, 2, 0}, {}, c, seed));
}
BENCHMARK(madeSimLookOfTheCatalog)->Unit(benchmark::kMillisecond);

void newAgeLookOfTheCatalog(benchmark::State& state) {
    const auto& c = catalog();
    std::uint32_t seed = 1;
    // The look to be aged is made once before the clock starts, from the same catalog, and each
    // pass begins again from it.
    const MadeLook current = madeSimLook({2, 1, 2}, {}, c, seed);
    for (auto _ : state) benchmark::DoNotOptimize(newAgeLook(current, 4, {}, c, seed));
}
BENCHMARK(newAgeLookOfTheCatalog)->Unit(benchmark::kMillisecond);

// A Sim of hair, face, top, bottom and skin, each part skinned on an adult's skeleton, with SimSkin
// materials over 64 x 64 textures.
struct SimInstall {
    simbody::BodyInstall install;
    std::filesystem::path character = install.folder.path() / "Characters" / "N001_User00001.package";
    SimInstall() {
        simbody::putSkeleton(install.models, "auskel", {"root_trans", "pelvis", "spine", "spine1", "head"});
        // The whole number goes into the character's lk entry, and its low 16 bits become the
        // part's own parts value: 0x800008 gives 8 and 0x10010 gives 16.
        const std::pair<const char*, std::uint32_t> parts[] = {
            {"hair", 0x10001}, {"face", 0x10002}, {"top", 0x10004}, {"bottom", 0x10010}, {"skin", 0x800008}};
        std::vector<simbody::Key> references;
        simbody::Texts age{{"age", "8"}, {"gender", "2"}, {"activecat", "1"}, {"listcnt", "5"}};
        // The 5 has to agree with the length of parts and with the listcnt text above.
        for (std::uint32_t n = 0; n < 5; ++n) {
            // The name with _mat added is the model's material, the material's key and its texture
            // alike, so a change to one must be made to the others.
            const std::string model = parts[n].first;
            simbody::putSkinnedModel(install.models, model, {{model, model + "_mat"}});
            install.models.put(
                simbody::materialKey(model + "_mat"),
                scenetest::material(model + "_mat", "SimSkin",
                                    {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", model + "_mat"}}));
            scenetest::putTexture(install.models, model + "_mat", 64,
                                  {static_cast<std::uint8_t>(40 * n), 120, 200, 255});
            // Ties the part to its model and names the subset its material covers: top for n = 2,
            // bottom for n = 3, empty for skin, and the model's own name for hair and face.
            simbody::putPart(install.skins, simbody::partKey(n + 1),
                             {{"age", "8"}, {"gender", "3"}, {"parts", std::to_string(parts[n].second & 0xFFFF)}},
                             model,
                             {{model + "_mat", n == 3            ? "bottom"
                                               : n == 2          ? "top"
                                               : model == "skin" ? ""
                                                                 : model}});
            // Pushed in the same pass as the texts numbered n, so the value in le0_0, le1_0 and so
            // on equals the position of that part's key in references.
            references.push_back(simbody::partKey(n + 1));
            const std::string i = std::to_string(n);
            age.insert(age.end(), {{"lk" + i, std::to_string(parts[n].second)}, {"ls" + i, "1"}, {"le" + i + "_0", i}});
        }
        // The models and skins are filled by the loop, so finish() has to come after it.
        install.finish();
        simbody::writeCharacter(character, age, references);
    }
};

void lookAndActorFromWarmAssets(benchmark::State& state) {
    static SimInstall sim;
    Assets assets(sim.install.install());
    // The builder and the rig cache are both made from assets, which is declared first and so is
    // destroyed last.
    SceneBuilder builder(assets);
    RigCache rigs(assets);
    std::vector<Transform> bones;
    // Warm: the character, the models, the materials and the composite made once.
    makeActor(builder, rigs, characterSimLook(assets, sim.character), {}, 0, "warm", "", bones);
    for (auto _ : state) {
        // The look is worked out anew in each pass and counted with the actor, while the builder,
        // the rigs and the bones carry over.
        const SimLook look = characterSimLook(assets, sim.character);
        benchmark::DoNotOptimize(makeActor(builder, rigs, look, {}, 0, "sim", "", bones));
    }
}
BENCHMARK(lookAndActorFromWarmAssets)->Unit(benchmark::kMillisecond);

} // namespace

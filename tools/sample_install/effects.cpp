// The base game's effects package and the texture its particles draw with.

#include "sample_install.hpp"

#include "models.hpp"

#include "../../tests/support/sample_effects.hpp"

namespace sample {

namespace {

constexpr std::uint32_t kEffectsType = 0xEA5118B0;

} // namespace

void writeEffects(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    image.put({kEffectsType, 0x1C050000, 1, 0}, ts2::test::sample_effects::sampleEffectsFile());
    writePackage(s.install / "TSData" / "Res" / "Effects" / "effects.package", image);
    ts2::dbpf::PackageImage textures;
    putTexture(textures, ts2::test::sample_effects::kSparkTexture, 8, 8, 1, ts2::test::sample_effects::kSparkColour);
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleEffects.package", textures);
}

} // namespace sample

// The base game's effects package: one effects file whose only effect is the lot-wide "lotfx",
// without parts.

#include "sample_install.hpp"

#include "formats/byte_append.hpp"

#include <string_view>

namespace sample {

namespace {

constexpr std::uint32_t kEffectsType = 0xEA5118B0;

void putU16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8));
}

void putText(std::vector<std::byte>& out, std::string_view text) {
    ts2::appendU32(out, static_cast<std::uint32_t>(text.size()));
    for (const char c : text) out.push_back(static_cast<std::byte>(c));
}

std::vector<std::byte> effectsFile() {
    std::vector<std::byte> out;
    putU16(out, 0);                                                // file version
    for (int kind = 1; kind <= 13; ++kind) ts2::appendU32(out, 0); // no blocks of any kind
    putU16(out, 3);                                                // effect list version
    ts2::appendU32(out, 1);
    ts2::appendU32(out, 0); // flags
    putU16(out, 1);         // effects level
    ts2::appendU32(out, 0); // code
    out.insert(out.end(), 16, std::byte{0});
    ts2::appendU32(out, 0); // no parts
    putText(out, "lotfx");
    ts2::appendU32(out, 0);
    putText(out, "end");
    ts2::appendU32(out, 0xFFFFFFFF);
    return out;
}

} // namespace

void writeEffects(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    image.put({kEffectsType, 0x1C050000, 1, 0}, effectsFile());
    writePackage(s.install / "TSData" / "Res" / "Effects" / "effects.package", image);
}

} // namespace sample

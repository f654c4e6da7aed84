#pragma once
// The scenegraph resources of the sample's models: the keys they go under, and the
// formats the project reads but has no writer for (textures, their large levels,
// lights and name maps), laid out as their readers read them.

#include "formats/name_map.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_texture.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample {

// Models are found by name in this group.
inline constexpr std::uint32_t kModelGroup = 0x1C0532FA;

inline constexpr std::uint32_t kResourceNodeType = 0xE519C933; // CRES
inline constexpr std::uint32_t kShapeType = 0xFC6EB1F7;        // SHPE
inline constexpr std::uint32_t kGeometryNodeType = 0x7BA3838C; // GMND
inline constexpr std::uint32_t kGeometryDataType = 0xAC4F8687; // GMDC
inline constexpr std::uint32_t kMaterialType = 0x49596978;     // TXMT
inline constexpr std::uint32_t kTextureType = 0x1C4A276C;      // TXTR
inline constexpr std::uint32_t kLevelInfoType = 0xED534136;    // LIFO
inline constexpr std::uint32_t kPointLightType = 0xC9C81BA9;   // LGHT, a point light
inline constexpr std::uint32_t kSpotLightType = 0xC9C81BAD;    // LGHT, a spot light

// The resource type of a light of that class ("cPointLight", "cSpotLight", ...).
std::uint32_t lightTypeOf(std::string_view lightClass);

// The key of a model resource named `name` (its instances are those of the lowered name).
ts2::dbpf::ResourceKey modelKey(std::uint32_t type, std::string_view name);

// Version 9: every level inline or named, as `image.textures` holds them.
std::vector<std::byte> imageDataBytes(const ts2::scenegraph::ImageData& image);
std::vector<std::byte> levelInfoBytes(std::string_view name, const ts2::scenegraph::LevelInfo& level);
// The light's two resource parts are named after its tag with "_lght" appended.
std::vector<std::byte> lightBytes(const ts2::scenegraph::Light& light);
std::vector<std::byte> nameMapBytes(const std::vector<ts2::scenegraph::NameMapEntry>& entries);
// A texture of `faces` images of one colour, all levels inline, in format 8 (DXT5) or 6 (a ramp).
void putTexture(ts2::dbpf::PackageImage& image, const std::string& name, std::uint32_t side, std::uint32_t format,
                std::size_t faces, std::array<std::uint8_t, 4> colour);
// A model of one shape placed at the origin: its node tree, shape (groups as (group, material)),
// geometry node and the given geometry record.
void putPlainModel(ts2::dbpf::PackageImage& image, const std::string& model,
                   const std::vector<std::pair<std::string, std::string>>& groups, std::vector<std::byte> geometry);
// A named bone of a model at rest, placed under the model's root.
struct ModelBonePlace {
    std::string name;
    std::array<float, 3> position{};
};
// A light of a model, placed and turned under the model's root by a light reference node named
// after the light's tag.
struct ModelLightPlace {
    ts2::scenegraph::Light light;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1}; // x, y, z, w
};
// A quarter turn about x: a light's -z, the way it shines, becomes the model's -y.
inline constexpr std::array<float, 4> kShineAlongMinusY{-0.70710677f, 0, 0, 0.70710677f};
// The quarter turn about x the other way: the light's -z becomes the model's +y.
inline constexpr std::array<float, 4> kShineAlongPlusY{0.70710677f, 0, 0, 0.70710677f};
// A model like putPlainModel's whose root also holds named bones and, when given, the
// "footprint" data list of the tiles it stands on, and its lights (each light's resource too).
void putBonedModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::vector<ModelBonePlace>& bones,
                   std::optional<ts2::scenegraph::RecordValue> footprint,
                   const std::vector<std::pair<std::string, std::string>>& groups, std::vector<std::byte> geometry,
                   const std::vector<ModelLightPlace>& lights = {});
// Named groups of axis-aligned boxes (low and high corners), each box six faces of four vertices,
// as one geometry record of the model.
struct BoxGroup {
    std::string name;
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> boxes;
};
std::vector<std::byte> boxesGeometry(const std::string& model, const std::vector<BoxGroup>& groups);
// A material definition (TXMT record) named `name` + "_txmt" of that material type and properties.
std::vector<std::byte> materialDefinition(const std::string& name, const std::string& type,
                                          std::vector<std::pair<std::string, std::string>> properties);
// A standard material of that name over an 8 x 8 DXT5 texture of one colour, also of that name.
void putMaterial(ts2::dbpf::PackageImage& image, const std::string& material, std::array<std::uint8_t, 4> colour);

} // namespace sample

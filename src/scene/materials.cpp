// Materials from the game's material definitions, environment cubes, normal maps and wall
// coverings seen through a mask.

#include "scene/builder.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ts2::scene {

namespace {

// The light grey-white of a wall whose covering is not installed.
constexpr std::array<float, 3> kPlainWallColour{0.86f, 0.84f, 0.80f};

// One row per old material type. normalizeLegacyMaterial looks the name up and turns the flags
// into stdMat properties, so that the standard path can treat old and new types alike.
struct LegacyType {
    const char* name;
    bool baseTexture, blend, alphaTest, unlit, additive, normalMap;
};

// Names match exactly, case included. The array size must equal the number of rows: a spare row
// would hold a null name, which the string comparison in the lookup can't take.
constexpr std::array<LegacyType, 15> kLegacyTypes{{
    {"Phong", false, false, false, false, false, false},
    {"PhongAlpha", false, true, false, false, false, false},
    {"PhongTexture", true, false, false, false, false, false},
    {"PhongTextureMask", true, false, true, false, false, false},
    {"PhongTextureAlpha", true, true, false, false, false, false},
    {"PhongTextureSpec", true, false, false, false, false, false},
    {"PhongTextureSpecMask", true, false, true, false, false, false},
    {"UnlitTexture", true, false, false, true, false, false},
    {"UnlitTextureAlpha", true, true, false, true, false, false},
    {"AdditiveTextureBlend", true, false, false, true, true, false},
    {"AdditiveTextureAlphaBlend", true, false, false, true, true, false},
    {"PhongTextureBump", true, false, false, false, false, true},
    {"PhongTextureMaskBump", true, false, true, false, false, true},
    {"PhongTextureCubeMapReflection", true, false, false, false, false, false},
    {"PhongAlphaCubeMapReflection", false, true, false, false, false, false},
}};

// Six decimals and no exponent, so 0.5 becomes "0.500000". The text goes back into a property and
// is read again by parseFloatList.
std::string fixed(double v) { return fmt::format("{:f}", v); }

// An absent property gives an empty list, since materialProperty returns an empty string for it.
std::vector<float> floatList(const scenegraph::MaterialDefinition& d, const std::string& name) {
    return parseFloatList(materialProperty(d, name));
}

// Empty only when the property is absent or blank. A first piece that isn't a number still yields
// 1, by the rule in parseFloatList.
std::optional<float> firstValue(const scenegraph::MaterialDefinition& d, const std::string& name) {
    const auto list = floatList(d, name);
    if (list.empty()) return std::nullopt;
    return list.front();
}

bool isOneOf(const std::string& type, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (type == n) return true;
    return false;
}

} // namespace

// Absent and empty look the same to the caller. Where mere presence matters, properties.count is
// asked instead, as wallpaperNormalMap does.
std::string materialProperty(const scenegraph::MaterialDefinition& definition, const std::string& name) {
    const auto it = definition.properties.find(name);
    return it == definition.properties.end() ? std::string() : it->second;
}

// Only the exact texts "true" and "1" count; "True" or "2" is false.
bool boolProperty(const scenegraph::MaterialDefinition& definition, const std::string& name) {
    const std::string v = materialProperty(definition, name);
    return v == "true" || v == "1";
}

// Reads an optional minus and the digits after it, and ignores what follows: "12abc" gives 12.
// Text that doesn't start that way, such as " 5" or "+5", gives 0.
std::int32_t intProperty(const scenegraph::MaterialDefinition& definition, const std::string& name) {
    const std::string v = materialProperty(definition, name);
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && v[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return 0;
    std::int64_t value = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        value = value * 10 + (v[i] - '0');
        // Leaving inside the loop keeps a long run of digits from overflowing the 64-bit value.
        // One more than INT32_MAX is let through here because it is valid after a minus; the range
        // test below settles it.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    // Values in range are still held to -1000..1000, so 5000 comes back as 1000. Draw orders built
    // as layer * 18 plus an added layer therefore stay small.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -1000, 1000));
}

// Splits at commas and keeps the position of every value: "1,,2," gives 1, 1, 2, because an empty
// piece in the middle counts as 1 and only the one after the last comma is dropped.
std::vector<float> parseFloatList(const std::string& text) {
    std::vector<float> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const bool last = comma == std::string::npos;
        const std::string piece = text.substr(start, last ? std::string::npos : comma - start);
        if (last && piece.empty()) break; // a trailing comma adds nothing
        // strtof sets errno on a range error but doesn't clear it on success, so an old ERANGE
        // would spoil this piece.
        errno = 0;
        char* end = nullptr;
        const float value = std::strtof(piece.c_str(), &end);
        // An unreadable or out-of-range piece becomes 1. strtof also accepts "nan" and "inf",
        // which is why callers test with isfinite.
        out.push_back(end == piece.c_str() || errno == ERANGE ? 1.0f : value);
        if (last) break;
        start = comma + 1;
    }
    return out;
}

// Missing channels are filled with white: "0.5" gives 0.5, 1, 1. A fourth value, the alpha, is not
// returned.
std::array<float, 3> diffuseColor(const scenegraph::MaterialDefinition& definition) {
    auto list = floatList(definition, "stdMatDiffCoef");
    while (list.size() < 3) list.push_back(1.0f);
    return {list[0], list[1], list[2]};
}

// Rewrites the properties of a known old type in place and tells whether it did. materialType
// keeps its old name, so later tests on the type must still list names such as PhongTextureBump.
bool normalizeLegacyMaterial(scenegraph::MaterialDefinition& definition) {
    const auto found = std::find_if(kLegacyTypes.begin(), kLegacyTypes.end(),
                                    [&](const LegacyType& t) { return definition.materialType == t.name; });
    if (found == kLegacyTypes.end()) return false;
    const LegacyType& t = *found;
    auto& p = definition.properties;
    // Read before stdMatDiffCoef is overwritten at the end. After the padding, d[3] is the alpha,
    // 1 when not given.
    auto d = floatList(definition, "stdMatDiffCoef");
    while (d.size() < 4) d.push_back(1.0f);
    const auto multiplier = floatList(definition, "deprecatedStdMatInvDiffuseCoeffMultiplier");
    const float m = multiplier.empty() ? 1.0f : multiplier.front();
    p["stdMatBaseTextureEnabled"] = t.baseTexture ? "true" : "false";
    p["stdMatNormalMapTextureEnabled"] = t.normalMap ? "true" : "false";
    // Additive types take their alpha from blendStrength, not from the diffuse alpha.
    if (t.additive) {
        p["stdMatAlphaBlendMode"] = "additive";
        if (definition.materialType == std::string("AdditiveTextureAlphaBlend"))
            p["stdMatBaseTextureAlphaReplicate"] = "true";
        const auto strength = floatList(definition, "blendStrength");
        p["stdMatAlphaMultiplier"] = fixed(strength.empty() ? 1.0f : strength.front());
    } else if (t.blend || t.alphaTest) {
        // The fourth diffuse value has to be handed on as the multiplier, because the standard
        // path starts from an alpha of 1 and reads only three diffuse channels.
        p["stdMatAlphaMultiplier"] = fixed(d[3]);
    }
    if (t.blend) p["stdMatAlphaBlendMode"] = "blend";
    if (t.alphaTest) {
        p["stdMatAlphaTestEnabled"] = "true";
        const std::string ref = materialProperty(definition, "alphaRefValue");
        // With "0" the cutoff later becomes (0 - 0.5) / 255, just below zero, so even a fully
        // clear texel lies above it.
        p["stdMatAlphaRefValue"] = ref.empty() ? "0" : ref;
    }
    if (t.unlit) p["stdMatLightingEnabled"] = "0";
    // The multiplier scales the colour and leaves the alpha alone: "0.5,0.5,0.5,0.8" with a
    // multiplier of 2 becomes 1, 1, 1, 0.8.
    p["stdMatDiffCoef"] = fixed(d[0] * m) + "," + fixed(d[1] * m) + "," + fixed(d[2] * m) + "," + fixed(d[3]);
    return true;
}

// Gives nothing when the mode is off, the cube has no name, a colour channel isn't finite or the
// colour is nearly black, so the caller loads a cube only when it can show.
std::optional<EnvironmentSettings> environmentSettings(const scenegraph::MaterialDefinition& definition) {
    const std::string mode = materialProperty(definition, "stdMatEnvCubeMode");
    if (mode.empty() || mode == "none") return std::nullopt;
    EnvironmentSettings s;
    s.cubeName = materialProperty(definition, "stdMatEnvCubeTextureName");
    if (s.cubeName.empty()) return std::nullopt;
    // Missing channels are black here, unlike the diffuse colour. A definition without a
    // coefficient therefore sums to 0 and gets no reflection.
    auto colour = floatList(definition, "stdMatEnvCubeCoef");
    while (colour.size() < 3) colour.push_back(0.0f);
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(colour[static_cast<std::size_t>(i)])) return std::nullopt;
        s.colour[static_cast<std::size_t>(i)] = colour[static_cast<std::size_t>(i)];
        sum += colour[static_cast<std::size_t>(i)];
    }
    if (sum < 0.003f) return std::nullopt;
    // Any non-zero number counts as locked, so "2" is accepted here although boolProperty would
    // refuse it.
    s.locked = materialProperty(definition, "stdMatEnvCubeLockedToCamera") == "true" ||
               intProperty(definition, "stdMatEnvCubeLockedToCamera") != 0;
    return s;
}

// A highlight needs a finite power above 1 and a colour whose three channels sum to more than 0.3:
// 0.2 each passes, 0.05 each does not.
std::optional<SpecularSettings> specularSettings(const scenegraph::MaterialDefinition& definition) {
    const auto power = firstValue(definition, "stdMatSpecPower");
    if (!power || !std::isfinite(*power) || *power <= 1.0f) return std::nullopt;
    auto colour = floatList(definition, "stdMatSpecCoef");
    while (colour.size() < 3) colour.push_back(0.0f);
    SpecularSettings s;
    float sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(colour[i])) return std::nullopt;
        s.colour[i] = colour[i];
        sum += colour[i];
    }
    if (sum <= 0.3f) return std::nullopt;
    // The stored power is softened: 40 in the definition becomes 16.
    s.power = *power * 0.4f;
    return s;
}

// Returns the scene's material index, or -1 for a failure. The hair version has its own cache key,
// since the same name can give two different materials.
int SceneBuilder::materialFromTxmt(const std::string& name, bool hair) {
    const std::string key = lowercase(name) + (hair ? "|hair" : "");
    if (const auto it = materialCache.find(key); it != materialCache.end()) return it->second;
    // A damaged package or a bad compression fails this one material, not the scene.
    try {
        return makeMaterialFromTxmt(name, hair, key);
    } catch (const std::exception& e) {
        assets.note(fmt::format("material {}: {}", name, e.what()));
        ++missingMaterialDefinitions;
        // The failure is cached too, so a broken material is read, noted and counted once under
        // this key.
        materialCache[key] = -1;
        return -1;
    }
}

// Expects that the caller has already missed the cache for this key. When there is no definition
// it falls back on the plain version or on the base of a cutout name before giving up.
int SceneBuilder::makeMaterialFromTxmt(const std::string& name, bool hair, const std::string& key) {
    const auto bytes = assets.readNamed(kMaterialDefinitionType, name + "_txmt");
    if (!bytes) {
        // The retry passes hair as false, so it can't come back to this line and recurse for ever.
        if (hair) return materialFromTxmt(name, false);
        // Found in the lowercase key but cut from the name as written. For "tile-cutout-mask1" the
        // offset is 4: the base is "tile" and the mask starts at 4 + 8, "mask1".
        if (const auto o = key.find("-cutout-"); o != std::string::npos) {
            const std::string base = name.substr(0, o);
            const std::string suffix = name.substr(o + 8);
            const int r = materialFromTxmt(base, false);
            // The suffix "0" asks for the base material without a mask.
            if (r >= 0 && suffix != "0") {
                const int t = texture(suffix);
                const Image* picture = textureImage(t);
                if (picture && picture->width > 0 && picture->height > 0) {
                    // A copy, so the base material itself stays without a mask for its other
                    // users.
                    Material copy = scene.materials[static_cast<std::size_t>(r)];
                    copy.name = name;
                    copy.maskTexture = t;
                    copy.maskFlag = false;
                    return addMaterial(key, std::move(copy));
                }
            }
            // Without a usable mask the name shares the base's index. That may be -1, and then the
            // base's own lookup has already counted the miss.
            materialCache[key] = r;
            return r;
        }
        ++missingMaterialDefinitions;
        materialCache[key] = -1;
        return -1;
    }
    scenegraph::MaterialDefinition definition;
    try {
        definition = scenegraph::readMaterialDefinition(*bytes);
    } catch (const std::exception& e) {
        assets.note(fmt::format("material {}: {}", name, e.what()));
        ++missingMaterialDefinitions;
        materialCache[key] = -1;
        return -1;
    }
    // Only SimStandardMaterial has a hair version; other types use the same material with or
    // without the hair flag.
    if (hair && definition.materialType != "SimStandardMaterial") return materialFromTxmt(name, false);
    // Only the key is remembered here. The material itself still runs through the standard path
    // below and gets an index.
    if (definition.materialType == "Null") nullMaterials.insert(key);
    // The renamed type steers the SimHair tests further down, for the normal map, hair blending
    // and draw order.
    if (hair) definition.materialType = "SimHair";
    // Must come before the properties are read below, because it replaces several of them.
    const bool legacy = normalizeLegacyMaterial(definition);
    const std::string& type = definition.materialType;
    Material m;
    m.name = name;
    const std::int32_t layer = intProperty(definition, "stdMatLayer");
    // This type and the next two return early, so the lighting, emissive, normal map and
    // reflection rules of the standard path don't apply to them.
    if (type == "SimpleMirrorReflection") {
        m.mirror = true;
        m.unlit = true;
        m.diffuse = {0.6f, 0.6f, 0.6f, 1.0f};
        m.fadeable = false;
        return addMaterial(key, std::move(m));
    }
    if (type == "VertexAlpha") {
        m.vertexAlpha = true;
        m.unlit = true;
        m.blendMode = 2;
        // Each layer spans 18 draw orders and blended surfaces take offset 17: layer 2 gives 53,
        // and layer 3 begins at 54.
        m.drawOrder = layer * 18 + 17;
        m.twoSided = materialProperty(definition, "stdMatCullMode") == "none";
        return addMaterial(key, std::move(m));
    }
    if (type == "TextureAlpha") {
        // Here the fourth value is used directly as alpha. Missing or non-finite values become 1
        // and the rest are held to 0..1.
        const auto list = floatList(definition, "stdMatDiffCoef");
        for (std::size_t i = 0; i < 4; ++i)
            m.diffuse[i] = i < list.size() && std::isfinite(list[i]) ? std::clamp(list[i], 0.0f, 1.0f) : 1.0f;
        const std::string base = materialProperty(definition, "stdMatBaseTextureName");
        if (!base.empty()) {
            m.texture = texture(base);
            materialBaseTextures[key] = base;
        }
        m.unlit = true;
        m.blendMode = 2;
        m.drawOrder = layer * 18 + 17;
        m.fadeable = false;
        return addMaterial(key, std::move(m));
    }
    // The standard path.
    const auto diffuse = diffuseColor(definition);
    m.diffuse = {diffuse[0], diffuse[1], diffuse[2], 1.0f};
    const std::string base = materialProperty(definition, "stdMatBaseTextureName");
    // A name alone is not enough: the flag must be exactly "true". Old types get it from
    // normalizeLegacyMaterial.
    if (!base.empty() && materialProperty(definition, "stdMatBaseTextureEnabled") == "true") {
        m.texture = texture(base);
        materialBaseTextures[key] = base;
    }
    // A composite replaces the base texture. It has to be settled here, as the untextured alpha,
    // tile animation and emissive rules below depend on whether there is a texture.
    if (const int c = compositeFromDefinition(definition); c >= 0) m.texture = c;
    // Alpha.
    const std::string mode = materialProperty(definition, "stdMatAlphaBlendMode");
    // A blend mode wins over alpha testing, and an unknown mode other than "none" is drawn as
    // ordinary blending.
    if (mode == "additive") m.blendMode = 4;
    else if (mode == "addNoSrcAlphaScale") m.blendMode = 5;
    else if (!mode.empty() && mode != "none") m.blendMode = 2;
    else if (boolProperty(definition, "stdMatAlphaTestEnabled")) {
        m.blendMode = 1;
        // Half a step lower puts the cutoff between two 8-bit alphas: a reference of 128 gives
        // 127.5 / 255 = 0.5, above alpha 127 and below 128.
        if (const auto v = firstValue(definition, "stdMatAlphaRefValue")) m.alphaCutoff = (*v - 0.5f) / 255.0f;
    }
    if (const auto v = firstValue(definition, "stdMatAlphaMultiplier")) m.diffuse[3] = *v;
    m.alphaReplicate = boolProperty(definition, "stdMatBaseTextureAlphaReplicate");
    // Multiplies what the alpha multiplier set: 0.5 and 0.5 leave 0.25.
    if (m.texture < 0)
        if (const auto v = firstValue(definition, "stdMatUntexturedDiffAlpha")) m.diffuse[3] *= *v;
    // Tile animation.
    const std::string animMode = materialProperty(definition, "stdMatTextureCoordAnimMode");
    if (animMode == "tile" && m.texture >= 0) {
        const auto tiles = floatList(definition, "stdMatTextureCoordAnimNumTiles");
        const auto speed = floatList(definition, "stdMatTextureCoordTileAnimSpeed");
        // Only a single row of 2 to 64 whole tiles with a positive speed is animated. "8,1" runs
        // through 8 tiles; "4,2" stays still.
        if (tiles.size() >= 2 && tiles[1] == 1.0f && tiles[0] >= 2 && tiles[0] <= 64 &&
            tiles[0] == std::floor(tiles[0]) && !speed.empty() && std::isfinite(speed[0]) && speed[0] > 0) {
            m.animTiles = static_cast<std::int32_t>(tiles[0]);
            m.animSpeed = speed[0];
        }
    }
    // Floor scale.
    const char* scaleNames[2] = {"floorMaterialScaleU", "floorMaterialScaleV"};
    // Held to 0.125..64, and 1 when not finite. An absent property leaves the Material's own
    // default.
    for (std::size_t i = 0; i < 2; ++i)
        if (const auto v = firstValue(definition, scaleNames[i]))
            m.floorScale[i] = std::isfinite(*v) ? std::clamp(*v, 0.125f, 64.0f) : 1.0f;
    // Lighting.
    const std::string lighting = materialProperty(definition, "stdMatLightingEnabled");
    const auto emissive = floatList(definition, "stdMatEmissiveCoef");
    // A material without this property is lit; only these two texts switch lighting off.
    if (lighting == "0" || lighting == "false") {
        m.unlit = true;
        for (std::size_t i = 0; i < 3; ++i) {
            // An unlit textured surface gets its glow added to the diffuse colour: 0.5 + 0.3 gives
            // 0.8, and sums above 1 are cut to 1.
            const float add = m.texture >= 0 && i < emissive.size() && std::isfinite(emissive[i]) ? emissive[i] : 0.0f;
            const float channel = std::isfinite(m.diffuse[i]) ? m.diffuse[i] + add : 1.0f;
            m.diffuse[i] = std::clamp(channel, 0.0f, 1.0f);
        }
        const bool glowing = std::any_of(emissive.begin(), emissive.end(), [](float e) { return e > 0; });
        m.unlitPlainTexture = m.texture >= 0 && (animMode.empty() || animMode == "none") && !glowing &&
                              name.find("lighting") == std::string::npos;
    }
    // Special kinds.
    const bool standardLike = isOneOf(type, {"StandardMaterial", "PhongTextureBump", "PhongTextureMaskBump"});
    m.particleModel = type == "StandardParticleModelMaterial";
    // Unlit materials are skipped, as their glow is already part of the diffuse colour.
    if ((type == "StandardMaterial" || legacy || m.particleModel) && !m.unlit)
        for (std::size_t i = 0; i < 3 && i < emissive.size(); ++i)
            m.emissive[i] = std::isfinite(emissive[i]) ? std::clamp(emissive[i], 0.0f, 4.0f) : 0.0f;
    // An enabled normal map without a name falls back on "reggrid-bump".
    const auto definitionNormalMap = [&] {
        std::string n = materialProperty(definition, "stdMatNormalMapTextureName");
        return normalMapTexture(n.empty() ? "reggrid-bump" : n);
    };
    const bool normalEnabled = boolProperty(definition, "stdMatNormalMapTextureEnabled");
    if (standardLike && normalEnabled && !m.unlit) m.normalMap = definitionNormalMap();
    if (type == "FloorPool" && boolProperty(definition, "floorCausticsPass")) m.causticsPass = 1;
    if (type == "Floor" && normalEnabled) m.normalMap = definitionNormalMap();
    if (type == "Wallpaper" || type == "WallpaperBump") m.normalMap = wallpaperNormalMap(definition);
    m.simMaterial = isOneOf(type, {"SimSkin", "SimStandardMaterial", "SimHair"});
    const std::string loweredName = lowercase(m.name);
    m.listedNeighborhoodMaterial = loweredName == "cliff_boulder_material" || loweredName == "bridge_sides" ||
                                   loweredName == "neighborhood_bouyside_material" ||
                                   loweredName == "plesiosaur_skin_material";
    if (type == "SimSkin" && boolProperty(definition, "eyeGizmoEnable")) {
        m.eyeGizmo = true;
        m.skinMode = 1;
    } else {
        m.eyeGizmo = false;
    }
    if ((type == "SimStandardMaterial" || type == "SimHair") && normalEnabled && !m.unlit)
        m.normalMap = definitionNormalMap();
    if (standardLike || m.particleModel) {
        if (const auto env = environmentSettings(definition)) {
            m.environmentCube = environmentCube(env->cubeName);
            m.environmentCoef = env->colour;
            m.environmentLocked = env->locked;
        }
        if (const auto spec = specularSettings(definition); spec && !m.unlit) {
            m.specular = spec->colour;
            m.specularPower = spec->power;
        }
    }
    // Layer and culling.
    m.twoSided = materialProperty(definition, "stdMatCullMode") == "none";
    m.hairBlend = type == "SimHair" && mode == "blend";
    const bool blended = m.blendMode == 2 || m.blendMode == 4 || m.blendMode == 5;
    // Hair ignores stdMatAddLayer, and blended hair takes offset 3 where other blended surfaces
    // take 17. In layer 1 that is 21 against 35, so hair gets the lower order.
    if (type == "SimHair") m.drawOrder = layer * 18 + (blended ? 3 : 0);
    else m.drawOrder = layer * 18 + intProperty(definition, "stdMatAddLayer") + (blended ? 17 : 0);
    return addMaterial(key, std::move(m));
}

// A cube that can't be used is cached as -1, so its note is written once per name.
int SceneBuilder::environmentCube(const std::string& name) {
    const std::string key = lowercase(name);
    if (const auto it = environmentCubeCache.find(key); it != environmentCubeCache.end()) return it->second;
    auto faces = assets.environmentCube(name);
    bool usable = faces.size() == 6;
    // With no faces the loop doesn't run, so front() is not called on an empty list.
    for (const auto& f : faces) usable = usable && f.width > 0 && f.width == f.height && f.width == faces.front().width;
    int result = -1;
    if (usable) {
        scene.environmentCubes.push_back(std::move(faces));
        result = static_cast<int>(scene.environmentCubes.size() - 1);
    } else {
        assets.note(fmt::format("environment cube {}: not six square faces of one size", name));
    }
    environmentCubeCache[key] = result;
    return result;
}

// Shares the cache with ordinary textures; the suffix keeps a picture's normals apart from a
// texture of the same name. A missing picture is cached as -1.
int SceneBuilder::normalMapTexture(const std::string& name) {
    const std::string key = lowercase(name) + " normals";
    if (const auto it = textureCache.find(key); it != textureCache.end()) return it->second;
    auto picture = assets.bumpMapImage(name);
    const int index = picture ? addTexture(std::move(*picture)) : -1;
    textureCache[key] = index;
    return index;
}

// The enabling property only has to exist here; its value isn't looked at.
int SceneBuilder::wallpaperNormalMap(const scenegraph::MaterialDefinition& definition) {
    const std::string n = materialProperty(definition, "stdMatNormalMapTextureName");
    if (!definition.properties.count("stdMatNormalMapTextureEnabled") || n.empty()) return -1;
    return normalMapTexture(n);
}

// Returns -1 when the mask has no usable picture, because the holes could not be cut. A covering
// that fails still gives a material.
int SceneBuilder::wallCoveringMaterial(const std::string& key, const std::string& coveringName,
                                       const std::string& maskName, bool maskFlag) {
    std::array<float, 3> colour{1, 1, 1};
    int base = -1, normal = -1;
    if (const auto bytes = assets.readNamed(kMaterialDefinitionType, coveringName + "_txmt")) {
        try {
            const auto definition = scenegraph::readMaterialDefinition(*bytes);
            colour = diffuseColor(definition);
            normal = wallpaperNormalMap(definition);
            const std::string b = materialProperty(definition, "stdMatBaseTextureName");
            if (!b.empty()) base = texture(b);
        } catch (const std::exception& e) {
            // Base stays -1 when the definition can't be read, so the wall falls through to the
            // plain colour below.
            log::warnOnce(fmt::format("walls: a wall covering material that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    }
    const int mask = maskName.empty() ? -1 : texture(maskName);
    const Image* basePicture = textureImage(base);
    const Image* maskPicture = textureImage(mask);
    if (!maskPicture || maskPicture->width == 0 || maskPicture->height == 0) return -1;
    // A covering without its picture is a plain wall; its door and window holes are still cut.
    const bool plain = !basePicture || basePicture->width == 0 || basePicture->height == 0;
    if (plain) colour = kPlainWallColour;
    Material m;
    m.name = key;
    m.diffuse = {colour[0], colour[1], colour[2], 1.0f};
    m.texture = plain ? -1 : base;
    m.maskTexture = mask;
    m.maskFlag = maskFlag;
    m.normalMap = normal;
    return addMaterial(lowercase(key), std::move(m));
}

// Shares the cache with materialFromTxmt. An entry of -1 left by a failed lookup is passed over,
// so that the plain wall takes its place.
int SceneBuilder::missingCoveringMaterial(const std::string& coveringName) {
    const std::string key = lowercase(coveringName);
    if (const auto it = materialCache.find(key); it != materialCache.end() && it->second >= 0) return it->second;
    // insert reports whether the name is new, which limits the warning to one for each spelling.
    if (missingCoverings.insert(coveringName).second)
        log::write(
            log::Level::warning,
            fmt::format("walls: the wall covering {} is not installed; its walls are drawn plain", coveringName));
    Material m;
    m.name = coveringName;
    m.diffuse = {kPlainWallColour[0], kPlainWallColour[1], kPlainWallColour[2], 1.0f};
    return addMaterial(key, std::move(m));
}

} // namespace ts2::scene

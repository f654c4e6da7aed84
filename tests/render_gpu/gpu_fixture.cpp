/*
 * Sets up the one window and renderer that the drawing tests share, and builds the small meshes,
 * textures and cameras they draw. A GoogleTest environment creates the SDL objects before the
 * first test and destroys them after the last, while a log callback gathers SDL's GPU warnings in
 * a list guarded by a mutex. The test fixture empties that list before each of its tests and turns
 * what is left afterwards into failures. The remaining helpers hold no state: they make test
 * input, or read back pixels and PNG files for comparison.
 */
#include "gpu_fixture.hpp"

#include <cstring>
#include <string_view>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace ts2::test {

SDL_Window* GpuWorld::window = nullptr;
render::SdlGpuRenderer* GpuWorld::renderer = nullptr;
std::mutex GpuWorld::logMutex;
std::vector<std::string> GpuWorld::gpuMessages;

namespace {

void collect(void*, int category, SDL_LogPriority priority, const char* message) {
    if (priority >= SDL_LOG_PRIORITY_WARN &&
        (category == SDL_LOG_CATEGORY_GPU || category == SDL_LOG_CATEGORY_RENDER)) {
        std::lock_guard lock(GpuWorld::logMutex);
        // A null message is kept as an empty string, so it still counts as a failure in
        // GpuTest::TearDown.
        GpuWorld::gpuMessages.emplace_back(message ? message : "");
    }
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        SDL_SetLogOutputFunction(collect, nullptr);
        // SDL's own GPU warnings reach the collector; the validation layer itself prints to the
        // output, which the test command checks (run_checked.sh).
        SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, SDL_LOG_PRIORITY_WARN);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        GpuWorld::window = SDL_CreateWindow("orvane render tests", 160, 120, 0);
        ASSERT_NE(GpuWorld::window, nullptr) << SDL_GetError();
        GpuWorld::renderer = new render::SdlGpuRenderer(GpuWorld::window, GpuWorld::shaderFolder(), true);
    }
    void TearDown() override {
        // The renderer was made on the window, so it goes first, and both go before SDL_Quit.
        delete GpuWorld::renderer;
        GpuWorld::renderer = nullptr;
        SDL_DestroyWindow(GpuWorld::window);
        SDL_Quit();
    }
};

// Runs during static initialisation, so the environment is registered before RUN_ALL_TESTS;
// GoogleTest owns the object and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

scene::Mesh cubeMesh(int32_t material, float h) {
    scene::Mesh mesh;
    mesh.name = "cube";
    scene::MeshPart part;
    part.material = material;
    // Each face: normal, and two axes u, v with u x v = normal, so corners in (-u-v, u-v, u+v, -u+v)
    // order run counter-clockwise seen from outside.
    struct Face {
        std::array<float, 3> n, u, v;
    };
    const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const auto& f : faces) {
        // The number of vertices before this face: the second face starts at 4 and gets the
        // indices 4, 5, 6, 4, 6, 7. Faces share no vertices because their normals differ, which
        // makes 24 in all.
        const uint32_t base = uint32_t(part.positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // With h = 0.5, the first corner of the +x face is 0.5 * ((1,0,0) - (0,1,0) - (0,0,1))
            // = (0.5, -0.5, -0.5).
            for (int k = 0; k < 3; ++k)
                part.positions.push_back(h * (f.n[size_t(k)] + c[0] * f.u[size_t(k)] + c[1] * f.v[size_t(k)]));
            part.normals.insert(part.normals.end(), f.n.begin(), f.n.end());
            part.uvs.push_back((c[0] + 1) / 2);
            part.uvs.push_back((c[1] + 1) / 2);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) part.indices.push_back(base + i);
    }
    mesh.parts.push_back(std::move(part));
    return mesh;
}

scene::Image dxt1Texture(uint16_t colour565) {
    scene::Image img = plainTexture(8, 8, {0, 255, 0, 255});
    img.compressedFormat = 4;
    for (uint32_t edge : {8u, 4u, 2u, 1u}) {
        // Blocks cover 4 x 4 texels, rounded up: edge 8 takes 4 blocks (32 bytes), while edges 4,
        // 2 and 1 take one block each.
        const uint32_t blocks = ((edge + 3) / 4) * ((edge + 3) / 4);
        std::vector<uint8_t> level;
        for (uint32_t b = 0; b < blocks; ++b) {
            // colour0 > colour1 selects four-colour mode; every index 0 shows colour0.
            const uint16_t c0 = colour565, c1 = 0;
            const uint8_t block[8] = {
                uint8_t(c0 & 0xFF), uint8_t(c0 >> 8), uint8_t(c1 & 0xFF), uint8_t(c1 >> 8), 0, 0, 0, 0};
            level.insert(level.end(), block, block + 8);
        }
        img.compressedLevels.push_back(std::move(level));
    }
    return img;
}

scene::Image plainTexture(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
    scene::Image img;
    img.width = width;
    img.height = height;
    for (uint32_t i = 0; i < width * height; ++i) img.pixels.insert(img.pixels.end(), rgba.begin(), rgba.end());
    return img;
}

render::Camera cameraLookingAtOrigin(float distance) {
    render::Camera cam;
    // The factors form a vector of length about 1.28, so a distance of 3 puts the eye at (2.4,
    // -2.4, 1.8), about 3.84 from the origin.
    cam.eye = {distance * 0.8f, -distance * 0.8f, distance * 0.6f};
    cam.target = {0, 0, 0};
    cam.verticalFov = 0.7f;
    cam.far = 100;
    return cam;
}

std::array<int, 4> pixelAt(const scene::Image& img, uint32_t x, uint32_t y) {
    // No bounds check: x and y must lie inside the picture.
    std::size_t const o = (std::size_t(y) * img.width + x) * 4;
    return {img.pixels[o], img.pixels[o + 1], img.pixels[o + 2], img.pixels[o + 3]};
}

scene::Image loadPng(const std::filesystem::path& path) {
    scene::Image img;
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!png) return img;
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    img.pixels.assign(png, png + std::size_t(w) * h * 4);
    stbi_image_free(png);
    return img;
}

} // namespace ts2::test

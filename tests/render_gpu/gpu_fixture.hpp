#pragma once
// One window and one renderer (SDL debug mode, so the Vulkan validation layer runs) shared by
// every drawing test; GPU warnings and errors logged by SDL are collected and must stay empty.

#include "render/sdl_gpu_renderer.hpp"
#include "scene/scene.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ts2::test {

struct GpuWorld {
    static SDL_Window* window;
    static render::SdlGpuRenderer* renderer;
    static std::mutex logMutex;
    static std::vector<std::string> gpuMessages;

    static std::filesystem::path shaderFolder() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "shaders";
    }
    static std::vector<std::string> takeMessages() {
        std::lock_guard lock(logMutex);
        auto out = std::move(gpuMessages);
        gpuMessages.clear();
        return out;
    }
};

// Fails the current test when the validation layer or SDL reported GPU trouble meanwhile.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GpuWorld::renderer, nullptr) << "no renderer";
        GpuWorld::takeMessages();
    }
    void TearDown() override {
        const auto messages = GpuWorld::takeMessages();
        for (const auto& m : messages) ADD_FAILURE() << "GPU message: " << m;
    }
    render::SdlGpuRenderer& r() { return *GpuWorld::renderer; }
};

// A cube of side 1 around the origin, faces wound counter-clockwise seen from outside.
scene::Mesh cubeMesh(int32_t material, float half = 0.5f);
// An 8 x 8 DXT1 texture of one colour (RGB565), whose RGBA pixels are a different colour, so a
// test sees which of the two was uploaded.
scene::Image dxt1Texture(uint16_t colour565);
scene::Image plainTexture(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba);
render::Camera cameraLookingAtOrigin(float distance = 3.0f);
std::array<int, 4> pixelAt(const scene::Image& img, uint32_t x, uint32_t y);
// The RGBA picture of a PNG file; empty when it can't be read.
scene::Image loadPng(const std::filesystem::path& path);

} // namespace ts2::test

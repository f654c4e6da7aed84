/*
 * Creates the SDL GPU renderer on the window's SDL handle; asking for another kind throws, so the
 * caller never gets null.
 */
#include "render/sdl_gpu_renderer.hpp"

#include "platform/platform_window.hpp"

#include <stdexcept>

namespace ts2::render {

std::unique_ptr<IRenderer> makeRenderer(RendererKind kind, platform::Window& window,
                                        const std::filesystem::path& shaderFolder) {
    if (kind != RendererKind::SdlGpu) throw std::runtime_error("this build doesn't have that renderer");
    return std::make_unique<SdlGpuRenderer>(window.sdlWindow(), shaderFolder);
}

} // namespace ts2::render

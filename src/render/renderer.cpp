/*
 * Matches renderer names exactly, case included, and separately tells whether a kind is available.
 */
#include "render/renderer.hpp"

namespace ts2::render {

std::optional<RendererKind> parseRendererKind(std::string_view name) {
    if (name == "sdlgpu") return RendererKind::SdlGpu;
    if (name == "gl2") return RendererKind::Gl2;
    return std::nullopt;
}

// A parsed name isn't enough: "gl2" parses, yet Gl2 gives false here.
bool rendererAvailable(RendererKind kind) { return kind == RendererKind::SdlGpu; }

} // namespace ts2::render

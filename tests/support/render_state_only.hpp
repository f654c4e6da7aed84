#pragma once
// The stored part of the renderer with every GPU operation left empty, for tests and benchmarks
// of what needs no device.

#include "render/renderer_state.hpp"

namespace ts2::test {

class StateOnly : public render::RendererState {
public:
    Capabilities capabilities() const override { return {}; }
    void setScene(std::unique_ptr<PreparedBase>) override {}
    std::unique_ptr<PreparedBase> prepareScene(Scene const&) override { return nullptr; }
    std::unique_ptr<PreparedBase> swapScene(std::unique_ptr<PreparedBase> p) override { return p; }
    bool sceneUploaded() override { return true; }
    void setPictures(std::vector<render::PictureEntry> const&) override {}
    bool drawFrame(render::Camera const&) override { return false; }
    bool saveScreenshot(render::Camera const&, unsigned, unsigned, std::filesystem::path const&) override { return false; }
    std::optional<Image> drawPicture(render::Camera const&, unsigned, unsigned,
                                     std::optional<scene::ObjectLighting>) override
    {
        return std::nullopt;
    }
    std::string driverName() const override { return {}; }
    std::string deviceDescription() const override { return {}; }
    void timeFrames(render::Camera const&, unsigned, unsigned, int) override {}
    void syncMaterials(Scene const&) override { ++materialSyncs; }
    void syncMeshes(Scene const&) override { ++meshSyncs; }
    void updateMeshes(Scene const&, std::vector<std::size_t> const&) override {}
    void setLotLight(Scene const&, std::vector<int32_t> const&, bool) override {}
    void updateTexture(int32_t, Image const&) override {}
    void setLightBlend(float) override {}
    void setNextLotLight(std::map<int32_t, Image> const&) override {}
    void setLightMapImages(std::vector<Image> const&) override {}
    void setTerrainLightMap(Image const&) override {}
    void setSkyCube(std::vector<Image> const&) override {}
    void setTerrain(Scene const&) override {}
    bool setVsync(bool) override { return true; }
    int materialSyncs = 0;
    int meshSyncs = 0;
};

} // namespace ts2::test

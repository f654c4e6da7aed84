/*
 * Satisfies the renderer interface without touching a device: drawing reports that nothing was
 * drawn and uploads are ignored. Setters that are not overridden here still run the code of
 * RendererState, so a test can drive scene changes and look at the stored state.
 */
#pragma once
// The stored part of the renderer with every GPU operation left empty, for tests and benchmarks
// of what needs no device.

#include "render/renderer_state.hpp"

namespace ts2::test {

class StateOnly : public render::RendererState {
public:
    Capabilities capabilities() const override { return {}; }
    // The prepared scene is taken by value and not kept, so it is destroyed once the call ends.
    void setScene(std::unique_ptr<PreparedBase>) override {}
    std::unique_ptr<PreparedBase> prepareScene(const Scene&) override { return nullptr; }
    // Hands the caller's own object straight back, so ownership returns to the caller and no
    // earlier scene comes out.
    std::unique_ptr<PreparedBase> swapScene(std::unique_ptr<PreparedBase> p) override { return p; }
    // Reports the upload as finished at once, so code that polls for it does not wait.
    bool sceneUploaded() override { return true; }
    void setPictures(const std::vector<render::PictureEntry>&) override {}
    bool drawFrame(const render::Camera&) override { return false; }
    bool saveScreenshot(const render::Camera&, unsigned, unsigned, const std::filesystem::path&) override {
        return false;
    }
    std::optional<Image> drawPicture(const render::Camera&, unsigned, unsigned,
                                     std::optional<scene::ObjectLighting>) override {
        return std::nullopt;
    }
    std::string driverName() const override { return {}; }
    std::string deviceDescription() const override { return {}; }
    void timeFrames(const render::Camera&, unsigned, unsigned, int) override {}
    void syncMaterials(const Scene&) override { ++materialSyncs; }
    void syncMeshes(const Scene&) override { ++meshSyncs; }
    void updateMeshes(const Scene&, const std::vector<std::size_t>&) override {}
    void setLotLight(const Scene&, const std::vector<int32_t>&, bool) override {}
    void updateTexture(int32_t, const Image&) override {}
    void setLightBlend(float) override {}
    void setNextLotLight(const std::map<int32_t, Image>&) override {}
    void setLightMapImages(const std::vector<Image>&) override {}
    void setTerrainLightMap(const Image&) override {}
    void setSkyCube(const std::vector<Image>&) override {}
    void setTerrain(const Scene&) override {}
    bool setVsync(bool) override { return true; }
    // These count the full sync calls and are not reset here, so a test compares the values before
    // and after a step. A call to updateMeshes does not raise meshSyncs.
    int materialSyncs = 0;
    int meshSyncs = 0;
};

} // namespace ts2::test

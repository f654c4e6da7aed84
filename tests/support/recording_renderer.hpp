#pragma once
// A renderer without a device that records what pictures are asked of it: the per-instance
// bones, morphs and eye parameters, the shown lists and each drawPicture call, answered with a
// picture of one premultiplied colour (or none, or an exception, as the test sets).

#include "support/render_state_only.hpp"

#include <optional>
#include <stdexcept>
#include <vector>

namespace ts2::test {

class RecordingRenderer : public StateOnly {
public:
    struct PictureCall {
        render::Camera camera;
        unsigned width = 0, height = 0;
        std::optional<scene::ObjectLighting> lighting;
        std::vector<uint8_t> shown; // the shown list current when it was drawn
    };

    std::vector<PictureCall> pictures;
    std::vector<std::vector<uint8_t>> shownLists;
    std::vector<std::pair<std::size_t, std::vector<Transform>>> bones;
    std::vector<std::pair<std::size_t, std::vector<float>>> morphs;
    std::vector<std::pair<std::size_t, std::array<float, 4>>> params;
    std::vector<std::size_t> putInstances;
    std::array<std::uint8_t, 4> colour{50, 100, 25, 128}; // premultiplied
    bool drawsNothing = false;
    bool throws = false;

    void setShownInstances(std::vector<uint8_t>&& shown) override {
        shownLists.push_back(shown);
        StateOnly::setShownInstances(std::move(shown));
    }
    void setInstanceBones(std::size_t index, const std::vector<Transform>& b) override {
        bones.emplace_back(index, b);
        StateOnly::setInstanceBones(index, b);
    }
    void setInstanceMorphs(std::size_t index, const std::vector<float>& weights) override {
        morphs.emplace_back(index, weights);
        StateOnly::setInstanceMorphs(index, weights);
    }
    void setInstanceParams(std::size_t index, const std::array<float, 4>& values) override {
        params.emplace_back(index, values);
        StateOnly::setInstanceParams(index, values);
    }
    void putInstance(const Scene& scene, std::size_t index) override {
        putInstances.push_back(index);
        StateOnly::putInstance(scene, index);
    }
    std::optional<Image> drawPicture(const render::Camera& camera, unsigned width, unsigned height,
                                     std::optional<scene::ObjectLighting> lighting) override {
        if (throws) throw std::runtime_error("the device was lost");
        pictures.push_back({camera, width, height, std::move(lighting),
                            shownLists.empty() ? std::vector<uint8_t>{} : shownLists.back()});
        if (drawsNothing) return std::nullopt;
        Image image;
        image.width = width;
        image.height = height;
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
        return image;
    }
};

} // namespace ts2::test

#pragma once
// A screen without a window for the options panels' and dialogs' tests: an install with a
// user-interface package of the test's scripts, pictures and texts, fonts, and a save folder.

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "formats/text_list.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace panel_test {

namespace test = ts2::test;
using ts2::dbpf::ResourceKey;

inline constexpr std::uint32_t kScripts = 0xA99D8A11;
inline constexpr std::uint32_t kPictures = 0x499DB772;
inline constexpr std::uint32_t kPictureType = 0x856DDBAC;
inline constexpr std::uint32_t kTextListType = 0x53545223;

inline std::vector<std::byte> solidTga(int w, int h, std::array<std::uint8_t, 4> c) {
    std::vector<std::byte> out;
    const auto u8 = [&](unsigned v) { out.push_back(std::byte(v & 0xFF)); };
    const auto u16 = [&](unsigned v) {
        u8(v);
        u8(v >> 8);
    };
    u8(0);
    u8(0);
    u8(2);
    for (int i = 0; i < 5; ++i) u8(0);
    u16(0);
    u16(0);
    u16(static_cast<unsigned>(w));
    u16(static_cast<unsigned>(h));
    u8(32);
    u8(0x28);
    for (int i = 0; i < w * h; ++i) {
        u8(c[2]);
        u8(c[1]);
        u8(c[0]);
        u8(c[3]);
    }
    return out;
}

inline ts2::tga::Pixels solidPixels(int w, int h, std::array<std::uint8_t, 4> c) {
    ts2::tga::Pixels p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), c.begin(), c.end());
    return p;
}

// The resources of the test's package: scripts, pictures and text lists by their keys.
struct Resources {
    std::vector<std::pair<ResourceKey, std::vector<std::byte>>> entries;
    void script(std::uint32_t instance, const std::string& text) {
        entries.push_back({{0, kScripts, instance, 0}, test::scriptBytes(text)});
    }
    void picture(std::uint32_t instance, int w, int h, std::array<std::uint8_t, 4> c = {90, 120, 200, 255}) {
        entries.push_back({{kPictureType, kPictures, instance, 0}, solidTga(w, h, c)});
    }
    void texts(std::uint32_t group, std::uint32_t instance, const std::vector<std::string>& strings) {
        ts2::str::TextList list;
        list.format = ts2::str::kFormatLanguages;
        for (const auto& s : strings) list.entries.push_back({1, s, ""});
        entries.push_back({{kTextListType, group, instance, 0}, ts2::str::writeTextList(list)});
    }
};

struct PanelScreen : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    test::TempFolder save;

    void make(const Resources& resources) {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        install = std::make_unique<test::UiInstall>(resources.entries);
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        screen->screenWidth = 800;
        screen->screenHeight = 600;
    }
    std::filesystem::path configFile(const char* name) const { return save.path() / "Config" / name; }
    std::string fileText(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeFile(const std::filesystem::path& path, const std::string& text) const {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file of the install's base product, such as "Res/Config/globalProps.xml".
    void writeInstallFile(const std::string& relative, const std::string& text) const {
        writeFile(install->install / "TSData" / relative, text);
    }
    // The window of that id below a window; fails the test when there is none.
    int child(int window, std::uint32_t id) const {
        const int found = screen->findChild(window, id);
        EXPECT_GE(found, 0) << "no window " << std::hex << id;
        return found;
    }
    // The middle of a window on the screen.
    std::pair<int, int> middle(int window) const {
        const auto [x, y] = screen->screenPosition(window);
        return {x + screen->width(window) / 2, y + screen->height(window) / 2};
    }
    bool enabled(int window) const {
        const auto* w = screen->window(window);
        return w && w->buttonState != ts2::ui::Disabled;
    }
};

// The text lines the process log holds right now.
inline std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// An options property document of elements (AnyString, AnyUint32 or AnyBoolean).
inline std::string propsDocument(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cGZPropertySetString>\r\n";
    for (const auto& [k, v] : values)
        text += "  <AnyString key=\"" + k + "\" type=\"0x0b8bea18\">" + v + "</AnyString>\r\n";
    return text + "</cGZPropertySetString>\r\n";
}

// An options area with its content, the window panels go before and the three tab buttons.
inline std::string optionsAreaScript() {
    return "<LEGACY iid=IGZWinGen id=0x0000A000 area=(0,300,400,500) winflag_visible=yes>\n"
           "<CHILDREN>\n"
           "<LEGACY iid=IGZWinGen id=0x0000A100 area=(10,20,390,200) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0x0000A241 area=(10,0,60,20) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0x0000A242 area=(70,0,120,20) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0x0000A243 area=(130,0,180,20) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinGen id=0x0000A200 area=(0,180,400,200) winflag_visible=yes>\n"
           "</CHILDREN>\n";
}

} // namespace panel_test

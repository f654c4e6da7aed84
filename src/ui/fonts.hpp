#pragma once
// The user interface's font faces (the game's scrambled ".mxf" files and plain font files, read
// through FreeType) and the game's named font styles, with measuring and rendering of one line.

#include "formats/tga.hpp"
#include "platform/utf8_path.hpp"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::ui {

// Every byte of an ".mxf" file after its 9-byte header is combined with this key by exclusive or.
inline constexpr std::uint8_t kMxfKey = 0x9D;
// The largest plain font file that is read.
inline constexpr std::uint64_t kMaxFontFileBytes = 64ull * 1024 * 1024;

struct FontStyle {
    std::vector<std::string> faces;
    int size = 11;
    bool bold = false;
    bool italic = false;
    int decoration = 0; // 1 underline, 2 strike-through, 4 shadow
    bool isPrivate = false;
    int lineSpacing = 0;
    int charSpacing = 0;
    float xScale = 1.0f;
    float yScale = 1.0f;
    std::uint32_t id = 0;
};

// One rendered line: white pixels carrying the coverage in alpha; `baseline` is the ascent.
struct TextPicture {
    tga::Pixels pixels;
    int baseline = 0;
};

struct FontFace;

class Fonts {
public:
    // Reads the font folders ("Res/UI/Fonts") of every product of the install. Throws
    // std::filesystem::filesystem_error when a font folder's status or listing fails for a reason
    // other than its absence.
    explicit Fonts(const std::filesystem::path& install);
    // No install: no faces, no styles but the default one.
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Adds the faces of one plain font file and, when one was added, the style lines.
    bool addFontFile(const std::filesystem::path& file, const std::string& styleLines);
    // Adds faces from the bytes of a font (no unscrambling); true when a face was added. Styles
    // read before keep their spacings; call `shareMetrics` afterwards.
    bool addFontBytes(std::vector<char> bytes);
    // Reads the lines of a style file; call `shareMetrics` after the last one.
    void readStyles(std::istream& in);
    // Lets styles of one face, size and flags share spacings and scales, then resolves the
    // default style.
    void shareMetrics();

    const FontStyle& style(const std::string& name) const;
    std::size_t faceCount() const;

    // Measuring and rendering one line (no line breaks, no kerning).
    int textWidth(const FontStyle& style, std::string_view utf8) const;
    int ascent(const FontStyle& style) const;
    int lineHeight(const FontStyle& style) const;
    std::optional<std::pair<int, int>> typeOneAscent(const FontStyle& style) const;
    TextPicture renderText(const FontStyle& style, std::string_view utf8) const;

    // The running widths of the text: for every byte offset i that starts a character or is the
    // text's end, `out[i]` is the width of the first i bytes as `textWidth` gives it; other
    // entries are -1. One pass over the text.
    void prefixWidths(const FontStyle& style, std::string_view utf8, std::vector<int>& out) const;

    // The sum of the text's advances in 1/64 pixel, without the cap of `textWidth`; `exact` is
    // cleared when the text's last sequence runs past its end (so it can't be summed with a
    // following text).
    std::int64_t advanceSum(const FontStyle& style, std::string_view utf8, bool& exact) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The ascent and line height of a Type 1 face of these outline heights (font units of a
// 1000-unit em) at the size, in the face's own 16.16 fixed-point steps.
std::pair<int, int> typeOneMetrics(int ascender, int descender, int size);

// Reads the whole file in binary; empty when it can't be opened.
std::vector<char> readFile(const std::filesystem::path& path);

// Lenient UTF-8 decoding: the code point at `pos` and the position after its sequence.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos);

enum class TipKind { Plain, Popup };
struct TipText {
    std::string title;
    std::string text;
    std::string extra;
    std::uint32_t picture1 = 0;
    std::uint32_t picture2 = 0;
    TipKind kind = TipKind::Plain;
    std::uint32_t popupScript = 0;
};
TipText parseTipText(std::string_view text);

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};
struct Bounds {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Box placeBox(int anchorX, int anchorY, int width, int height, Bounds bounds, int gap);
Box placeTip(int centreX, int centreY, int width, int height, int screenWidth, int screenHeight);

} // namespace ts2::ui

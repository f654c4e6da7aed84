/*
 * Loads font faces through FreeType, reads named text styles from ini-like lines, and uses both to
 * measure and draw UTF-8 text. A style lists face names in order of preference; measuring or
 * drawing text resolves it to a loaded face, sets the size on that face and takes advances or
 * glyph pictures from caches keyed by face index and size. After styles are read, shareMetrics
 * must run with the faces already loaded, because it matches styles by the face they resolve to.
 * The last functions need no fonts: they compute Type 1 line metrics, split tip strings and place
 * boxes beside a point.
 */
#include "ui/fonts.hpp"

#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "platform/child_named.hpp"
#include "platform/lowercase.hpp"
#include "platform/name_key.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace ts2::ui {

namespace fs = std::filesystem;

// FreeType reads from bytes for as long as face is open, so the buffer must neither change nor be
// freed before FT_Done_Face. Records are held by unique_ptr, which keeps them in place when the
// list of faces grows.
struct FontFace {
    std::vector<char> bytes;
    FT_Face face = nullptr;
    std::string family;
    std::string fullName;
    std::string familyKey; // lower-cased, for face resolution
    std::string fullNameKey;
    bool bold = false;
    bool typeOne = false;
    int typeOneAscender = 750;
    int typeOneDescender = -250;
    // The character size last set on the face, so that it is set again only when it changes.
    long sizeWidth = -1;
    long sizeHeight = -1;
};

namespace {

// Advances of one face at one character size, in 1/64 pixel.
struct AdvanceCache {
    std::array<std::int32_t, 128> ascii{};
    std::array<bool, 128> asciiKnown{};
    std::unordered_map<std::uint32_t, std::int32_t> other;
};

// In 1/64 pixel, so 2^34 pixels. kMaxWidth is about 2^36 in the same unit, so a sum that stops
// growing here is already clamped and the result doesn't change.
constexpr std::int64_t kSumLimit = std::int64_t(1) << 40;
constexpr int kMaxWidth = 0x3FFFFFFF;
constexpr int kMaxPictureSide = 0x4000;

std::string_view stripped(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

struct ReadInteger {
    std::int64_t value = 0;
    bool overflow = false;
};

// Blanks and tabs, an optional "+", an optional "-", then decimal digits up to any other
// character.
ReadInteger readInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    ReadInteger out;
    std::uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (v > static_cast<std::uint64_t>(INT64_MAX)) {
            out.overflow = true;
            v = static_cast<std::uint64_t>(INT64_MAX);
        }
    }
    out.value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return out;
}

// Unsigned hexadecimal, "0x" allowed; no digits give 0.
std::uint32_t readHex(std::string_view s) {
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) i = 2;
    std::uint32_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        // Wraps modulo 2^32, so of a longer number the last eight digits remain: 0x123456789 gives
        // 0x23456789.
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// strtod needs a terminated string, hence the copy. Text after the number is ignored, and text
// without a number gives 0, which readStyles then replaces by a scale of 1.
float readFloat(std::string_view s) {
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return 0.0f;
    return static_cast<float>(v);
}

// n separators give n + 1 pieces, empty ones included: a||b splits at the bar into a, an empty
// piece and b. Empty input gives one empty piece, so the result is never empty.
std::vector<std::string> splitAt(std::string_view s, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(separator, start);
        out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

} // namespace

// Takes one character at pos, which must lie inside text, and moves pos past it. The length comes
// from the lead byte alone and the following bytes aren't checked: C3 A9 gives 3 * 64 + 0x29 =
// 0xE9. Bytes 0x80 to 0xDF count as two-byte leads.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::uint32_t value = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
        value = lead;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0F;
        length = 3;
    } else if (lead >= 0xF0) {
        value = lead & 0x07;
        length = 4;
    } else {
        value = lead & 0x1F;
        length = 2;
    }
    for (std::size_t k = 1; k < length && pos + k < text.size(); ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    // Moves by the full length even when the text ends sooner, so pos can pass text.size();
    // advanceSum detects a cut character by this, and prefixWidths has to clamp.
    pos += length;
    return value;
}

// Holds the FreeType objects, the styles and the caches. Face indices serve as cache keys, which
// works because faces are appended and not removed or reordered before the destructor.
struct Fonts::Impl {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<FontFace>> faces;
    std::map<std::string, FontStyle> styles;
    std::map<std::uint32_t, std::string> ids;
    FontStyle defaultStyle;
    std::vector<FontStyle> sinceSharing;
    std::map<std::tuple<std::size_t, long, long>, AdvanceCache> advances;
    // Rendered glyphs by face, character size and code point: a text drawn again (a caption typed
    // into, say) takes its glyphs from here instead of hinting and rasterising them once more.
    struct RenderedGlyph {
        bool loaded = false;
        int rows = 0, cols = 0;
        int left = 0, top = 0;
        long advance = 0;
        std::vector<unsigned char> alpha; // rows x cols, top row first; empty unless grey
    };
    std::map<std::tuple<std::size_t, long, long, std::uint32_t>, RenderedGlyph> glyphs;
    static constexpr std::size_t kMaxGlyphs = 16384;

    // Returns a glyph from the cache or renders it first. The reference holds only until a later
    // call empties the full cache, so use it before asking for the next glyph.
    const RenderedGlyph& glyph(std::size_t faceIndex, const FontStyle& style, std::uint32_t cp) {
        const auto [w, h] = charSize(style);
        const auto key = std::tuple{faceIndex, w, h, cp};
        if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
        if (glyphs.size() >= kMaxGlyphs) glyphs.clear();
        FontFace& f = *faces[faceIndex];
        setSize(f, style);
        RenderedGlyph out;
        // A failed load is stored too, with loaded false, so it isn't tried again on each draw.
        if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot g = f.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            out.loaded = true;
            out.left = g->bitmap_left;
            out.top = g->bitmap_top;
            out.advance = g->advance.x;
            // Other pixel modes keep zero rows and columns: they move the pen but draw nothing.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                out.rows = static_cast<int>(bm.rows);
                out.cols = static_cast<int>(bm.width);
                out.alpha.resize(static_cast<std::size_t>(out.rows) * static_cast<std::size_t>(out.cols));
                for (int j = 0; j < out.rows; ++j) {
                    // A negative pitch means the bottom row comes first in memory. With 3 rows and
                    // a pitch of -8 the top row starts at byte 16. Copying row by row also drops
                    // the padding between rows.
                    const unsigned char* row =
                        bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(j) * bm.pitch
                                      : bm.buffer + static_cast<std::ptrdiff_t>(out.rows - 1 - j) * -bm.pitch;
                    std::copy_n(row, out.cols, out.alpha.begin() + static_cast<std::ptrdiff_t>(j) * out.cols);
                }
            }
        }
        return glyphs.emplace(key, std::move(out)).first->second;
    }

    // The index of the face a style draws with, or -1.
    int resolve(const FontStyle& style) const {
        // The first listed name with a loaded face wins, whatever its weight. Within a name the
        // first face is taken until one of the wanted weight replaces it: with regular at 0 and
        // bold at 1, a bold style gets 1.
        for (const std::string& name : style.faces) {
            const std::string key = lowercase(name);
            int taken = -1;
            for (std::size_t i = 0; i < faces.size(); ++i) {
                const FontFace& f = *faces[i];
                if (f.familyKey != key && f.fullNameKey != key) continue;
                if (taken < 0) taken = static_cast<int>(i);
                else if (f.bold == style.bold && faces[static_cast<std::size_t>(taken)]->bold != style.bold)
                    taken = static_cast<int>(i);
            }
            if (taken >= 0) return taken;
        }
        return -1;
    }

    // Character size in 1/64 point, which at the 72 dpi used by setSize is 1/64 pixel. Size 12
    // with an xScale of 0.5 gives 384 by 768; xScale stretches the width alone.
    static std::pair<long, long> charSize(const FontStyle& style) {
        const long w = std::lround(static_cast<double>(style.size) * style.xScale * 64.0);
        return {w, static_cast<long>(style.size) * 64};
    }

    // One face can serve many styles and keeps the size set last, so this must run before a glyph
    // is loaded or a scaled metric is read.
    void setSize(FontFace& f, const FontStyle& style) {
        const auto [w, h] = charSize(style);
        if (f.sizeWidth == w && f.sizeHeight == h) return;
        FT_Set_Char_Size(f.face, w, h, 72, 72);
        f.sizeWidth = w;
        f.sizeHeight = h;
    }

    AdvanceCache& cacheFor(std::size_t face, const FontStyle& style) {
        const auto [w, h] = charSize(style);
        return advances[{face, w, h}];
    }

    // The advance of one code point, 0 when it can't be loaded.
    std::int32_t advance(std::size_t faceIndex, AdvanceCache& cache, const FontStyle& style, std::uint32_t cp) {
        if (cp < 128 && cache.asciiKnown[cp]) return cache.ascii[cp];
        if (cp >= 128) {
            if (const auto it = cache.other.find(cp); it != cache.other.end()) return it->second;
        }
        FontFace& f = *faces[faceIndex];
        setSize(f, style);
        std::int32_t a = 0;
        if (FT_Load_Char(f.face, cp, FT_LOAD_DEFAULT) == 0) a = static_cast<std::int32_t>(f.face->glyph->advance.x);
        if (cp < 128) {
            cache.ascii[cp] = a;
            cache.asciiKnown[cp] = true;
        } else if (cache.other.size() < 65536) {
            cache.other.emplace(cp, a);
        }
        return a;
    }

    // Sums advances without letter spacing or kerning and rounds up once at the end: 64 units give
    // 1 pixel, 65 give 2. Without a face the width is 0.
    int width(int faceIndex, const FontStyle& style, std::string_view text) {
        if (faceIndex < 0) return 0;
        AdvanceCache& cache = cacheFor(static_cast<std::size_t>(faceIndex), style);
        std::int64_t sum = 0;
        std::size_t pos = 0;
        while (pos < text.size() && sum <= kSumLimit) {
            const std::uint32_t cp = decodeUtf8(text, pos);
            sum += advance(static_cast<std::size_t>(faceIndex), cache, style, cp);
        }
        return static_cast<int>(std::min<std::int64_t>((sum + 63) / 64, kMaxWidth));
    }

    // Opens the font from memory and records it. Data that FreeType can't open is dropped without
    // adding a face, and addFontBytes tells success from that.
    void addFace(std::vector<char> bytes) {
        if (bytes.empty() || !library) return;
        auto record = std::make_unique<FontFace>();
        record->bytes = std::move(bytes);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(record->bytes.data()),
                               static_cast<FT_Long>(record->bytes.size()), 0, &face) != 0)
            return;
        record->face = face;
        record->family = face->family_name ? face->family_name : "";
        record->fullName = record->family + " " + (face->style_name ? face->style_name : "");
        record->familyKey = lowercase(record->family);
        record->fullNameKey = lowercase(record->fullName);
        record->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const char* format = FT_Get_Font_Format(face);
        if (format && std::string_view(format) == "Type 1") {
            record->typeOne = true;
            // Finds the highest or lowest outline point of one letter in unscaled font units,
            // control points included.
            const auto outlineY = [&](char c, bool largest) -> std::optional<int> {
                const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
                if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
                const FT_GlyphSlot g = face->glyph;
                if (g->format != FT_GLYPH_FORMAT_OUTLINE || g->outline.n_points < 1) return std::nullopt;
                long y = g->outline.points[0].y;
                for (int i = 1; i < g->outline.n_points; ++i)
                    y = largest ? std::max(y, g->outline.points[i].y) : std::min(y, g->outline.points[i].y);
                return static_cast<int>(std::clamp<long>(y, -32767, 32767));
            };
            if (const auto a = outlineY('f', true)) record->typeOneAscender = *a;
            if (const auto d = outlineY('g', false)) record->typeOneDescender = *d;
        }
        faces.push_back(std::move(record));
    }

    // Styles with equal keys share spacing and scale. The face index joins differing names that
    // reach the same face; unresolved styles fall back on their name list. Size 12, bold, on face
    // 3 without decoration gives #3|12|10|0. Spacing and scale are left out, so the key doesn't
    // change while shareMetrics writes them.
    std::string metricKey(const FontStyle& s) const {
        std::string key;
        const int face = resolve(s);
        if (face >= 0) {
            key = "#" + std::to_string(face);
        } else {
            for (const std::string& name : s.faces) key += lowercase(name) + ",";
        }
        key += '|' + std::to_string(s.size) + '|' + (s.bold ? '1' : '0') + (s.italic ? '1' : '0') + '|' +
               std::to_string(s.decoration);
        return key;
    }
};

std::vector<char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

Fonts::Fonts() : impl_(std::make_unique<Impl>()) { FT_Init_FreeType(&impl_->library); }

// Delegating to Fonts() means the destructor still runs if the body throws, so faces opened by
// then are released.
Fonts::Fonts(const fs::path& install) : Fonts() {
    // Several packages can lead to one font folder; this set makes each folder be read once.
    std::set<fs::path> read;
    for (const content::InstallProduct& product : content::installProducts(install)) {
        std::vector<fs::path> packages = product.objectPackages;
        packages.insert(packages.end(), product.catalogBundles.begin(), product.catalogBundles.end());
        for (const fs::path& package : packages) {
            fs::path folder = package.parent_path();
            while (folder.has_relative_path() && paths::nameKey(folder.filename()) != "res")
                folder = folder.parent_path();
            // Copies from Windows keep any letter case, so the fixed names are found by name key.
            fs::path ui = platform::childNamed(folder, "ui");
            fs::path fontFolder = platform::childNamed(ui.empty() ? folder / "UI" : ui, "fonts");
            if (fontFolder.empty()) fontFolder = (ui.empty() ? folder / "UI" : ui) / "Fonts";
            std::error_code ec;
            const fs::file_status status = fs::status(fontFolder, ec);
            // A missing folder is skipped below; other failures, such as denied access, are thrown
            // instead of passing as an install without fonts.
            if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
                throw fs::filesystem_error("fonts: the font folder can't be checked", fontFolder, ec);
            if (!fs::is_directory(status)) continue;
            if (!read.insert(fontFolder).second) continue;
            const fs::path styleFile = platform::childNamed(fontFolder, "fontstyle.ini");
            if (!styleFile.empty()) {
                std::ifstream in(styleFile);
                if (in) readStyles(in);
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(fontFolder)) {
                if (paths::nameKey(entry.path().extension()) != ".mxf") continue;
                std::vector<char> bytes = readFile(entry.path());
                std::vector<char> data;
                // The data starts after the first 9 bytes and each of its bytes is XORed with
                // kMxfKey; 10 bytes is the least that leaves any data. Without the tag, data stays
                // empty and addFace ignores it.
                if (bytes.size() >= 10 && std::string_view(bytes.data(), 4) == "MXFN") {
                    data.assign(bytes.begin() + 9, bytes.end());
                    for (char& c : data) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kMxfKey);
                }
                impl_->addFace(std::move(data));
            }
        }
    }
    // Runs after the last folder, since matching styles depends on which faces are loaded.
    shareMetrics();
}

// Order matters: each face is closed while its bytes and the library still exist, then the bytes
// go, then the library.
Fonts::~Fonts() {
    for (auto& f : impl_->faces)
        if (f->face) FT_Done_Face(f->face);
    impl_->faces.clear();
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool Fonts::addFontBytes(std::vector<char> bytes) {
    const std::size_t before = impl_->faces.size();
    impl_->addFace(std::move(bytes));
    return impl_->faces.size() > before;
}

bool Fonts::addFontFile(const fs::path& file, const std::string& styleLines) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size == 0 || size > kMaxFontFileBytes) return false;
    if (!addFontBytes(readFile(file))) return false;
    // readStyles ignores lines outside its section, so the header is put in front of the caller's
    // bare lines.
    std::istringstream in("[Font Styles]\n" + styleLines);
    readStyles(in);
    shareMetrics();
    return true;
}

// Reads lines of the form name = faces, size, flags, id, of which flags and id may be missing. A
// later line replaces an earlier style of the same name. Follow with shareMetrics, which also
// refreshes the default style.
void Fonts::readStyles(std::istream& in) {
    std::string section;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string_view line = stripped(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            section = lowercase(line);
            continue;
        }
        if (section != "[font styles]") continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name = lowercase(stripped(line.substr(0, eq)));
        const std::string_view value = line.substr(eq + 1);

        // Quotes protect commas and semicolons and are dropped themselves. The value "Sans,Serif",
        // 12, "bold|xscale=0.5", 0x10 ; note gives four fields: Sans,Serif then 12,
        // bold|xscale=0.5 and 0x10.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (const char c : value) {
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ';') {
                break;
            } else if (!quoted && c == ',') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        // The temporary string is needed because stripped returns a view into f itself.
        for (std::string& f : fields) f = std::string(stripped(f));
        if (fields.size() < 2) continue;

        FontStyle s;
        if (!fields[0].empty())
            for (const std::string& piece : splitAt(fields[0], ',')) s.faces.emplace_back(stripped(piece));
        const ReadInteger size = readInteger(fields[1]);
        s.size = size.overflow ? (size.value < 0 ? 1 : 2048)
                               : static_cast<int>(std::clamp<std::int64_t>(size.value, 1, 2048));
        if (fields.size() > 2) {
            bool lineOut = false, charOut = false;
            std::int64_t lineSpacing = 0, charSpacing = 0;
            for (const std::string& rawToken : splitAt(lowercase(fields[2]), '|')) {
                // Unknown flags are ignored. Decorations add up, so under|shadow gives 1 + 4 = 5.
                const std::string_view t = stripped(rawToken);
                if (t == "bold") s.bold = true;
                else if (t == "italic") s.italic = true;
                else if (t == "private") s.isPrivate = true;
                else if (t == "under" || t == "underline") s.decoration += 1;
                else if (t == "strike" || t == "strikethrough") s.decoration += 2;
                else if (t == "shadow") s.decoration += 4;
                else if (t.starts_with("linespacing=")) {
                    const ReadInteger r = readInteger(t.substr(12));
                    lineSpacing = r.value;
                    lineOut = r.overflow;
                } else if (t.starts_with("charspacing=")) {
                    const ReadInteger r = readInteger(t.substr(12));
                    charSpacing = r.value;
                    charOut = r.overflow;
                } else if (t.starts_with("xscale=")) {
                    s.xScale = readFloat(t.substr(7));
                } else if (t.starts_with("yscale=")) {
                    s.yScale = readFloat(t.substr(7));
                }
            }
            if (lineOut || lineSpacing < -2048 || lineSpacing > 2048) {
                log::warnOnce("fonts: a line spacing past 2048 pixels is taken as 0", __FILE__, __LINE__);
                lineSpacing = 0;
            }
            if (charOut || charSpacing < -2048 || charSpacing > 2048) {
                log::warnOnce("fonts: a letter spacing past 2048 pixels is taken as 0", __FILE__, __LINE__);
                charSpacing = 0;
            }
            s.lineSpacing = static_cast<int>(lineSpacing);
            s.charSpacing = static_cast<int>(charSpacing);
            // Written as a negated range so that NaN, which strtod can return, also falls back to
            // 1.
            if (!(s.xScale > 0.0f && s.xScale <= 16.0f)) {
                log::warnOnce("fonts: a width scale outside 0..16 is taken as 1", __FILE__, __LINE__);
                s.xScale = 1.0f;
            }
            if (!(s.yScale > 0.0f && s.yScale <= 16.0f)) {
                log::warnOnce("fonts: a height scale outside 0..16 is taken as 1", __FILE__, __LINE__);
                s.yScale = 1.0f;
            }
        }
        if (fields.size() > 3) s.id = readHex(fields[3]);
        impl_->styles[name] = s;
        // When two styles carry the same id, the one read last answers to it.
        impl_->ids[s.id] = name;
        impl_->sinceSharing.push_back(s);
    }
}

// Spreads spacing and scale from newly read styles to the styles with the same metricKey,
// including ones read earlier. Private styles neither give nor take. If one size 12 style on a
// face sets a letter spacing of 1, its matches get 1 as well; where several sources differ, the
// last read wins.
void Fonts::shareMetrics() {
    std::map<std::string, std::pair<int, int>> spacings;
    std::map<std::string, std::pair<float, float>> scales;
    for (const FontStyle& s : impl_->sinceSharing) {
        if (s.isPrivate) continue;
        const std::string key = impl_->metricKey(s);
        // Both spacings travel as a pair: a source with line spacing 2 and letter spacing 0 sets
        // both values on its matches.
        if (s.charSpacing != 0 || s.lineSpacing != 0) spacings[key] = {s.charSpacing, s.lineSpacing};
        if (s.xScale != 1.0f || s.yScale != 1.0f) scales[key] = {s.xScale, s.yScale};
    }
    if (!spacings.empty() || !scales.empty()) {
        for (auto& [name, s] : impl_->styles) {
            if (s.isPrivate) continue;
            const std::string key = impl_->metricKey(s);
            if (const auto it = spacings.find(key); it != spacings.end()) {
                s.charSpacing = it->second.first;
                s.lineSpacing = it->second.second;
            }
            if (const auto it = scales.find(key); it != scales.end()) {
                s.xScale = it->second.first;
                s.yScale = it->second.second;
            }
        }
    }
    // Cleared so that the next call spreads only styles read after this one.
    impl_->sinceSharing.clear();
    // Copied last, so the default carries the shared values; without a style named default the
    // previous one stays.
    if (const auto it = impl_->styles.find("default"); it != impl_->styles.end()) impl_->defaultStyle = it->second;
}

// A name starting with 0x is looked up by id, anything else by lower-cased name; a miss gives the
// default style. The reference points into this object, and what it shows can change when another
// font file is added.
const FontStyle& Fonts::style(const std::string& name) const {
    std::string key = lowercase(name);
    if (key.size() >= 2 && key.starts_with("0x")) {
        const auto it = impl_->ids.find(readHex(key));
        if (it == impl_->ids.end()) return impl_->defaultStyle;
        key = it->second;
    }
    const auto it = impl_->styles.find(key);
    return it == impl_->styles.end() ? impl_->defaultStyle : it->second;
}

std::size_t Fonts::faceCount() const { return impl_->faces.size(); }

// Although const, the measuring methods fill the caches and set face sizes through impl_, so calls
// on one Fonts object must not run at the same time.
int Fonts::textWidth(const FontStyle& style, std::string_view utf8) const {
    return impl_->width(impl_->resolve(style), style, utf8);
}

// out[i] becomes the width of the first i bytes, or -1 where i falls inside a character. For the
// bytes C3 A9 61 that is 0, -1, the width of one character and the width of both.
void Fonts::prefixWidths(const FontStyle& style, std::string_view text, std::vector<int>& out) const {
    out.assign(text.size() + 1, -1);
    out[0] = 0;
    const int faceIndex = impl_->resolve(style);
    if (faceIndex < 0) {
        for (std::size_t i = 1; i <= text.size(); ++i) out[i] = 0;
        return;
    }
    AdvanceCache& cache = impl_->cacheFor(static_cast<std::size_t>(faceIndex), style);
    std::int64_t sum = 0;
    std::size_t pos = 0;
    bool malformed = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::uint32_t cp = decodeUtf8(text, pos);
        if (sum <= kSumLimit) sum += impl_->advance(static_cast<std::size_t>(faceIndex), cache, style, cp);
        // Continuation bytes are 0x80 to 0xBF; any other byte found here starts a character that
        // was swallowed.
        for (std::size_t k = start + 1; k < pos && k < text.size(); ++k)
            if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) malformed = true;
        out[std::min(pos, text.size())] = static_cast<int>(std::min<std::int64_t>((sum + 63) / 64, kMaxWidth));
    }
    if (!malformed) return;
    // A lead byte that swallowed a byte which starts a character of its own: measure that prefix
    // on its own, as the measuring of a cut text decodes it.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (out[i] < 0 && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            out[i] = impl_->width(faceIndex, style, text.substr(0, i));
}

// Gives the unrounded sum in 1/64 pixel, so pieces can be added before rounding: 10 and 10 make
// 20, one pixel, where two rounded widths would make 2. exact turns false when the last character
// is cut off; decoding runs without a face too, for that answer.
std::int64_t Fonts::advanceSum(const FontStyle& style, std::string_view text, bool& exact) const {
    const int faceIndex = impl_->resolve(style);
    std::int64_t sum = 0;
    std::size_t pos = 0;
    AdvanceCache* cache = faceIndex < 0 ? nullptr : &impl_->cacheFor(static_cast<std::size_t>(faceIndex), style);
    while (pos < text.size()) {
        const std::uint32_t cp = decodeUtf8(text, pos);
        if (cache) sum += impl_->advance(static_cast<std::size_t>(faceIndex), *cache, style, cp);
    }
    exact = pos == text.size();
    return sum;
}

// Scales the font's ascender from em units and rounds up: 1900 of 2048 at size 12 and xScale 1 is
// 11.13, so 12. renderText repeats this formula for its baseline, so change both together.
int Fonts::ascent(const FontStyle& style) const {
    const int faceIndex = impl_->resolve(style);
    if (faceIndex < 0) return style.size;
    FontFace& f = *impl_->faces[static_cast<std::size_t>(faceIndex)];
    impl_->setSize(f, style);
    if (f.face->units_per_EM == 0) return style.size;
    return static_cast<int>(
        std::ceil(static_cast<double>(f.face->ascender) * style.size * style.xScale / f.face->units_per_EM));
}

int Fonts::lineHeight(const FontStyle& style) const { return std::max(1, style.size + style.lineSpacing); }

std::optional<std::pair<int, int>> Fonts::typeOneAscent(const FontStyle& style) const {
    const int faceIndex = impl_->resolve(style);
    if (faceIndex < 0) return std::nullopt;
    const FontFace& f = *impl_->faces[static_cast<std::size_t>(faceIndex)];
    if (!f.typeOne) return std::nullopt;
    return typeOneMetrics(f.typeOneAscender, f.typeOneDescender, style.size);
}

// Draws one line as white pixels whose alpha is the glyph coverage. No face, empty text or no
// width gives an empty picture.
TextPicture Fonts::renderText(const FontStyle& style, std::string_view text) const {
    TextPicture out;
    const int faceIndex = impl_->resolve(style);
    if (faceIndex < 0 || text.empty()) return out;
    FontFace& f = *impl_->faces[static_cast<std::size_t>(faceIndex)];
    impl_->setSize(f, style);
    const int asc = f.face->units_per_EM == 0
                        ? style.size
                        : static_cast<int>(std::ceil(static_cast<double>(f.face->ascender) * style.size * style.xScale /
                                                     f.face->units_per_EM));
    const long desc = f.face->size ? f.face->size->metrics.descender : 0;
    const int w = impl_->width(faceIndex, style, text);
    if (w <= 0) return out;
    // The descender is in 1/64 pixel and normally negative, so subtracting it adds rows: an ascent
    // of 12 and a descender of -200 give 12 + 1 + 3 = 16.
    const long height = asc + 1 - desc / 64;
    if (height <= 0) return out;
    const int pw = std::min(w + 2, kMaxPictureSide);
    const int ph = static_cast<int>(std::min<long>(height, kMaxPictureSide));
    out.pixels.width = pw;
    out.pixels.height = ph;
    out.pixels.rgba.assign(static_cast<std::size_t>(pw) * ph * 4, 255);
    for (std::size_t i = 3; i < out.pixels.rgba.size(); i += 4) out.pixels.rgba[i] = 0;
    out.baseline = asc;
    impl_->setSize(f, style);
    std::int64_t pen = 0;
    std::size_t pos = 0;
    // Stops once the pen is more than one text size past the right edge, which bounds the work
    // when the picture was cut at kMaxPictureSide.
    while (pos < text.size() && pen / 64 <= static_cast<std::int64_t>(pw) + style.size) {
        const std::uint32_t cp = decodeUtf8(text, pos);
        const Impl::RenderedGlyph& g = impl_->glyph(static_cast<std::size_t>(faceIndex), style, cp);
        // pos has already moved on, and a glyph that can't be loaded adds no advance, just as in
        // width.
        if (!g.loaded) continue;
        for (int j = 0; j < g.rows; ++j) {
            // top counts rows from the baseline up to the bitmap's first row: with a baseline of
            // 12 and a top of 9, row 0 lands on y = 3.
            const int y = asc - g.top + j;
            if (y < 0 || y >= ph) continue;
            const unsigned char* row = g.alpha.data() + static_cast<std::ptrdiff_t>(j) * g.cols;
            for (int k = 0; k < g.cols; ++k) {
                const std::int64_t x = pen / 64 + g.left + k;
                if (x < 0 || x >= pw) continue;
                std::uint8_t& alpha =
                    out.pixels.rgba[(static_cast<std::size_t>(y) * pw + static_cast<std::size_t>(x)) * 4 + 3];
                // The larger value is kept so that overlapping glyphs don't erase each other.
                alpha = std::max(alpha, row[k]);
            }
        }
        pen += g.advance;
    }
    return out;
}

// Computes ascent and line height in 16.16 fixed point from thousandths of an em. For 750, -250
// and size 12, gap is 0 and q is 786, so A is 589500 and D is -196500; the ascent becomes 8 and
// height 11, returned as 12.
std::pair<int, int> typeOneMetrics(int ascender, int descender, int size) {
    const std::int64_t a = std::clamp(ascender, -32767, 32767);
    const std::int64_t d = std::clamp(descender, -32767, 32767);
    const std::int64_t u = 1000;
    // The part of the em that ascender and descender leave uncovered, later added to the ascent;
    // 700 and -200 leave 100.
    const std::int64_t gap = std::clamp<std::int64_t>(u - a + d, 0, 32767);
    const std::int64_t s = std::clamp(size, 1, 2048);
    const std::uint64_t dividend = static_cast<std::uint64_t>(s) * 65536;
    std::uint64_t divisor = static_cast<std::uint64_t>(u) * 65536;
    const std::uint64_t whole = dividend / divisor;
    std::uint64_t rest = dividend % divisor;
    // Halving both keeps the ratio nearly the same while rest shrinks to 16 bits; for size 12,
    // 786432 over 65536000 becomes 49152 over 4096000.
    while (rest > 0xFFFF) {
        rest >>= 1;
        divisor >>= 1;
    }
    const std::uint32_t q = static_cast<std::uint32_t>(whole * 65536 + (rest * 65536) / divisor);
    const auto product = [q](std::int64_t v) -> std::int64_t {
        std::uint32_t p = static_cast<std::uint32_t>(v < 0 ? -v : v) * q;
        if (v < 0) p = 0u - p;
        return static_cast<std::int32_t>(p);
    };
    const std::int64_t A = product(a), D = product(d), G = product(gap);
    const int ascentValue = static_cast<int>(std::clamp<std::int64_t>((A + G) / 65536, -4096, 4096));
    const int height = static_cast<int>(std::clamp<std::int64_t>((G + A - D) / 65536, 1, 4096));
    // Heights of 28 and more get a second extra pixel: 27 gives 28, but 28 gives 30.
    return std::pair<int, int>{ascentValue, height + 1 + (height >= 28 ? 1 : 0)};
}

// Splits title|text|picture1|picture2|script, where exactly five bars mean an extra text stands
// before the numbers. T|Body|More|10|20|30 gives the extra More, pictures 0x10 and 0x20 and a
// popup script of 0x30.
TipText parseTipText(std::string_view text) {
    std::vector<std::string> parts;
    if (!text.empty()) {
        parts = splitAt(text, '|');
        if (text.back() == '|') parts.pop_back();
    }
    const auto bars = std::count(text.begin(), text.end(), '|');
    TipText tip;
    if (!parts.empty()) tip.title = parts[0];
    if (parts.size() > 1) tip.text = parts[1];
    std::size_t numbers = 2;
    if (bars == 5) {
        if (parts.size() > 2) tip.extra = parts[2];
        numbers = 3;
    }
    // Unlike readHex this skips leading blanks and tells a missing number from 0.
    const auto hex = [&](std::size_t index) -> std::optional<std::uint32_t> {
        if (index >= parts.size()) return std::nullopt;
        std::string_view s = parts[index];
        while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r')) s.remove_prefix(1);
        if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
        std::uint32_t v = 0;
        bool any = false;
        for (const char c : s) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) break;
            v = v * 16 + static_cast<std::uint32_t>(d);
            any = true;
        }
        if (!any) return std::nullopt;
        return v;
    };
    tip.picture1 = hex(numbers).value_or(0);
    tip.picture2 = hex(numbers + 1).value_or(0);
    // Presence decides, not value: a script of 0 still makes the tip a popup.
    if (const auto script = hex(numbers + 2)) {
        tip.kind = TipKind::Popup;
        tip.popupScript = *script;
    }
    return tip;
}

// Places a box beside the point ax, ay. At the left or right edge it goes to the inner side, else
// the first side with room is taken in the order above, below, left, right, and above when none
// has. In bounds 16..784 by 16..584, point 100, 300 with a 200 by 50 box and gap 8 goes above:
// left 0 is pushed to 16, top is 242.
Box placeBox(int ax, int ay, int width, int height, Bounds b, int gap) {
    enum { Above, Below, Left, Right } side;
    // Sideways placement at an edge needs at least 7 pixels of height both above and below the
    // point.
    const bool roomDown = ay - b.top >= 7 && b.bottom - ay >= 7;
    if (ax <= b.left + 5 && roomDown) side = Right;
    else if (ax >= b.right - 5 && roomDown) side = Left;
    else if (height + gap < ay - b.top) side = Above;
    else if (height + gap < b.bottom - ay) side = Below;
    else if (width + gap < ax - b.left) side = Left;
    else if (width + gap < b.right - ax) side = Right;
    else side = Above;
    Box box;
    if (side == Above || side == Below) {
        box.width = std::max(width, 18);
        box.height = std::max(height, 9);
        box.left = ax - box.width / 2;
        if (box.left < b.left) box.left = b.left;
        else if (box.left > b.right - box.width) box.left = b.right - box.width;
        // Not clamped, so the gap to the point is kept even when the box then leaves the bounds.
        box.top = side == Above ? ay - box.height - gap : ay + gap;
    } else {
        box.width = width;
        box.height = std::max(height, 12);
        box.left = side == Right ? ax + gap : ax - width - gap;
        box.top = ay - box.height / 2;
        if (box.top < b.top) box.top = b.top;
        else if (box.top > b.bottom - box.height) box.top = b.bottom - box.height;
    }
    return box;
}

Box placeTip(int cx, int cy, int width, int height, int screenWidth, int screenHeight) {
    Bounds b{16, 16, screenWidth - 16, screenHeight - 16};
    // Without a screen size the bounds are made so wide that ordinary boxes aren't clamped, yet
    // small enough for the sums in placeBox to fit an int.
    if (screenWidth <= 0 || screenHeight <= 0) b = {-(1 << 29), -(1 << 29), (1 << 29) - 1, (1 << 29) - 1};
    return placeBox(cx, cy, width, height, b, 8);
}

} // namespace ts2::ui

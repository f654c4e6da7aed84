// The base game's user-interface package: one dialog script, the pictures it names (a
// TGA and a PNG) and the texts of its captions. Also the picture writers and the picture
// check that the rest of the maker uses.

#include "sample_install.hpp"

#include "formats/record_writer.hpp"
#include "formats/text_list.hpp"

// The image library's own code is not ours to keep warning-free.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <fmt/format.h>

#include <stdexcept>

namespace sample {

namespace {

// Pictures begin as RGBA pixels from panelPicture, become file bytes in tgaBytes or pngBytes, and
// are stored by writeUiPackage under the group and instance constants below. dialogScript prints
// the same constants into its text, which is how the dialog's references meet the stored pictures
// and captions. Writing either side with a literal number would let them drift apart.
// decodedPictureSize goes the other way, from file bytes to a size, and shares no state with the
// writers.
constexpr std::uint32_t kPicture = 0x856DDBAC;
// With type 0, the script's key rests on its group and instance.
constexpr std::uint32_t kUiScript = 0;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
constexpr std::uint32_t kPictureGroup = 0x499DB772;
constexpr std::uint32_t kTextGroup = 0x7FE59FD0;

constexpr std::uint32_t kDialogScript = 0x4E5A0001;
constexpr std::uint32_t kBackdropPicture = 0x4E5A0100; // the TGA
constexpr std::uint32_t kIconPicture = 0x4E5A0101;     // the PNG
// This must fit in 16 bits. dialogScript shifts it into the upper half of a caption reference and
// puts the text's number in the lower half: 0x4E5A and 1 give 0x4E5A0001. That equals
// kDialogScript, but the groups differ.
constexpr std::uint32_t kDialogTexts = 0x4E5A;

// The image library calls this with the pointer pngBytes handed it, so context must be a byte
// vector. The library keeps ownership of data, hence the copy.
void appendPngChunk(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::byte>*>(context);
    const auto* p = static_cast<const std::byte*>(data);
    out->insert(out->end(), p, p + size);
}

// A soft two-colour gradient with a darker frame, the look of the game's panels.
Picture panelPicture(int width, int height, std::array<std::uint8_t, 3> from, std::array<std::uint8_t, 3> to) {
    Picture picture{width, height, {}};
    // The cast comes first so that the product is worked out in size_t and not in int.
    picture.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The frame is two pixels wide on each side. In a 32 x 20 picture that is columns 0,
            // 1, 30 and 31 and rows 0, 1, 18 and 19; a picture four pixels wide or high is all
            // frame.
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            for (int c = 0; c < 3; ++c) {
                // Colour changes by row only. Multiplying before dividing keeps the integer steps:
                // from 214 to 120 over 20 rows, row 10 gives 214 - 940 / 19 = 165, and row 19
                // gives exactly 120. The max guards a one-row picture against division by zero.
                const int v = from[c] + (to[c] - from[c]) * y / std::max(1, height - 1);
                picture.rgba.push_back(static_cast<std::uint8_t>(frame ? v / 2 : v));
            }
            // The frame is opaque and the inside slightly see-through, so the pictures carry real
            // alpha values.
            picture.rgba.push_back(frame ? 255 : 224);
        }
    }
    return picture;
}

} // namespace

std::vector<std::byte> tgaBytes(const Picture& picture) {
    // TGA stores width and height in 16 bits, so 65536 would be written as 0. The exact pixel
    // count also keeps the i + 3 below inside the buffer.
    if (picture.width < 1 || picture.height < 1 || picture.width > 0xFFFF || picture.height > 0xFFFF ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        throw std::runtime_error("sample pictures: a picture the TGA form cannot hold");
    // An uncompressed true-colour TGA, 32 bits, first row at the top.
    std::vector<std::byte> out;
    ts2::appendU8(out, 0);                    // no image id
    ts2::appendU8(out, 0);                    // no colour map
    ts2::appendU8(out, 2);                    // uncompressed true colour
    out.resize(out.size() + 5, std::byte{0}); // colour map: first entry, length, entry size
    ts2::appendU16(out, 0);                   // x origin
    ts2::appendU16(out, 0);                   // y origin
    ts2::appendU16(out, static_cast<std::uint16_t>(picture.width));
    ts2::appendU16(out, static_cast<std::uint16_t>(picture.height));
    ts2::appendU8(out, 32);
    // The rows are copied top first, so the origin bit (0x20) has to be set or a reader would show
    // the picture upside down.
    ts2::appendU8(out, 0x28); // 8 alpha bits, top-left origin
    // TGA wants blue first, so R, G, B, A goes out as B, G, R, A. After the 18 header bytes, a 32
    // x 20 picture adds 2560 and comes to 2578.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        ts2::appendU8(out, picture.rgba[i + 2]);
        ts2::appendU8(out, picture.rgba[i + 1]);
        ts2::appendU8(out, picture.rgba[i]);
        ts2::appendU8(out, picture.rgba[i + 3]);
    }
    return out;
}

std::vector<std::byte> pngBytes(const Picture& picture) {
    // There is no 16-bit limit here, unlike in tgaBytes. The size test matters because the encoder
    // is given only a pointer and would read past a short buffer.
    if (picture.width < 1 || picture.height < 1 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        throw std::runtime_error("sample pictures: a picture the PNG form cannot hold");
    std::vector<std::byte> out;
    // The last argument is the length of a row in bytes, not pixels. A zero result means failure.
    if (!stbi_write_png_to_func(appendPngChunk, &out, picture.width, picture.height, 4, picture.rgba.data(),
                                picture.width * 4))
        throw std::runtime_error("sample pictures: the PNG could not be written");
    return out;
}

// The whole picture is decoded, not just its header, so a size comes back only for bytes that
// really decode. Only PNG and TGA are compiled in, and other formats give nullopt.
std::optional<PictureSize> decodedPictureSize(std::span<const std::byte> bytes) {
    // The library takes the length as an int, so anything longer than 0x7FFFFFFF is turned away
    // before the cast.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA output whatever the file holds; channels receives the file's own
    // count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) return std::nullopt;
    // Only the size is wanted, and the buffer belongs to the caller, so it is freed here.
    stbi_image_free(pixels);
    return PictureSize{width, height};
}

// Gives raw pixels, leaving the file form to the caller.
Picture neighborhoodPicture() { return panelPicture(64, 48, {92, 160, 84}, {40, 96, 150}); }

std::string dialogScript() {
    // In the format string a doubled brace prints one brace, so the first reference comes out as
    // {499db772,4e5a0100}. The arguments are group and instance pairs in the order of the text:
    // backdrop, caption 1, icon, caption 2, caption 3. Adding a control in the middle means adding
    // its pair at the same place.
    return fmt::format("# Sample dialog: a framed panel with a caption, an icon and two buttons.\n"
                       "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x00001000 area=(0,0,320,200) "
                       "fillcolor=(0,0,0) winflag_visible=yes winflag_enabled=yes winflag_ignoremouse=no "
                       "image={{{:08x},{:08x}}} caption=\"Sample &amp; Dialog\">\n"
                       "<CHILDREN>\n"
                       "  <LEGACY clsid=GZWinText iid=IGZWinText id=0x00001001 area=(16,12,288,24) "
                       "winflag_visible=yes captionres={{{:08x},{:08x}}} caption=\"Sample Dialog\">\n"
                       "  <LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x00001002 area=(16,48,32,32) "
                       "winflag_visible=yes winflag_ignoremouse=yes image={{{:08x},{:08x}}}>\n"
                       "  <LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x00001003 area=(160,160,64,24) "
                       "winflag_visible=yes captionres={{{:08x},{:08x}}} caption=\"OK\">\n"
                       "  <LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x00001004 area=(240,160,64,24) "
                       "winflag_visible=yes captionres={{{:08x},{:08x}}} caption=\"Cancel\">\n"
                       "</CHILDREN>\n",
                       kPictureGroup, kBackdropPicture, kTextGroup, (kDialogTexts << 16) | 1, kPictureGroup,
                       kIconPicture, kTextGroup, (kDialogTexts << 16) | 2, kTextGroup, (kDialogTexts << 16) | 3);
}

// Everything is gathered in one image and written once at the end, so an exception from a picture
// writer leaves no half-filled package.
void writeUiPackage(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    image.put({kUiScript, kScriptGroup, kDialogScript, 0}, bytesOf(dialogScript()));
    image.put({kPicture, kPictureGroup, kBackdropPicture, 0},
              tgaBytes(panelPicture(32, 20, {214, 226, 240}, {120, 150, 196})));
    // The icon is 32 x 32, the same as the area its control has in the script.
    image.put({kPicture, kPictureGroup, kIconPicture, 0},
              pngBytes(panelPicture(32, 32, {250, 210, 90}, {200, 120, 40})));

    ts2::str::TextList texts;
    texts.name = "Sample Dialog";
    texts.format = ts2::str::kFormatLanguages;
    // The first number is the language. Order within a language matters: the script's captions 1,
    // 2 and 3 are the title, OK and Cancel, so the entries of language 3 follow the same order.
    texts.entries = {{1, "Sample Dialog", "dialog caption"},
                     {1, "OK", ""},
                     {1, "Cancel", ""},
                     {3, "Beispieldialog", ""},
                     {3, "OK", ""},
                     {3, "Abbrechen", ""}};
    image.put({kTextList, kTextGroup, kDialogTexts, 0}, ts2::str::writeTextList(texts));

    writePackage(s.install / "TSData" / "Res" / "UI" / "ui.package", image);
}

} // namespace sample

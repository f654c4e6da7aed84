/*
 * Turns the text of a camera file into camera records. readCameraSettings cuts the text into
 * lines, drops what follows a '#' and has tokenizeCameraLine split the rest into words and tuples.
 * A "camera" line appends a record, and other lines go through applyLine to the record appended
 * last, so line order decides which camera a setting belongs to. Settings ahead of the first
 * camera are passed over, and a line whose keyword and token shapes fit no case changes nothing.
 */
#include "content/camera_settings.hpp"

#include "content/c_numbers.hpp"

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

namespace ts2::content {
namespace {

// std::isspace is defined only for unsigned char values and EOF, so a negative char has to be
// converted first.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The numbers of a tuple's content read as a stream reads floats, up to the first thing that
// isn't one.
std::vector<float> tupleNumbers(std::string_view content) {
    std::istringstream in{std::string(content)};
    // The classic locale keeps '.' as the decimal point whatever global locale the program has
    // set. Reading stops at the first failed extraction: "1 2 x 3" gives 1 and 2.
    in.imbue(std::locale::classic());
    std::vector<float> out;
    float value = 0;
    while (in >> value) out.push_back(value);
    return out;
}

// A word read like atoi, saturated at the int range.
std::int32_t atoiOf(const std::string& text) { return strtolOf(text, 10); }

// Sets column `column` of rows 0.. from the numbers, lengthening the table as needed.
void fillColumn(std::vector<ZoomRow>& table, int column, const std::vector<float>& numbers) {
    // The table grows but never shrinks here. A column shorter than the table leaves the cells of
    // the later rows as they were, so three numbers for a table of five rows touch rows 0 to 2
    // only.
    if (table.size() < numbers.size()) table.resize(numbers.size());
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        ZoomRow& r = table[j];
        // This order is the column numbering that applyLine relies on. The index isn't checked, so
        // a caller must stay within 0 to 5.
        float* cells[] = {&r.zoom, &r.fov, &r.nearClip, &r.farClip, &r.firstPitch, &r.secondPitch};
        *cells[column] = numbers[j];
    }
}

// tokens[0] is the keyword itself, so arguments start at tokens[1]. The branches test the token
// shapes along with the keyword, which lets one keyword have two forms.
void applyLine(CameraSettings& camera, const std::string& keyword, const std::vector<CameraToken>& tokens) {
    std::vector<const std::vector<float>*> tuples;
    for (const auto& t : tokens)
        if (t.isTuple) tuples.push_back(&t.numbers);
    const auto isWord = [&](std::size_t i) { return i < tokens.size() && !tokens[i].isTuple; };

    // "zoom 2 (1 2 3) (40 50 60)" sets the start row to 2, the zoom column to 1, 2, 3 and the fov
    // column to 40, 50, 60; the other four columns keep their values. Tuples past the sixth are
    // ignored.
    if (keyword == "zoom" && tokens.size() >= 2 && !tuples.empty()) {
        camera.startZoomRow = atoiOf(tokens[1].text);
        for (std::size_t c = 0; c < tuples.size() && c < 6; ++c)
            fillColumn(camera.zoomTable, static_cast<int>(c), *tuples[c]);
    } else if (keyword == "fov" && !tuples.empty()) {
        fillColumn(camera.zoomTable, 1, *tuples[0]);
    } else if (keyword == "clip" && tuples.size() >= 2) {
        // With two tuples, "clip" gives near and far distances row by row; with two plain words it
        // reaches the later branch and sets one fixed pair instead.
        fillColumn(camera.zoomTable, 2, *tuples[0]);
        fillColumn(camera.zoomTable, 3, *tuples[1]);
    } else if (keyword == "pitch" && tuples.size() >= 2) {
        fillColumn(camera.zoomTable, 4, *tuples[0]);
        fillColumn(camera.zoomTable, 5, *tuples[1]);
    } else if (keyword == "setparam" && tokens.size() >= 3 && isWord(1) && isWord(2)) {
        std::string name = tokens[1].text;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const float value = strtofOf(tokens[2].text);
        // NaN, infinities and magnitudes above a million are dropped before the map is touched, so
        // an earlier value of that name survives.
        if (!std::isfinite(value) || std::fabs(value) > 1000000.0f) return;
        // The cap stops new names only; a name already present can still be given a new value when
        // the map is full.
        if (camera.params.contains(name) || camera.params.size() < kMaxCameraParams) camera.params[name] = value;
    } else if (keyword == "clip" && tokens.size() >= 3 && isWord(1) && isWord(2)) {
        const float nearValue = strtofOf(tokens[1].text);
        const float farValue = strtofOf(tokens[2].text);
        if (!std::isfinite(nearValue) || !std::isfinite(farValue)) return;
        camera.fixedNear = nearValue;
        camera.fixedFar = farValue;
        camera.hasFixedClip = true;
    } else if (keyword == "constrain" && tokens.size() >= 5) {
        std::array<float, 4> margins{};
        for (std::size_t i = 0; i < 4; ++i) {
            const CameraToken& t = tokens[i + 1];
            margins[i] = t.isTuple ? -1.0f : strtofOf(t.text);
            // Written as a negation so that NaN, which fails both comparisons, is refused too. The
            // -1 given to a tuple falls out of range here. One bad margin drops the whole line,
            // and the camera keeps the margins it had.
            if (!(margins[i] >= 0.0f && margins[i] <= 0.5f)) return;
        }
        camera.constrainMargins = margins;
        camera.hasConstrain = true;
    } else if (keyword == "orientation" && tokens.size() >= 2 && !tuples.empty()) {
        camera.startOrientation = atoiOf(tokens[1].text);
        // Replaces the whole list, unlike the zoom columns, which are overwritten cell by cell.
        camera.orientationAngles = *tuples[0];
    }
}

} // namespace

// Each pass moves i forward by at least one character, which is what ends the loop. A parenthesis
// also ends a word, so "zoom 2(1 2)" gives the words "zoom" and "2" and a tuple of 1 and 2.
std::vector<CameraToken> tokenizeCameraLine(std::string_view line) {
    std::vector<CameraToken> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isSpace(line[i])) {
            ++i;
            continue;
        }
        CameraToken token;
        if (line[i] == '(') {
            const std::size_t close = line.find(')', i + 1);
            // A tuple without its closing parenthesis runs to the end of the line.
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            token.isTuple = true;
            token.numbers = tupleNumbers(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !isSpace(line[end]) && line[end] != '(') ++end;
            std::string_view word = line.substr(i, end - i);
            // The size test keeps a lone quote character from counting as both the opening and the
            // closing one.
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
            token.text = std::string(word);
            i = end;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::vector<CameraSettings> readCameraSettings(std::string_view text) {
    std::vector<CameraSettings> cameras;
    std::size_t start = 0;
    // The <= admits one last empty line when the text is empty or ends in a line feed; it yields
    // no tokens. Setting start to size + 1 after the final line ends the loop.
    while (start <= text.size()) {
        const std::size_t feed = text.find('\n', start);
        std::string_view line = text.substr(start, feed == std::string_view::npos ? text.size() - start : feed - start);
        start = feed == std::string_view::npos ? text.size() + 1 : feed + 1;
        // Cut before the line is split, so a '#' within quotes or parentheses starts a comment as
        // well. A carriage return before the line feed needs no care, as it counts as white space.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        const std::vector<CameraToken> tokens = tokenizeCameraLine(line);
        if (tokens.empty() || tokens[0].isTuple) continue;
        const std::string& keyword = tokens[0].text;
        if (keyword == "camera") {
            if (tokens.size() < 3) continue;
            CameraSettings camera;
            camera.name = tokens[1].text;
            camera.secondWord = tokens[2].text;
            cameras.push_back(std::move(camera));
            continue;
        }
        if (cameras.empty()) continue;
        applyLine(cameras.back(), keyword, tokens);
    }
    return cameras;
}

} // namespace ts2::content

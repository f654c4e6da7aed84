/*
 * Lays a greenhouse roof out as named glass models, one tile apart. The roof's rectangle is cut to
 * whole tiles and its longer side becomes the ridge direction; each row across the shorter side
 * then gets a slope or spine piece per tile and a stack of end pieces at both ends. The rows and
 * the distance along the ridge turn into x and y in one place, so the loops serve both directions.
 */
#include "scene/greenhouse_roofs.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

std::vector<GlassPiece> greenhousePieces(const lotrecords::Roof& roof, float base) {
    std::vector<GlassPiece> out;
    const auto whole = [](float v) -> long long {
        if (!std::isfinite(v)) return 0;
        // Clamping before the cast keeps huge values within long long; the fraction is dropped
        // towards zero.
        return static_cast<long long>(std::clamp(v, -1.0e6f, 1.0e6f));
    };
    const long long xmin = whole(std::min(roof.x1, roof.x2)), xmax = whole(std::max(roof.x1, roof.x2));
    const long long ymin = whole(std::min(roof.y1, roof.y2)), ymax = whole(std::max(roof.y1, roof.y2));
    const long long width = xmax - xmin, depth = ymax - ymin;
    const bool alongX = depth < width;
    const long long L = alongX ? width : depth, S = alongX ? depth : width;
    if (S <= 0 || L <= 0) return out;
    const float pieceTurn = alongX ? 0.0f : -1.5707964f;
    const float endTurn = alongX ? 0.0f : 1.5707964f;
    constexpr float kPi = 3.1415927f;
    const std::string colour = roof.style == 24 ? "Metal" : roof.style == 25 ? "White" : "Green";
    const auto nameOf = [&](const char* piece) { return "greenhouseRoof" + std::string(piece) + colour; };
    const std::string spineOdd = nameOf("SpineOdd"), spineEven = nameOf("SpineEven"), repeat = nameOf("Repeat");
    const std::string endRepeat = nameOf("EndRepeat"), oddCap = nameOf("OddCap"), evenCap = nameOf("SpineEvenCap"),
                      evenCapM = nameOf("SpineEvenCapM"), repeatCap = nameOf("RepeatCap"),
                      repeatCapM = nameOf("RepeatCapM");
    const auto place = [&](const std::string& name, long long a, float d, float z, float yaw) {
        GlassPiece p;
        p.name = name;
        if (alongX) {
            p.x = static_cast<float>(xmin) + d;
            p.y = static_cast<float>(ymin + a) + 0.5f;
        } else {
            p.x = static_cast<float>(xmin + a) + 0.5f;
            p.y = static_cast<float>(ymin) + d;
        }
        p.z = z;
        p.yaw = yaw;
        out.push_back(std::move(p));
    };
    for (long long i = 0; i < S; ++i) {
        const long long r = std::min(i, S - 1 - i), j = 2 * i;
        // With S = 5, row 2 (j = 4) is the single spine; with S = 4, rows 1 and 2 (j = 2 and 4)
        // share it, the second turned by half a turn.
        const std::string& piece = j == S - 1 ? spineOdd : (j == S - 2 || j == S) ? spineEven : repeat;
        const float turn = j < S ? pieceTurn : pieceTurn + kPi;
        for (long long k = 0; k < L; ++k)
            place(piece, i, static_cast<float>(k) + 0.5f, base + static_cast<float>(r), turn);
        const long long c = alongX ? j : 2 * (S - 1 - i);
        for (long long h = 0; h <= r; ++h) {
            const std::string* end = &endRepeat;
            // Only the top of the stack is a cap: for S = 4 along x, rows 0 to 3 have c = 0, 2, 4,
            // 6 and get repeatCap, evenCap, evenCapM, repeatCapM.
            if (h == r)
                end = S == c + 1   ? &oddCap
                      : S == c + 2 ? &evenCap
                      : S == c     ? &evenCapM
                      : S < c      ? &repeatCapM
                                   : &repeatCap;
            const float z = base + static_cast<float>(h);
            place(*end, i, -0.5f, z, endTurn);
            // Turned by half a turn, the far end has its rows in reverse; row S - 1 - i has the
            // same rise r.
            place(*end, S - 1 - i, static_cast<float>(L) + 0.5f, z, endTurn + kPi);
        }
    }
    return out;
}

} // namespace ts2::scene

// The atlas cell of a roof's top triangle: plain slopes, ridges, hips, valleys and the places
// where one roof meets another each take their own cell of the 5 x 5 roof texture.

#include "scene/lot_scene_roofs.hpp"

#include <algorithm>
#include <cassert>

namespace ts2::scene {

namespace {

// Downhill components within 0.1 of zero count as level.
constexpr float kT = 0.1f;

// Works out one triangle's cell. The P and K counts must be filled in first; then at most one of
// the three rules runs and leaves its answer in code and mirrored. Where no case of a rule
// matches, the code it started from stands. A code has two digits, v then u, as roofAtlasUv reads
// them.
struct Choice {
    const AtlasInput& in;
    int code = 0;
    bool mirrored = false;
    int P = 0, K = 0;

    bool shared(int i) const { return (in.flags[static_cast<std::size_t>(i)] & kSharedCorner) != 0; }
    bool hip(int i) const { return (in.flags[static_cast<std::size_t>(i)] & kHipCorner) != 0; }
    // H is this triangle's number of shared corners and O that of the other triangle in the cell;
    // S tells whether both ends of the cell's diagonal are shared.
    int H() const { return in.shared; }
    int O() const { return in.otherShared; }
    bool S() const { return in.edge; }

    // Two-hip cells facing up the slope: the corner cell 8 (mirrored) or the valley cell 44.
    void up(int k, int i, int j) {
        if (H() == 1 && shared(k)) code = 8, mirrored = true;
        else if (H() == 2 && shared(i) && shared(j)) code = 44;
    }
    // Two-hip cells facing down the slope: 8 or 82 with one shared corner, 44 (mirrored) with two.
    void down(int first, int second) {
        if (H() == 1) code = shared(second) ? 8 : 82;
        else if (H() == 2 && shared(first) && shared(second)) code = 44, mirrored = true;
        else code = 82;
    }

    // Starts from 0, which stays for a level triangle, then picks a helper by the way the slope
    // falls. The corner numbers passed differ because each type lists its corners in its own
    // order. Type 0 with dx -1 and no shared corner goes to down and gets 82.
    void twoHip() {
        const float dx = in.dx, dy = in.dy;
        code = 0;
        switch (in.type) {
        case 0:
            if (dx < -kT) return down(2, 0);
            if (dy > kT) up(1, 1, 2);
            return;
        case 1:
            if (dy < -kT) return up(0, 0, 1);
            if (dx > kT) down(1, 2);
            return;
        case 2:
            if (dy < -kT) return down(0, 1);
            if (dx < -kT) up(2, 0, 2);
            return;
        default:
            if (dx > kT) return up(0, 0, 1);
            if (dy > kT) down(1, 2);
            return;
        }
    }

    // The one-hip rule's four codes.
    int E = 0, F = 0, A = 0;

    // The edge code when both edge corners are shared, else E or A by the other triangle's count.
    void sharedEnd(int k) {
        if (S()) code = F;
        else if (H() == 1 && shared(k)) {
            if (O() == 2) code = E;
            else if (O() == 1) code = A;
        }
    }
    // E when two named corners are shared, A when one is shared on both triangles.
    void twoOrOne(int i, int j, int k) {
        if (H() == 2) {
            if (shared(i) && shared(j)) code = E;
        } else if (H() == 1 && O() == 1 && shared(k)) {
            code = A;
        }
    }
    void blockX(int p, int q) {
        // Without a hip at corner q the base cell is just mirrored, and shared corners play no
        // part.
        if (!hip(q)) {
            mirrored = true;
            return;
        }
        sharedEnd(p);
    }
    void blockY() {
        if (!hip(0)) return;
        sharedEnd(2);
        mirrored = true;
    }
    void pairZ(int i, int j) {
        if (H() == 1 && O() == 1 && shared(i)) code = A;
        else if (H() == 2 && shared(i) && shared(j)) code = E;
    }

    // E, F and A must be set before the helpers run, as these read them. With no peak corner the
    // base is 2 and they are 24, 40 and 62; with one or more the base is 66 and they are 86, 42
    // and 64.
    void oneHip() {
        code = P > 0 ? 66 : 2;
        E = P > 0 ? 86 : 24;
        F = P > 0 ? 42 : 40;
        A = P > 0 ? 64 : 62;
        const float dx = in.dx, dy = in.dy;
        const bool level = dx >= -kT && dx <= kT;
        switch (in.type) {
        case 0:
            if (dy >= -kT) {
                if (dx < -kT) return twoOrOne(0, 2, 0);
                if (dx > kT) return blockX(1, 0);
                if (dy <= kT) return;
                pairZ(1, 2);
                mirrored = true;
                return;
            }
            if (!hip(1)) return;
            sharedEnd(0);
            mirrored = true;
            return;
        case 1:
            if (dy >= -kT) {
                if (level) {
                    if (dy <= kT) return;
                    return blockY();
                }
                if (dx > kT) return twoOrOne(1, 2, 2);
                return sharedEnd(0);
            }
            pairZ(0, 1);
            mirrored = true;
            return;
        case 2:
            if (dy < -kT) return pairZ(1, 0);
            if (level) {
                if (dy <= kT) return;
                return blockX(2, 1);
            }
            if (dx > kT) {
                if (hip(2)) {
                    sharedEnd(1);
                    mirrored = true;
                } else if (H() == 1 && O() == 1 && (shared(1) || shared(2))) {
                    code = A;
                }
                return;
            }
            pairZ(2, 0);
            mirrored = true;
            return;
        default:
            if (dy < -kT) return sharedEnd(0);
            if (level) {
                if (dy <= kT) return;
                return pairZ(2, 1);
            }
            if (dx > kT) {
                pairZ(0, 1);
                mirrored = true;
                return;
            }
            return blockY();
        }
    }

    void noHip() {
        // Indexed by type, then direction. The first number picks the branch. After a 0 come the
        // corner that must be shared, the mirror for that case and the mirror for a shared edge.
        // After a 1 come the lone shared corner, the pair tested when two are shared, and the
        // mirror for the lone corner.
        static constexpr int w[4][4][5] = {
            {{1, 0, 0, 2, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 2, 0}},
            {{0, 0, 1, 0, 0}, {1, 2, 1, 2, 1}, {1, 0, 0, 1, 0}, {0, 2, 0, 1, 0}},
            {{1, 2, 0, 2, 0}, {0, 1, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 2, 1, 0, 0}},
            {{0, 2, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 0}, {1, 2, 1, 2, 1}},
        };
        const int* v = w[in.type][in.direction];
        if (v[0] == 0) {
            if (S()) {
                code = P == 2 ? 42 : 22;
                mirrored = v[3] != 0;
                return;
            }
            if (H() == 2 || !shared(v[1])) return;
            if (O() == 2) code = P == 2 ? 6 : 46;
            else {
                // Type 0 with direction 1 has the row 0, 1, 1, 0, 0: when corner 1 alone is
                // shared, no corner is a peak and the other triangle has one shared corner, the
                // result is 20, mirrored.
                code = P == 2 ? 26 : 20;
                mirrored = v[2] != 0;
            }
            return;
        }
        if (H() == 1) {
            if (O() == 1 && shared(v[1])) {
                code = P == 1 ? 26 : 20;
                mirrored = v[4] != 0;
            }
        } else if (H() == 2) {
            if (shared(v[2]) && shared(v[3])) code = P == 1 ? 6 : 46;
        }
    }
};

} // namespace

AtlasCell roofAtlasCell(const AtlasInput& in) {
    assert(in.type >= 0 && in.type <= 3);
    Choice c{in};
    for (const int f : in.flags) {
        if (f & kPeakCorner) ++c.P;
        if (f & kHipCorner) ++c.K;
    }
    if (c.K == 2) c.twoHip();
    else if (c.K == 1) c.oneHip();
    else {
        c.code = c.P > 0 ? 4 : 60;
        // The direction is -1 on a level slope and would index outside noHip's table, so it is
        // kept out here. With no shared corner, or with three, the plain cell stands.
        if ((in.shared == 1 || in.shared == 2) && in.direction >= 0 && in.direction <= 3) c.noHip();
    }
    return {c.code, c.mirrored};
}

// The tens digit picks v and the ones digit u. Digits go in pairs, one pair for each of the five
// cells along a side: 44 is a cell's low corner at 0.3984375 in both, 55 its opposite corner at
// 0.59765625. Neighbouring cells meet at one value, as digits 1 and 2 do.
std::array<float, 2> roofAtlasUv(int code) {
    static constexpr float A[10] = {0.0f,        0.19921875f, 0.19921875f, 0.3984375f, 0.3984375f,
                                    0.59765625f, 0.59765625f, 0.796875f,   0.796875f,  0.99609375f};
    assert(code >= 0 && code <= 99);
    // The wrap and the clamp keep both indexes inside the table where assertions are compiled out.
    const int u = ((code % 10) + 10) % 10, v = std::clamp(code / 10, 0, 9);
    return {A[u], A[v]};
}

} // namespace ts2::scene

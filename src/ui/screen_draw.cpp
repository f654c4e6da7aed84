// The screen turned into its sprite list: pictures by window kind and button state, nine-piece
// frames, tiles, text with selection and caret, clipping and cut-outs, and the tip boxes.

#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::ui {

namespace {

// Components are red, green, blue and alpha scaled from bytes to 0..1, so the alpha of 212 gives a
// fill of about 0.83 that lets the screen show through, while the border is opaque.
constexpr Color kTipFill{236 / 255.0f, 210 / 255.0f, 140 / 255.0f, 212 / 255.0f};
constexpr Color kTipBorder{29 / 255.0f, 39 / 255.0f, 126 / 255.0f, 1.0f};

// A plain coloured box is still a sprite: it names picture 0 and leaves the texture coordinates at
// the defaults of Sprite.
Sprite solid(float x0, float y0, float x1, float y1, Color c) {
    Sprite s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    s.picture = 0;
    s.r = c[0];
    s.g = c[1];
    s.b = c[2];
    s.a = c[3];
    return s;
}

// Leaves the colour at the defaults of Sprite, so a caller that wants another one calls tint
// afterwards.
Sprite textured(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, int picture) {
    Sprite s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    s.tx0 = u0;
    s.ty0 = v0;
    s.tx1 = u1;
    s.ty1 = v1;
    s.picture = picture;
    return s;
}

void tint(Sprite& s, const Color& c) {
    s.r = c[0];
    s.g = c[1];
    s.b = c[2];
    s.a = c[3];
}

// The part of the sprite inside the rectangle, texture coordinates in proportion; false when
// nothing is left.
bool clipSprite(Sprite& s, float cx0, float cy0, float cx1, float cy1) {
    // A sprite with no area is refused here, which also keeps the divisions by w and h below from
    // dividing by zero.
    const float w = s.x1 - s.x0, h = s.y1 - s.y0;
    if (w <= 0 || h <= 0) return false;
    const float nx0 = std::max(s.x0, cx0), ny0 = std::max(s.y0, cy0);
    const float nx1 = std::min(s.x1, cx1), ny1 = std::min(s.y1, cy1);
    if (nx0 >= nx1 || ny0 >= ny1) return false;
    const float du = s.tx1 - s.tx0, dv = s.ty1 - s.ty0;
    // The results go into a copy because each formula needs the old corners. Example: a sprite
    // from x 0 to 100 with tx 0 to 1, cut to 25..75, ends with tx 0.25 to 0.75. When the function
    // returns false the caller's sprite is untouched.
    Sprite c = s;
    c.tx0 = s.tx0 + (nx0 - s.x0) / w * du;
    c.tx1 = s.tx0 + (nx1 - s.x0) / w * du;
    c.ty0 = s.ty0 + (ny0 - s.y0) / h * dv;
    c.ty1 = s.ty0 + (ny1 - s.y0) / h * dv;
    c.x0 = nx0;
    c.y0 = ny0;
    c.x1 = nx1;
    c.y1 = ny1;
    s = c;
    return true;
}

// Draws a window as up to nine pieces: corners keep their picture size, edges stretch along one
// axis and the centre along both. u0..u1 picks the part of the picture to use, so one column of a
// button strip can serve as a frame. The vertical range is the full picture height.
void frame(std::vector<Sprite>& out, float x0, float y0, float x1, float y1, float u0, float u1, int pw, int ph, int e,
           bool pbuffTree, int picture) {
    const float cw0 = (u1 - u0) * static_cast<float>(pw);
    float cornerW, cornerH;
    // An edge size below 1 means corners of a third of the source. With pw 120 and u0..u1 of
    // 0.25..0.5 the source is 30 wide and a corner 10. A given size is capped at half the source,
    // so that the two corners never sample past each other.
    if (e < 1) {
        cornerW = std::floor(cw0 / 3.0f);
        cornerH = std::floor(static_cast<float>(ph) / 3.0f);
    } else {
        cornerW = std::min(cw0 / 2.0f, static_cast<float>(e));
        cornerH = std::min(static_cast<float>(ph) / 2.0f, static_cast<float>(e));
    }
    float xs[4] = {x0, x0 + cornerW, x1 - cornerW, x1};
    float us[4] = {u0, u0 + cornerW / pw, u1 - cornerW / pw, u1};
    float ys[4] = {y0, y0 + cornerH, y1 - cornerH, y1};
    float vs[4] = {0, cornerH / ph, 1 - cornerH / ph, 1};
    // Columns and rows as (start, end) pairs so that corners may overlap in a small window.
    float colX[3][2] = {{xs[0], xs[1]}, {xs[1], xs[2]}, {xs[2], xs[3]}};
    float colU[3][2] = {{us[0], us[1]}, {us[1], us[2]}, {us[2], us[3]}};
    float rowY[3][2] = {{ys[0], ys[1]}, {ys[1], ys[2]}, {ys[2], ys[3]}};
    float rowV[3][2] = {{vs[0], vs[1]}, {vs[1], vs[2]}, {vs[2], vs[3]}};
    // In a window narrower than two corners the right column overlaps the left one and is drawn
    // over it. Here the left column is cut where the right one begins, so no pixel is covered
    // twice. Example: width 30 and corners of 20 give 0..20 and 10..30; the left becomes 0..10 and
    // its texture range is halved to match.
    if (pbuffTree) {
        if (colX[0][1] > colX[2][0]) {
            // If the window is narrower than a single corner, the right column starts before x0.
            // The max then leaves the left column with zero width, and the loop below skips it.
            const float end = std::max(colX[2][0], x0);
            const float full = colX[0][1] - colX[0][0];
            if (full > 0) colU[0][1] = colU[0][0] + (colU[0][1] - colU[0][0]) * (end - colX[0][0]) / full;
            colX[0][1] = end;
        }
        // The same cut for the top row against the bottom row, with the v range shortened in
        // proportion.
        if (rowY[0][1] > rowY[2][0]) {
            const float end = std::max(rowY[2][0], y0);
            const float full = rowY[0][1] - rowY[0][0];
            if (full > 0) rowV[0][1] = rowV[0][0] + (rowV[0][1] - rowV[0][0]) * (end - rowY[0][0]) / full;
            rowY[0][1] = end;
        }
    }
    // One bit for each side that touches a neighbouring piece: 1 left, 2 top, 4 right, 8 bottom.
    // The top left corner has neighbours on its right and below, hence 4 + 8 = 12; the centre has
    // all four, hence 15. The tiles function sets the same bits.
    static constexpr std::uint8_t seams[3][3] = {{12, 13, 9}, {14, 15, 11}, {6, 7, 3}};
    for (int r = 0; r < 3; ++r) {
        if (r == 1 && rowY[0][1] >= rowY[2][0]) continue;
        for (int c = 0; c < 3; ++c) {
            // Middle pieces have zero or negative size when the corners meet or overlap, and they
            // are left out here.
            if (colX[c][1] - colX[c][0] <= 0 || rowY[r][1] - rowY[r][0] <= 0) continue;
            Sprite s = textured(colX[c][0], rowY[r][0], colX[c][1], rowY[r][1], colU[c][0], rowV[r][0], colU[c][1],
                                rowV[r][1], picture);
            s.seams = seams[r][c];
            out.push_back(s);
        }
    }
}

// Repeats the picture at its own size from the top left corner and cuts the last column and row to
// fit. pw and ph must be above zero, since both are divisors and loop steps; the caller checks
// this.
void tiles(std::vector<Sprite>& out, int x0, int y0, int x1, int y1, int pw, int ph, int picture) {
    // Rounds up: a width of 100 with a 32 wide picture gives (100 + 31) / 32 = 4 columns. The
    // 64-bit type keeps the sum and the product below from overflowing an int.
    const long long across = (static_cast<long long>(x1 - x0) + pw - 1) / pw;
    const long long down = (static_cast<long long>(y1 - y0) + ph - 1) / ph;
    // Above 4096 tiles a single stretched sprite stands in, which bounds the length of the list
    // when a tiny picture fills a large area.
    if (across * down > 4096) {
        out.push_back(textured(x0, y0, x1, y1, 0, 0, 1, 1, picture));
        return;
    }
    for (int y = y0; y < y1; y += ph) {
        const int ty1 = std::min(y1, y + ph);
        for (int x = x0; x < x1; x += pw) {
            const int tx1 = std::min(x1, x + pw);
            // A cut tile shows only the matching part of the picture. In the example of width 100,
            // the last tile runs from 96 to 100 and its u range ends at 4 / 32 = 0.125.
            Sprite s = textured(x, y, tx1, ty1, 0, 0, static_cast<float>(tx1 - x) / pw,
                                static_cast<float>(ty1 - y) / ph, picture);
            // A bit is set only for sides shared with another tile, so the outer border of the
            // tiled area carries none.
            s.seams = static_cast<std::uint8_t>((x != x0 ? 1 : 0) | (y != y0 ? 2 : 0) | (tx1 < x1 ? 4 : 0) |
                                                (ty1 < y1 ? 8 : 0));
            out.push_back(s);
        }
    }
}

// Removes a rectangle from the sprites at index from and later; earlier ones stay as they are. The
// order of the list is kept, because later sprites are drawn over earlier ones.
void cutOut(std::vector<Sprite>& out, std::size_t from, float X0, float Y0, float X1, float Y1) {
    std::vector<Sprite> kept;
    kept.reserve(out.size() - from);
    for (std::size_t i = from; i < out.size(); ++i) {
        const Sprite s = out[i];
        const bool overlaps = s.x0 < X1 && s.x1 > X0 && s.y0 < Y1 && s.y1 > Y0;
        // Sprites without area are kept as they are, since clipSprite would refuse them and they
        // would vanish from the list.
        if (!overlaps || s.x1 <= s.x0 || s.y1 <= s.y0) {
            kept.push_back(s);
            continue;
        }
        const float my0 = std::max(s.y0, Y0), my1 = std::min(s.y1, Y1);
        // Above, below, left and right of the hole. The side pieces are limited to my0..my1 so
        // that they don't overlap the full-width ones. A hole of 40..60 both ways in a 100 by 100
        // sprite leaves two strips of 100 by 40 and two pieces of 40 by 20. Empty pieces are
        // dropped by clipSprite.
        const float pieces[4][4] = {
            {s.x0, s.y0, s.x1, Y0}, {s.x0, Y1, s.x1, s.y1}, {s.x0, my0, X0, my1}, {X1, my0, s.x1, my1}};
        for (const auto& p : pieces) {
            Sprite c = s;
            if (clipSprite(c, p[0], p[1], p[2], p[3])) kept.push_back(c);
        }
    }
    out.resize(from);
    out.insert(out.end(), kept.begin(), kept.end());
}

} // namespace

// Draws the tip background and, over it, the text picture. originRow is the row of the picture
// that has to land on the screen row textOriginY, so pictures with different space above their
// text still line up.
void Screen::tipBox(std::vector<Sprite>& out, Box box, int picture, int originRow, int textOriginY) const {
    // The box size includes the shadow: 2 columns on the right and 3 rows at the bottom. For a
    // height of 30 the frame ends at y + 27 and the shadow rows are 27, 28 and 29, each fainter
    // than the one before.
    const float x = static_cast<float>(box.left), y = static_cast<float>(box.top);
    const float right = x + static_cast<float>(box.width) - 2, bottom = y + static_cast<float>(box.height) - 3;
    static constexpr float below[3] = {0.4f, 0.2f, 0.07f};
    for (int i = 0; i < 3; ++i) out.push_back(solid(x + 2, bottom + i, right + 2, bottom + i + 1, {0, 0, 0, below[i]}));
    static constexpr float side[2] = {0.2f, 0.07f};
    for (int i = 0; i < 2; ++i) out.push_back(solid(right + i, y + 2, right + i + 1, bottom, {0, 0, 0, side[i]}));
    // The fill stays one pixel inside the frame, so the translucent colour isn't laid under the
    // border lines. The side lines skip the corner pixels that the top and bottom lines already
    // cover.
    out.push_back(solid(x + 1, y + 1, right - 1, bottom - 1, kTipFill));
    out.push_back(solid(x, y, right, y + 1, kTipBorder));
    out.push_back(solid(x, bottom - 1, right, bottom, kTipBorder));
    out.push_back(solid(x, y + 1, x + 1, bottom - 1, kTipBorder));
    out.push_back(solid(right - 1, y + 1, right, bottom - 1, kTipBorder));
    if (picture >= 0 && static_cast<std::size_t>(picture) < pictures_.size()) {
        const tga::Pixels& p = pictures_[static_cast<std::size_t>(picture)];
        const float tx = x + 12, ty = static_cast<float>(textOriginY - originRow);
        Sprite s = textured(tx, ty, tx + p.width, ty + p.height, 0, 0, 1, 1, picture);
        tint(s, {0, 0, 0, 1});
        out.push_back(s);
    }
}

// Rebuilds the whole list on each call. Windows come first in topLevel_ order, then the label, the
// balloon and the hover tip, so these three lie over the windows. time must come from the same
// clock as the value given to handleMouse, because hoverStart was taken from it.
void Screen::draw(double time, std::vector<Sprite>& out) {
    out.clear();
    const bool tipDue = hoveredTip >= 0 && time - hoverStart >= 0.4;
    for (const int t : topLevel_) {
        // The pop-up window is created as soon as the pointer enters, but it is held back until
        // the tip delay of 0.4 has passed.
        if (t == tipPopup && !tipDue) continue;
        appendWindowSprites(t, out, kNoClip);
    }
    if (labelPicture >= 0 && screenWidth > 0 && screenHeight > 0) {
        const FontStyle& style = fonts.style("Default");
        // The extra 20 and 12 are margins around the text: tipBox starts the picture 12 from the
        // left, and the line starts 6 below the top.
        const Box box = placeBox(labelX, labelY, labelWidth + 20, fonts.lineHeight(style) + 12,
                                 {8, 8, screenWidth - 16, screenHeight - 16}, 28);
        const auto t1 = fonts.typeOneAscent(style);
        tipBox(out, box, labelPicture, labelBaseline, box.top + 6 + (t1 ? t1->first : fonts.ascent(style)));
    }
    if (balloonFramePicture >= 0 && balloonTextPicture >= 0 &&
        static_cast<std::size_t>(balloonFramePicture) < pictures_.size() &&
        static_cast<std::size_t>(balloonTextPicture) < pictures_.size()) {
        const Rect& o = balloonLayout.outer;
        // The frame image may be missing or empty; the balloon text is then still drawn without
        // it.
        if (pictures_[static_cast<std::size_t>(balloonFramePicture)].width > 0)
            out.push_back(textured(o[0], o[1], o[2], o[3], 0, 0, 1, 1, balloonFramePicture));
        const tga::Pixels& p = pictures_[static_cast<std::size_t>(balloonTextPicture)];
        const float tx = static_cast<float>(o[0] + balloonLayout.textOffsetX);
        // The merged text picture may have rows above the origin of its first line. Subtracting
        // balloonTextOrigin puts that origin, rather than the top row of the picture, at the text
        // offset.
        const float ty = static_cast<float>(o[1] + balloonLayout.textOffsetY - balloonTextOrigin);
        Sprite s = textured(tx, ty, tx + p.width, ty + p.height, 0, 0, 1, 1, balloonTextPicture);
        tint(s, {0, 0, 0, 1});
        out.push_back(s);
    }
    // The picture tip gives way to a held button and to an open pop-up tip. With tipsTimeout set
    // it shows only while the hover time is between 0.4 and 3.0.
    if (const Window* w = win(hoveredTip); w && pressed < 0 && tipDue && tipPopup < 0 && !w->tipText.empty() &&
                                           w->tipPicture >= 0 && (!w->tipsTimeout || time - hoverStart < 3.0)) {
        const auto [sx, sy] = screenPosition(hoveredTip);
        const Box box = placeTip(sx + w->width / 2, sy + w->height / 2, w->tipWidth + 20, w->tipHeight + 12,
                                 screenWidth, screenHeight);
        tipBox(out, box, w->tipPicture, w->tipOrigin, box.top + 6);
    }
}

// An invisible window returns before its children are reached, so hiding a window hides its whole
// subtree.
void Screen::appendWindowSprites(int h, std::vector<Sprite>& out, std::size_t clipStart) const {
    const Window* w = win(h);
    if (!w || !w->visible) return;
    fillWindowSprites(h, out, clipStart);
}

// Emits the sprites of one window and then its children. clipStart is the index in out where the
// sprites of the nearest pbuff window begin, or kNoClip without one. h must be a valid index,
// which appendWindowSprites has checked.
void Screen::fillWindowSprites(int h, std::vector<Sprite>& out, std::size_t clipStart) const {
    const Window& W = windows_[static_cast<std::size_t>(h)];
    const std::size_t start = out.size();
    // A pbuff window opens its own range, so cut-outs further down can't reach sprites emitted
    // before it.
    if (W.pbuff) clipStart = start;
    const auto [sx, sy] = screenPosition(h);
    const int x1 = sx + W.width, y1 = sy + W.height;
    // Punches this window's rectangle out of what its pbuff ancestor has emitted so far. It has to
    // run before the window adds its own sprites, or they would be cut too. It can change the size
    // of out, but start stays correct: it is used only when this window is the pbuff, and then the
    // range to cut is still empty.
    if (W.cutOut && clipStart != kNoClip && clipStart <= out.size())
        cutOut(out, clipStart, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(x1),
               static_cast<float>(y1));

    const bool havePicture = W.picture >= 0 && static_cast<std::size_t>(W.picture) < pictures_.size() &&
                             pictures_[static_cast<std::size_t>(W.picture)].width > 0;
    if (havePicture && W.drawPicture) {
        const std::size_t first = out.size();
        const tga::Pixels& p = pictures_[static_cast<std::size_t>(W.picture)];
        const int pw = p.width, ph = p.height;
        if (W.kind == Btn) {
            if (W.radioCheck) {
                // The strip has eight columns, two for each button state, with the checked one
                // first. State 1 unchecked gives column 2 + 1 = 3, which is u 0.375 to 0.5.
                const int column = 2 * W.buttonState + (W.checked ? 0 : 1);
                out.push_back(
                    textured(sx, sy, sx + pw / 8.0f, sy + ph, column / 8.0f, 0, (column + 1) / 8.0f, 1, W.picture));
            } else {
                // The drawn state can differ from the stored one. A pressed toggle outside a group
                // looks hovered, and the next line then lets a checked button look pressed unless
                // it is disabled. The order matters, since checked has to win.
                int state = W.buttonState;
                if (W.toggle && W.buttonGroup < 0 && state == Down) state = Hover;
                if (W.checked && W.buttonState != Disabled) state = Down;
                // The strip isn't in the order of the state values: state 0 is found in column 1,
                // state 1 in column 3, state 2 in column 2 and state 3 in column 0.
                static constexpr int columnOf[4] = {1, 3, 2, 0};
                const int column = columnOf[std::clamp(state, 0, 3)];
                const bool stretched = !W.autosize || W.showCaption;
                // Nine pieces are used only when the width differs from one column of the strip.
                // With equal width the column is drawn as it is, even if the height differs.
                if (stretched && !W.checkStyle && W.width != pw / 4) {
                    frame(out, sx, sy, x1, y1, column / 4.0f, (column + 1) / 4.0f, pw, ph, 0, W.pbuffTree, W.picture);
                } else {
                    // Drawn at picture size and cropped to the window, not scaled. For a 256 wide
                    // strip and a 50 wide window the u range covers 50 / 256 from the start of the
                    // column.
                    const int cw = std::min(pw / 4, W.width), ch = std::min(ph, W.height);
                    out.push_back(textured(sx, sy, sx + cw, sy + ch, column / 4.0f, 0,
                                           column / 4.0f + static_cast<float>(cw) / pw, static_cast<float>(ch) / ph,
                                           W.picture));
                }
            }
        } else if (W.tiled && pw > 0 && ph > 0) {
            tiles(out, sx, sy, x1, y1, pw, ph, W.picture);
        } else if (W.edge) {
            frame(out, sx, sy, x1, y1, 0, 1, pw, ph, W.edgeSize, W.pbuffTree, W.picture);
        } else if (W.sourceRect[0] < W.sourceRect[2] && W.sourceRect[1] < W.sourceRect[3]) {
            // sourceRect is scaled to fill the window, while imageRect in the next branch gives
            // only a starting point and is drawn one to one at window size. With imageRect
            // starting at 16, a window 32 wide and a picture 64 wide, u runs from 0.25 to 0.75.
            const Rect& r = W.sourceRect;
            out.push_back(textured(sx, sy, x1, y1, static_cast<float>(r[0]) / pw, static_cast<float>(r[1]) / ph,
                                   static_cast<float>(r[2]) / pw, static_cast<float>(r[3]) / ph, W.picture));
        } else if (W.imageRect[0] < W.imageRect[2]) {
            const Rect& r = W.imageRect;
            out.push_back(textured(sx, sy, x1, y1, static_cast<float>(r[0]) / pw, static_cast<float>(r[1]) / ph,
                                   static_cast<float>(r[0] + W.width) / pw, static_cast<float>(r[1] + W.height) / ph,
                                   W.picture));
        } else if (W.kind == Bmp && !W.ownsPicture) {
            out.push_back(textured(sx, sy, sx + pw, sy + ph, 0, 0, 1, 1, W.picture));
        } else {
            out.push_back(textured(sx, sy, x1, y1, 0, 0, 1, 1, W.picture));
        }
        // Colours every piece added since first, whichever branch above produced them.
        for (std::size_t i = first; i < out.size(); ++i) tint(out[i], W.color);
    }

    const bool haveText =
        W.textPicture >= 0 && static_cast<std::size_t>(W.textPicture) < pictures_.size() && !W.caption.empty();
    if (haveText) {
        const tga::Pixels& tp = pictures_[static_cast<std::size_t>(W.textPicture)];
        const int tw = tp.width, th = tp.height;
        const int gl = W.gutters[0], gt = W.gutters[1], gr = W.gutters[2], gb = W.gutters[3];
        // Line widths mean that the text picture is a stack of slots, one for each line and each
        // linePictureHeight tall. Every line becomes its own sprite, so it can be aligned by its
        // own width.
        if (!W.lineWidths.empty() && tw > 0 && th > 0) {
            const int k = static_cast<int>(W.lineWidths.size());
            int top = gt, bottom = W.height - gb;
            const int block = W.lineHeight * k;
            // Centring and bottom alignment move the block of lines as a whole. A height of 100
            // with three lines of 20 gives a block of 60, so top is 20 and bottom 80.
            if (W.vAlign == 1) {
                top = (W.height - block) / 2;
                bottom = top + block;
            } else if (W.vAlign == 2) {
                top = W.height - gb - block;
                bottom = top + block;
            }
            // A line is drawn as long as its top lies above bottom, so the last one may stick out;
            // clipSprite then cuts it at the window border.
            for (int j = 0; j < k && j * W.lineHeight + top < bottom; ++j) {
                const int lw = W.lineWidths[static_cast<std::size_t>(j)];
                // Centres the line between the gutters. For a width of 200, gutters of 10 and a
                // line of 80 this is 90 + 10 - 40 = 60.
                int lx = W.hAlign == 1 ? (W.width - gr - gl) / 2 + gl - lw / 2 : W.hAlign == 2 ? W.width - gr - lw : gl;
                lx += sx;
                const int ly = sy + W.lineAscent + j * W.lineHeight + top - W.textTop;
                const float slot = static_cast<float>(j * W.linePictureHeight);
                Sprite s = textured(lx, ly, lx + tw, ly + W.linePictureHeight, 0, slot / th, 1,
                                    (slot + W.linePictureHeight) / th, W.textPicture);
                tint(s, W.textColor);
                if (clipSprite(s, sx, sy, x1, y1)) out.push_back(s);
            }
        } else if (tw > 0 && th > 0) {
            int tx;
            // The caption of a radio or check button starts after one column of its eight-column
            // strip.
            if (W.kind == Btn && W.radioCheck) tx = sx + gl + pictureSize(h).first / 8;
            else if (W.hAlign == 1) tx = static_cast<int>(std::floor((x1 + sx - tw) / 2.0));
            else if (W.hAlign == 2) tx = x1 - gl - tw;
            else tx = sx + gl;
            int ty = W.vAlign == 1   ? static_cast<int>(std::floor((y1 + sy - th) / 2.0))
                     : W.vAlign == 2 ? y1 - gt - th
                                     : sy + gt;
            int cx0 = sx + gl, cy0 = sy + gt, cx1 = x1 - gl, cy1 = y1 - gt;
            // With metrics the text is centred by its line height rather than by its picture
            // height, and this replaces the vAlign result. For a height of 40, gutters of 5 and a
            // text height of 14 the offset is 5 + 8, corrected by lineAscent - textTop. The clip
            // range grows to the full window height.
            if (W.textMetrics) {
                const int textH = W.wrapCaption ? W.lineHeight * W.lineCount : W.textMetrics->second;
                ty = sy + gt + (W.height - gb - gt - textH) / 2 - W.textTop + W.lineAscent;
                cy0 = sy;
                cy1 = y1;
            }
            if (W.kind == TextEdit) {
                cy0 = sy;
                cy1 = y1;
            }
            // The part of the text picture that is really shown. Selection and caret below use the
            // same bounds, so they stay in line with the text.
            const float vx0 = std::max(tx, cx0), vy0 = std::max(ty, cy0);
            const float vx1 = std::min(tx + tw, cx1), vy1 = std::min(ty + th, cy1);
            const bool visible = vx0 < vx1 && vy0 < vy1;
            if (visible) {
                Sprite s = textured(tx, ty, tx + tw, ty + th, 0, 0, 1, 1, W.textPicture);
                // Disabled comes before hover, and a special colour that isn't set falls through
                // to the normal text colour.
                const Color& c = W.buttonState == Disabled && W.disabledTextColor ? *W.disabledTextColor
                                 : W.buttonState == Hover && W.hilitedTextColor   ? *W.hilitedTextColor
                                                                                  : W.textColor;
                tint(s, c);
                clipSprite(s, vx0, vy0, vx1, vy1);
                out.push_back(s);
            }
            const FontStyle& style = fonts.style(W.font);
            // The selection is a half-open range of byte offsets into the caption. It is split
            // into one piece for each shown line, and each piece has a band of rows to fill.
            if (W.kind == TextEdit && W.selectionStart < W.selectionEnd && visible) {
                std::vector<std::pair<std::size_t, std::size_t>> lines; // start, end
                std::vector<std::pair<float, float>> bands;
                if (W.lineStarts.empty()) {
                    lines.emplace_back(0, W.caption.size());
                    bands.emplace_back(static_cast<float>(cy0), static_cast<float>(cy1));
                } else {
                    const int shown = visibleLineCount(h);
                    for (int j = 0; j < shown; ++j) {
                        const std::size_t line = static_cast<std::size_t>(W.firstLine + j);
                        if (line >= W.lineStarts.size()) break;
                        // Line starts are limited to the caption length, so the substr calls below
                        // can't start past its end.
                        const std::size_t ls = std::min(W.lineStarts[line], W.caption.size());
                        std::size_t le = line + 1 < W.lineStarts.size()
                                             ? std::min(W.lineStarts[line + 1], W.caption.size())
                                             : W.caption.size();
                        // The line break belongs to the line but has no visible width to select,
                        // so it is taken off the end.
                        if (le > ls && W.caption[le - 1] == '\n') --le;
                        lines.emplace_back(ls, le);
                        // ty is the top of the first shown line, so the bands count from j and not
                        // from the line number in the text.
                        bands.emplace_back(static_cast<float>(ty + j * W.editLineHeight),
                                           static_cast<float>(ty + (j + 1) * W.editLineHeight));
                    }
                }
                for (std::size_t li = 0; li < lines.size(); ++li) {
                    const auto [ls, le] = lines[li];
                    const std::size_t a = std::max(W.selectionStart, ls), b = std::min(W.selectionEnd, le);
                    if (a >= b) continue;
                    const std::string_view cap(W.caption);
                    // Both ends are measured from the start of the line and limited to the visible
                    // text, so a selection that runs past the border stops there.
                    const float left =
                        std::clamp(static_cast<float>(tx + fonts.textWidth(style, cap.substr(ls, a - ls))), vx0, vx1);
                    const float right =
                        std::clamp(static_cast<float>(tx + fonts.textWidth(style, cap.substr(ls, b - ls))), vx0, vx1);
                    if (left >= right) continue;
                    Sprite bg = solid(left, bands[li].first, right, bands[li].second, W.selectionColor);
                    if (clipSprite(bg, left, vy0, right, static_cast<float>(y1))) out.push_back(bg);
                    // The background covers the normal text, so the text is drawn again over it in
                    // the selected colour and clipped to the selection. The background has to come
                    // first.
                    Sprite txt = textured(tx, ty, tx + tw, ty + th, 0, 0, 1, 1, W.textPicture);
                    tint(txt, W.selectedTextColor);
                    if (clipSprite(txt, left, std::max(bands[li].first, vy0), right, std::min(bands[li].second, vy1)))
                        out.push_back(txt);
                }
            }
            if (W.caret) {
                const std::string_view cap(W.caption);
                const std::size_t caret = std::min(*W.caret, cap.size());
                if (W.lineStarts.empty()) {
                    // The limit keeps the one pixel wide caret inside the right gutter when the
                    // text is longer than the window.
                    const int cx = std::min(x1 - gl - 1, tx + fonts.textWidth(style, cap.substr(0, caret)));
                    out.push_back(solid(cx, vy0, cx + 1, vy1, W.caretColor));
                } else {
                    std::size_t line = 0;
                    // The last line that starts at or before the caret wins, which relies on
                    // ascending line starts. With starts 0, 6 and 12, a caret at 6 belongs to the
                    // second line.
                    for (std::size_t i = 0; i < W.lineStarts.size(); ++i)
                        if (W.lineStarts[i] <= caret) line = i;
                    const std::size_t ls = std::min(W.lineStarts[line], caret);
                    const int cx = std::min(x1 - gl - 1, tx + fonts.textWidth(style, cap.substr(ls, caret - ls)));
                    const int rel = static_cast<int>(line) - W.firstLine;
                    // A caret on a line scrolled out above or below isn't drawn.
                    if (rel >= 0 && rel < visibleLineCount(h)) {
                        const float bt = std::max<float>(ty + W.editLineHeight * rel, sy);
                        const float bb = std::min<float>(ty + W.editLineHeight * (rel + 1), y1);
                        if (bt < bb) out.push_back(solid(cx, bt, cx + 1, bb, W.caretColor));
                    }
                }
            }
        }
    } else if (W.caret) {
        out.push_back(
            solid(sx + W.gutters[0], sy + W.gutters[1], sx + W.gutters[0] + 1, y1 - W.gutters[1], W.caretColor));
    }

    // Children come after their parent's own sprites and so lie on top. If this window is a pbuff,
    // clipStart now points at its start, and a child's cut-out reaches its parent and earlier
    // siblings.
    for (const int c : W.children) appendWindowSprites(c, out, clipStart);

    if (W.pbuff) {
        std::size_t keep = start;
        // Clips the window and all its descendants to its rectangle and closes the gaps in place.
        // keep never runs ahead of i, so no unread sprite is overwritten.
        for (std::size_t i = start; i < out.size(); ++i) {
            Sprite s = out[i];
            if (clipSprite(s, sx, sy, x1, y1)) out[keep++] = s;
        }
        out.resize(keep);
    }
}

} // namespace ts2::ui

#pragma once
// Weights of the square box blur that softens the object and Sim shadow pictures.

namespace ts2::scene {

// The weight (0..255) of cell (rowOffset, columnOffset) of a (2r + 1)² kernel, r clamped to 0..8.
// 255 is shared out among the cells in row order, each cell getting what is left divided by the
// number of cells left, so the weights add up to exactly 255. Cells outside the square get 0.
int blurWeight(int rowOffset, int columnOffset, int radius);

} // namespace ts2::scene

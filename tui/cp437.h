// Code page 437 line and block characters that the page templates and boxes are drawn with.
#pragma once

#include <cstdint>

namespace tb {

constexpr uint8_t LINE_H = 196;           // ─
constexpr uint8_t LINE_V = 179;           // │
// The names of corners and tees tell which way the arms run from the middle of the cell, so
// DOWN_RIGHT is the top left corner of a frame.
constexpr uint8_t LINE_DOWN_RIGHT = 218;  // ┌
constexpr uint8_t LINE_DOWN_LEFT = 191;   // ┐
constexpr uint8_t LINE_UP_RIGHT = 192;    // └
constexpr uint8_t LINE_UP_LEFT = 217;     // ┘
constexpr uint8_t LINE_V_RIGHT = 195;     // ├
constexpr uint8_t LINE_V_LEFT = 180;      // ┤
constexpr uint8_t LINE_H_DOWN = 194;      // ┬
constexpr uint8_t LINE_H_UP = 193;        // ┴
constexpr uint8_t LINE_CROSS = 197;       // ┼
constexpr uint8_t DOUBLE_H = 205;         // ═
// In the mixed characters the horizontal stroke is double and the vertical one single, so they
// join DOUBLE_H to LINE_V.
constexpr uint8_t DOUBLE_V_RIGHT = 198;   // ╞
constexpr uint8_t DOUBLE_V_LEFT = 181;    // ╡
constexpr uint8_t DOUBLE_CROSS = 216;     // ╪
constexpr uint8_t DOUBLE_H_UP = 207;      // ╧
constexpr uint8_t DOUBLE_H_DOWN = 209;    // ╤

constexpr uint8_t FULL_BLOCK = 219;
constexpr uint8_t UPPER_HALF_BLOCK = 223;
constexpr uint8_t LOWER_HALF_BLOCK = 220;

}  // namespace tb

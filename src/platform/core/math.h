// Small value types of the platform: 2D and 3D vectors and RGBA colours,
// with the few helpers the scripts rely on (ping-pong, colour blending and
// the hexadecimal colour text used by the text markup).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace ll {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3, Vec3) = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Channels in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;

    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
};

// repeat(t, L) = t - floor(t / L) * L.
float repeat(float t, float length);
// pingPong(t, L) = L - |repeat(t, 2L) - L|.
float pingPong(float t, float length);
// Blends all four channels; t is clamped to [0, 1].
Color lerp(Color a, Color b, float t);

// "RRGGBBAA", upper-case, each channel ×255 rounded to the nearest integer.
std::string toHexRGBA(Color c);
// "#RGB", "#RRGGBB" or "#RRGGBBAA" (the '#' optional); empty when malformed.
std::optional<Color> parseHexColor(std::string_view text);

}  // namespace ll

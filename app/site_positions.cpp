#include "app/site_positions.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A row of the system: its letters, the polar angle of its midline site
// from Cz (degrees; negative: behind Cz), the azimuth of its number 7 from
// the front toward the left (on the ring 18 degrees above the equator).
struct SiteRow {
    const char* prefix;
    double polar;
    double azimuth;
};
constexpr std::array<SiteRow, 9> kRows{{
    {"Fp", 72, 18},
    {"AF", 54, 36},
    {"F", 36, 54},
    {"FC", 18, 72},
    {"C", 0, 90},
    {"CP", -18, 108},
    {"P", -36, 126},
    {"PO", -54, 144},
    {"O", -72, 162},
}};
// The older names of four sites.
constexpr std::array<std::array<const char*, 2>, 4> kAliases{{{"T3", "T7"}, {"T4", "T8"}, {"T5", "P7"}, {"T6", "P8"}}};
// Letters whose row has other letters than its ring site.
constexpr std::array<std::array<const char*, 2>, 3> kRings{{{"FT", "FC"}, {"T", "C"}, {"TP", "CP"}}};

struct Vector {
    double x;
    double y;
    double z;
};
Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector operator*(Vector a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(Vector a, Vector b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(Vector a) { return std::sqrt(dot(a, a)); }

double radians(double degrees) { return degrees * kPi / 180.0; }

// Polar from +z, azimuth from +y toward the left (-x), degrees; unit sphere.
Vector spherePoint(double polar, double azimuth) {
    return {-std::sin(radians(polar)) * std::sin(radians(azimuth)),
            std::sin(radians(polar)) * std::cos(radians(azimuth)), std::cos(radians(polar))};
}

// The point `fraction` of the way from m to l along the circle through l,
// m and l's mirror image (x negated).
Vector onArc(Vector m, Vector l, double fraction) {
    const Vector r{-l.x, l.y, l.z};
    const Vector u = l - m;
    const Vector v = r - m;
    const Vector w = cross(u, v);
    const Vector centre = m + (cross(w, u) * dot(v, v) + cross(v, w) * dot(u, u)) * (1.0 / (2.0 * dot(w, w)));
    const Vector a = m - centre;
    const Vector b = l - centre;
    const double angle = std::atan2(norm(cross(a, b)), dot(a, b));
    const Vector normal = cross(a, b) * (1.0 / norm(cross(a, b)));
    const double turned = fraction * angle;
    return centre + a * std::cos(turned) + cross(normal, a) * std::sin(turned);
}

bool sameLetters(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::optional<SitePosition> sitePosition(const std::string& site, double radius) {
    std::string name = site;
    for (const auto& alias : kAliases) {
        if (sameLetters(name, alias[0])) {
            name = alias[1];
        }
    }
    // Letters, then 'z' or a number.
    std::size_t letters = 0;
    while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters])) != 0) {
        ++letters;
    }
    const bool midline = letters >= 2 && letters == name.size() && (name.back() == 'z' || name.back() == 'Z');
    if (midline) {
        --letters;
    } else if (letters == 0 || letters == name.size()) {
        return std::nullopt;
    }
    std::string prefix = name.substr(0, letters);
    const std::string number = name.substr(letters);
    if (!midline && number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    bool onRing = false;
    for (const auto& ring : kRings) {
        if (sameLetters(prefix, ring[0])) {
            prefix = ring[1];
            onRing = true;
        }
    }
    std::size_t row = kRows.size();
    for (std::size_t k = 0; k < kRows.size(); ++k) {
        if (sameLetters(prefix, kRows[k].prefix)) {
            row = k;
        }
    }
    if (row == kRows.size()) {
        return std::nullopt;
    }
    const double polar = kRows[row].polar;
    const double azimuth = kRows[row].azimuth;
    const Vector middle = spherePoint(std::fabs(polar), polar < 0 ? 180.0 : 0.0);
    Vector p{};
    if (midline) {
        if (onRing) {
            return std::nullopt;
        }
        p = middle;
    } else {
        const long n = std::strtol(number.c_str(), nullptr, 10);
        const bool left = n % 2 == 1;
        const long odd = left ? n : n - 1;
        const bool edgeRow = row == 0 || row == kRows.size() - 1;
        bool allowed = false;
        if (edgeRow && !onRing) {
            allowed = odd == 1;  // Fp1, O1: on the ring
        } else if (onRing) {
            allowed = odd == 7 || odd == 9;  // FT7, T7, TP7 on the ring; T9, TP9 on the equator
        } else {
            allowed = odd == 1 || odd == 3 || odd == 5 || odd == 7 || odd == 9;
        }
        if (!allowed) {
            return std::nullopt;
        }
        if (odd == 9) {
            p = spherePoint(90, azimuth);
        } else if (odd == 7 || edgeRow) {
            p = spherePoint(72, azimuth);
        } else {
            p = onArc(middle, spherePoint(72, azimuth), static_cast<double>(odd + 1) / 8.0);
        }
        if (!left) {
            p.x = -p.x;
        }
    }
    return SitePosition{p.x * radius, p.y * radius, p.z * radius};
}

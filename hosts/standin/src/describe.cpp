// A short MATLAB-like rendering of an array, for test failure messages.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "char_arrays.h"
#include "class_table.h"
#include "standin/host.h"
#include "utf16_text.h"

namespace standin {
namespace {

constexpr std::size_t listedElements = 16;  // beyond this only the size is shown
constexpr int nestingShown = 4;

std::string sizeText(const mxArray* array) { return std::to_string(array->rows) + "x" + std::to_string(array->cols); }

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    if (std::strtod(buffer, nullptr) != value) std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string element(const mxArray* array, std::size_t index) {
    if (array->classId() == ClassId::Logical) {
        return std::get<static_cast<std::size_t>(ClassId::Logical)>(array->data)[index] != 0 ? "true" : "false";
    }
    return detail::visitElements<std::string>(
        array->data,
        [index](const auto& elements) -> std::string {
            using T = typename std::decay_t<decltype(elements)>::value_type;
            if constexpr (std::is_floating_point_v<T>) {
                return number(static_cast<double>(elements[index]));
            } else {
                return std::to_string(elements[index]);
            }
        },
        std::string());
}

std::string describeAt(const mxArray* array, int depth);

// Elements row by row: "a b; c d", each rendered by `render`.
template <typename Render>
std::string grid(const mxArray* array, const char* separator, Render render) {
    std::string out;
    for (std::size_t r = 0; r < array->rows; ++r) {
        if (r > 0) out += "; ";
        for (std::size_t c = 0; c < array->cols; ++c) {
            if (c > 0) out += separator;
            out += render(c * array->rows + r);
        }
    }
    return out;
}

std::string describeStruct(const mxArray* array, int depth) {
    const auto& structData = std::get<detail::StructData>(array->data);
    std::string out;
    if (array->count() != 1) {
        out = sizeText(array) + " struct (fields";
        for (const auto& name : structData.names) out += " " + name;
        return out + ")";
    }
    out = "struct(";
    for (std::size_t f = 0; f < structData.names.size(); ++f) {
        if (f > 0) out += ", ";
        out += structData.names[f] + ": " + describeAt(structData.values[f][0], depth + 1);
    }
    return out + ")";
}

std::string describeAt(const mxArray* array, int depth) {
    if (array == nullptr) return "[]";
    if (depth >= nestingShown) return "...";
    const ClassId id = array->classId();
    const std::string name = detail::traitsOf(id).name;
    switch (id) {
        case ClassId::Struct:
            return describeStruct(array, depth);
        case ClassId::Cell: {
            if (array->count() == 0 || array->count() > listedElements) return sizeText(array) + " cell";
            const auto& elements = std::get<detail::CellData>(array->data).elements;
            return "{" + grid(array, ", ", [&](std::size_t i) { return describeAt(elements[i], depth + 1); }) + "}";
        }
        case ClassId::Char: {
            if (array->rows > 1) return sizeText(array) + " char";
            std::string quoted = "'";
            for (char c : detail::utf16ToUtf8(detail::charUnits(array)))
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            return quoted + "'";
        }
        default: {
            if (array->count() == 0)
                return id == ClassId::Double && array->rows == 0 && array->cols == 0 ? "[]"
                                                                                     : sizeText(array) + " " + name;
            if (array->count() > listedElements) return sizeText(array) + " " + name;
            std::string values = grid(array, " ", [&](std::size_t i) { return element(array, i); });
            if (array->count() > 1) values = "[" + values + "]";
            return id == ClassId::Double || id == ClassId::Logical ? values : name + "(" + values + ")";
        }
    }
}

}  // namespace

std::string describe(const mxArray* array) { return describeAt(array, 0); }

}  // namespace standin

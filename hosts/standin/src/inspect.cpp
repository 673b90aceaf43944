// The test-facing inspectors. A null array reads as [] (a 0-by-0 double).
#include <stdexcept>

#include "char_arrays.h"
#include "class_table.h"
#include "standin/host.h"
#include "utf16_text.h"

namespace standin {
namespace {

[[noreturn]] void reject(const char* function, const std::string& expected, const mxArray* array) {
    throw std::invalid_argument(std::string("standin::") + function + ": expected " + expected + ", got " +
                                describe(array));
}

const detail::StructData& structOf(const mxArray* array, const char* function) {
    const auto* structData = array != nullptr ? std::get_if<detail::StructData>(&array->data) : nullptr;
    if (structData == nullptr) reject(function, "a struct", array);
    return *structData;
}

bool holdsElements(const mxArray* array) {
    const ClassId id = array->classId();
    return id != ClassId::Cell && id != ClassId::Struct;
}

}  // namespace

ClassId classOf(const mxArray* array) { return array != nullptr ? array->classId() : ClassId::Double; }

std::string className(const mxArray* array) { return detail::traitsOf(classOf(array)).name; }

std::size_t rows(const mxArray* array) { return array != nullptr ? array->rows : 0; }

std::size_t cols(const mxArray* array) { return array != nullptr ? array->cols : 0; }

std::size_t numel(const mxArray* array) { return array != nullptr ? array->count() : 0; }

std::vector<std::string> fieldNames(const mxArray* array) { return structOf(array, "fieldNames").names; }

const mxArray* field(const mxArray* array, const std::string& name, std::size_t index) {
    const auto& structData = structOf(array, "field");
    if (index >= structData.elementCount) {
        throw std::out_of_range("standin::field: element " + std::to_string(index) + " of " + describe(array));
    }
    const int position = detail::fieldIndex(structData, name);
    return position < 0 ? nullptr : structData.values[static_cast<std::size_t>(position)][index];
}

const mxArray* cell(const mxArray* array, std::size_t index) {
    const auto* cellData = array != nullptr ? std::get_if<detail::CellData>(&array->data) : nullptr;
    if (cellData == nullptr) reject("cell", "a cell array", array);
    if (index >= cellData->elements.size()) {
        throw std::out_of_range("standin::cell: element " + std::to_string(index) + " of " + describe(array));
    }
    return cellData->elements[index];
}

std::vector<double> doubles(const mxArray* array) {
    if (array == nullptr) return {};
    if (!holdsElements(array)) reject("doubles", "a numeric, logical or char array", array);
    std::vector<double> values(array->count());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = detail::elementAsDouble(array, i);
    return values;
}

double scalar(const mxArray* array) {
    if (array == nullptr || !holdsElements(array) || array->count() != 1) reject("scalar", "one element", array);
    return detail::elementAsDouble(array, 0);
}

bool logicalValue(const mxArray* array) {
    if (classOf(array) != ClassId::Logical || array->count() != 1) reject("logicalValue", "a logical scalar", array);
    return detail::elementAsDouble(array, 0) != 0.0;
}

std::string text(const mxArray* array) {
    if (classOf(array) != ClassId::Char) reject("text", "a char array", array);
    return detail::utf16ToUtf8(detail::charUnits(array));
}

}  // namespace standin

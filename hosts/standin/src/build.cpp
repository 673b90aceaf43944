// The test-facing builders. Their arrays are permanent: the host never frees
// them, the Array (or the container they are stored in) does.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "char_arrays.h"
#include "registry.h"
#include "standin/host.h"

namespace standin {
namespace {

using detail::Caller;

Array create(ClassId id, std::size_t rows, std::size_t cols) {
    return Array(detail::createArray(Caller::Test, id, rows, cols));
}

// MATLAB's cast from double: integers round half away from zero and
// saturate, NaN becomes 0; single overflows to infinity.
template <typename T>
T matlabCast(double value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<T>::max())) {
            return value > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
        }
        return static_cast<T>(value);
    } else {
        if (std::isnan(value)) return 0;
        const double rounded = std::round(value);
        if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return static_cast<T>(rounded);
    }
}

void requireCount(const char* function, std::size_t given, std::size_t rows, std::size_t cols) {
    if (given != 0 && given != rows * cols) {
        throw std::invalid_argument(std::string("standin::") + function + ": " + std::to_string(given) +
                                    " values for a " + std::to_string(rows) + "-by-" + std::to_string(cols) + " array");
    }
}

void fillFromDoubles(mxArray* array, const std::vector<double>& values) {
    std::visit(
        [&values](auto& elements) {
            using Elements = std::decay_t<decltype(elements)>;
            if constexpr (!std::is_same_v<Elements, detail::CellData> &&
                          !std::is_same_v<Elements, detail::StructData>) {
                using T = typename Elements::value_type;
                for (std::size_t i = 0; i < values.size(); ++i) elements[i] = matlabCast<T>(values[i]);
            }
        },
        array->data);
}

detail::StructData& structOf(mxArray* array, const char* function) {
    auto* structData = array != nullptr ? std::get_if<detail::StructData>(&array->data) : nullptr;
    if (structData == nullptr) throw std::invalid_argument(std::string("standin::") + function + ": not a struct");
    return *structData;
}

}  // namespace

void ArrayDeleter::operator()(mxArray* array) const { detail::destroyArray(Caller::Test, array, "standin::Array"); }

Array makeDouble(double value) { return makeDoubleMatrix(1, 1, {value}); }

Array makeDoubleMatrix(std::size_t rows, std::size_t cols, const std::vector<double>& columnMajor) {
    return makeNumeric(ClassId::Double, rows, cols, columnMajor);
}

Array makeNumeric(ClassId cls, std::size_t rows, std::size_t cols, const std::vector<double>& columnMajor) {
    if (!detail::traitsOf(cls).numeric) {
        throw std::invalid_argument(std::string("standin::makeNumeric: ") + detail::traitsOf(cls).name +
                                    " is not numeric");
    }
    requireCount("makeNumeric", columnMajor.size(), rows, cols);
    Array array = create(cls, rows, cols);
    fillFromDoubles(array.get(), columnMajor);
    return array;
}

Array makeInt32(std::int32_t value) {
    Array array = create(ClassId::Int32, 1, 1);
    std::get<std::vector<std::int32_t>>(array->data)[0] = value;
    return array;
}

Array makeUInt64(std::uint64_t value) {
    Array array = create(ClassId::UInt64, 1, 1);
    std::get<std::vector<std::uint64_t>>(array->data)[0] = value;
    return array;
}

Array makeLogical(bool value) { return makeLogicalMatrix(1, 1, {value}); }

Array makeLogicalMatrix(std::size_t rows, std::size_t cols, const std::vector<bool>& columnMajor) {
    requireCount("makeLogicalMatrix", columnMajor.size(), rows, cols);
    Array array = create(ClassId::Logical, rows, cols);
    auto& elements = std::get<static_cast<std::size_t>(ClassId::Logical)>(array->data);
    for (std::size_t i = 0; i < columnMajor.size(); ++i) elements[i] = columnMajor[i] ? 1 : 0;
    return array;
}

Array makeChar(const std::string& text) { return Array(detail::createCharRow(Caller::Test, text)); }

Array makeCharMatrix(std::size_t rows, std::size_t cols) {
    Array array = create(ClassId::Char, rows, cols);
    auto& units = std::get<std::vector<char16_t>>(array->data);
    std::fill(units.begin(), units.end(), u' ');
    return array;
}

Array makeCell(std::size_t rows, std::size_t cols) { return create(ClassId::Cell, rows, cols); }

Array makeStruct(std::size_t rows, std::size_t cols, const std::vector<std::string>& fieldNames) {
    Array array = create(ClassId::Struct, rows, cols);
    auto& structData = std::get<detail::StructData>(array->data);
    for (const auto& name : fieldNames) {
        if (name.empty() || detail::fieldIndex(structData, name) >= 0) {
            throw std::invalid_argument("standin::makeStruct: empty or repeated field name \"" + name + "\"");
        }
        structData.names.push_back(name);
        structData.values.emplace_back(array->count(), nullptr);
    }
    return array;
}

Array makeStruct(std::vector<std::pair<std::string, Array>> fields) {
    std::vector<std::string> names;
    for (const auto& entry : fields) names.push_back(entry.first);
    Array array = makeStruct(1, 1, names);
    for (auto& entry : fields) setField(array.get(), 0, entry.first, std::move(entry.second));
    return array;
}

void setField(mxArray* structArray, std::size_t index, const std::string& name, Array value) {
    auto& structData = structOf(structArray, "setField");
    if (index >= structData.elementCount) throw std::out_of_range("standin::setField: element out of range");
    int field = detail::fieldIndex(structData, name);
    if (field < 0) {
        if (name.empty()) throw std::invalid_argument("standin::setField: empty field name");
        structData.names.push_back(name);
        structData.values.emplace_back(structData.elementCount, nullptr);
        field = static_cast<int>(structData.names.size() - 1);
    }
    detail::storeElement(Caller::Test, structArray, structData.values[static_cast<std::size_t>(field)][index],
                         value.release(), "standin::setField");
}

void setCell(mxArray* cellArray, std::size_t index, Array value) {
    auto* cell = cellArray != nullptr ? std::get_if<detail::CellData>(&cellArray->data) : nullptr;
    if (cell == nullptr) throw std::invalid_argument("standin::setCell: not a cell array");
    if (index >= cell->elements.size()) throw std::out_of_range("standin::setCell: element out of range");
    detail::storeElement(Caller::Test, cellArray, cell->elements[index], value.release(), "standin::setCell");
}

Array duplicate(const mxArray* array) {
    if (array == nullptr) return nullptr;
    Array copy = create(array->classId(), array->rows, array->cols);
    if (const auto* cell = std::get_if<detail::CellData>(&array->data)) {
        for (std::size_t i = 0; i < cell->elements.size(); ++i) setCell(copy.get(), i, duplicate(cell->elements[i]));
    } else if (const auto* structData = std::get_if<detail::StructData>(&array->data)) {
        auto& target = std::get<detail::StructData>(copy->data);
        target.names = structData->names;
        target.values.assign(structData->names.size(), std::vector<mxArray*>(structData->elementCount, nullptr));
        for (std::size_t f = 0; f < structData->names.size(); ++f) {
            for (std::size_t i = 0; i < structData->elementCount; ++i) {
                setField(copy.get(), i, structData->names[f], duplicate(structData->values[f][i]));
            }
        }
    } else {
        copy->data = array->data;
    }
    return copy;
}

}  // namespace standin

#include "array.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "misuse.h"

namespace standin::detail {
namespace {

template <std::size_t... I>
constexpr auto makeDataTable(std::index_sequence<I...>) {
    return std::array<ArrayData (*)(std::size_t), sizeof...(I)>{[](std::size_t count) {
        using Alternative = std::variant_alternative_t<I, ArrayData>;
        if constexpr (std::is_same_v<Alternative, CellData> || std::is_same_v<Alternative, StructData>) {
            return ArrayData(std::in_place_index<I>, count);
        } else {
            // An explicit zero: the double alternative would otherwise leave its elements unset.
            return ArrayData(std::in_place_index<I>, count, typename Alternative::value_type{});
        }
    }...};
}
constexpr auto dataMakers = makeDataTable(std::make_index_sequence<classCount>{});

std::size_t checkedCount(std::size_t rows, std::size_t cols) {
    if (cols != 0 && rows > static_cast<std::size_t>(-1) / cols) {
        misuse("array creation", std::to_string(rows) + "-by-" + std::to_string(cols) + " overflows the element count");
    }
    return rows * cols;
}

}  // namespace

ArrayData makeData(ClassId id, std::size_t count) { return dataMakers[static_cast<std::size_t>(id)](count); }

ArrayData makeUninitialisedDoubles(Uninitialised how, std::size_t count) {
    DoubleElements elements(count);
    if (how == Uninitialised::Poisoned) {
        const std::uint64_t bits = uninitialisedPoisonBits();
        double poison;
        std::memcpy(&poison, &bits, sizeof poison);
        std::fill(elements.begin(), elements.end(), poison);
    }
    return ArrayData(std::in_place_index<static_cast<std::size_t>(ClassId::Double)>, std::move(elements));
}

void requireArray(const mxArray* array, const char* function) {
    if (array == nullptr) misuse(function, "null array");
}

int fieldIndex(const StructData& structData, std::string_view name) {
    for (std::size_t i = 0; i < structData.names.size(); ++i) {
        if (structData.names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

double elementAsDouble(const mxArray* array, std::size_t index) {
    return visitElements<double>(
        array->data, [index](const auto& elements) { return static_cast<double>(elements[index]); }, 0.0);
}

}  // namespace standin::detail

mxArray_tag::mxArray_tag(standin::ClassId id, std::size_t rowCount, std::size_t colCount)
    : rows(rowCount),
      cols(colCount),
      data(standin::detail::makeData(id, standin::detail::checkedCount(rowCount, colCount))) {}

mxArray_tag::mxArray_tag(standin::detail::Uninitialised how, std::size_t rowCount, std::size_t colCount)
    : rows(rowCount),
      cols(colCount),
      data(standin::detail::makeUninitialisedDoubles(how, standin::detail::checkedCount(rowCount, colCount))) {}

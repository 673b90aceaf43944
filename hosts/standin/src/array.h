// The stand-in's mxArray: a 2-D array of one class. Numeric, logical and
// char data are column-major vectors; cells and structs own their elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "class_table.h"
#include "mex.h"
#include "standin/host.h"

namespace standin::detail {

struct CallFrame;

struct CellData {
    explicit CellData(std::size_t count) : elements(count, nullptr) {}
    std::vector<mxArray*> elements;  // owned; null reads as []
};

struct StructData {
    explicit StructData(std::size_t count) : elementCount(count) {}
    std::size_t elementCount;
    std::vector<std::string> names;             // in creation order
    std::vector<std::vector<mxArray*>> values;  // values[field][element], owned; null reads as []
};

// Leaves elements it constructs without a value uninitialised, as MATLAB's
// uninitialised matrices are: the host writes them only when it means to.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using DoubleElements = std::vector<double, DefaultInitAllocator<double>>;

// The alternative's index is the ClassId. Logical is stored as one byte per
// element (mxLogical), char as UTF-16 code units as MATLAB keeps them.
using ArrayData = std::variant<DoubleElements, std::vector<float>, std::vector<std::int8_t>, std::vector<std::uint8_t>,
                               std::vector<std::int16_t>, std::vector<std::uint16_t>, std::vector<std::int32_t>,
                               std::vector<std::uint32_t>, std::vector<std::int64_t>, std::vector<std::uint64_t>,
                               std::vector<std::uint8_t>, std::vector<char16_t>, CellData, StructData>;
static_assert(std::variant_size_v<ArrayData> == classCount, "one data alternative per class");

// Zero-filled data of `count` elements of class `id`.
ArrayData makeData(ClassId id, std::size_t count);

// How mxCreateUninitNumericMatrix leaves a matrix's elements: each holding
// uninitialisedPoisonBits(), or as the allocator returned them.
enum class Uninitialised { Poisoned, AsAllocated };
ArrayData makeUninitialisedDoubles(Uninitialised how, std::size_t count);

// Calls `visit` with the element vector of a numeric, logical or char array
// and returns what it returns; for cells and structs returns `otherwise`.
template <typename Result, typename Visit>
Result visitElements(const ArrayData& data, Visit&& visit, Result otherwise) {
    return std::visit(
        [&](const auto& alternative) -> Result {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, CellData> || std::is_same_v<T, StructData>) {
                return otherwise;
            } else {
                return visit(alternative);
            }
        },
        data);
}

// Aborts when a MEX file passes null where MATLAB would dereference it.
void requireArray(const mxArray* array, const char* function);

// Position of the field in a struct's field list, or -1.
int fieldIndex(const StructData& structData, std::string_view name);

// Element `index` of a numeric, logical or char array as a double; 0 for
// cells and structs.
double elementAsDouble(const mxArray* array, std::size_t index);

}  // namespace standin::detail

struct mxArray_tag {
    mxArray_tag(standin::ClassId id, std::size_t rowCount, std::size_t colCount);
    // A double matrix whose elements the caller is to write.
    mxArray_tag(standin::detail::Uninitialised how, std::size_t rowCount, std::size_t colCount);

    standin::ClassId classId() const { return static_cast<standin::ClassId>(data.index()); }
    std::size_t count() const { return rows * cols; }

    std::size_t rows;
    std::size_t cols;
    standin::detail::ArrayData data;

    // Ownership, guarded by the registry's mutex (see registry.h).
    mxArray* owner = nullptr;                     // the cell or struct holding it
    standin::detail::CallFrame* frame = nullptr;  // the call holding it as an unowned temporary
};

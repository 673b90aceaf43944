// What the host knows about each array class, one row per class.
#pragma once

#include <cstddef>

#include "standin/host.h"

namespace standin::detail {

struct ClassTraits {
    ClassId id;
    const char* name;  // as MATLAB's class() names it
    bool numeric;      // what mxIsNumeric answers
};

inline constexpr ClassTraits classTable[] = {
    {ClassId::Double, "double", true}, {ClassId::Single, "single", true},    {ClassId::Int8, "int8", true},
    {ClassId::UInt8, "uint8", true},   {ClassId::Int16, "int16", true},      {ClassId::UInt16, "uint16", true},
    {ClassId::Int32, "int32", true},   {ClassId::UInt32, "uint32", true},    {ClassId::Int64, "int64", true},
    {ClassId::UInt64, "uint64", true}, {ClassId::Logical, "logical", false}, {ClassId::Char, "char", false},
    {ClassId::Cell, "cell", false},    {ClassId::Struct, "struct", false},
};
inline constexpr std::size_t classCount = sizeof(classTable) / sizeof(classTable[0]);

constexpr bool classTableInOrder() {
    for (std::size_t i = 0; i < classCount; ++i) {
        if (static_cast<std::size_t>(classTable[i].id) != i) return false;
    }
    return true;
}
static_assert(classTableInOrder(), "classTable rows must follow the order of ClassId");
static_assert(classCount == static_cast<std::size_t>(ClassId::Struct) + 1, "every ClassId needs its row");

inline const ClassTraits& traitsOf(ClassId id) { return classTable[static_cast<std::size_t>(id)]; }

}  // namespace standin::detail

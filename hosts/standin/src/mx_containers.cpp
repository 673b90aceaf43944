// Struct fields and cells: mxGetField, mxSetField, mxGetCell, mxSetCell.
#include <string>

#include "array.h"
#include "mex.h"
#include "misuse.h"
#include "registry.h"

using standin::detail::Caller;
using standin::detail::misuse;
using standin::detail::StructData;

mxArray* mxGetField(const mxArray* array, mwIndex index, const char* field_name) {
    standin::detail::requireArray(array, "mxGetField");
    if (field_name == nullptr) misuse("mxGetField", "null field name");
    const auto* structData = std::get_if<StructData>(&array->data);
    if (structData == nullptr || index >= structData->elementCount) return nullptr;
    const int field = standin::detail::fieldIndex(*structData, field_name);
    return field < 0 ? nullptr : structData->values[static_cast<std::size_t>(field)][index];
}

void mxSetField(mxArray* array, mwIndex index, const char* field_name, mxArray* value) {
    standin::detail::requireArray(array, "mxSetField");
    if (field_name == nullptr) misuse("mxSetField", "null field name");
    auto* structData = std::get_if<StructData>(&array->data);
    if (structData == nullptr) misuse("mxSetField", "the array is not a struct");
    const int field = standin::detail::fieldIndex(*structData, field_name);
    if (field < 0) misuse("mxSetField", std::string("the struct has no field \"") + field_name + "\"");
    if (index >= structData->elementCount) {
        misuse("mxSetField", "element " + std::to_string(index) + " is outside a struct array of " +
                                 std::to_string(structData->elementCount));
    }
    standin::detail::storeElement(Caller::Mex, array, structData->values[static_cast<std::size_t>(field)][index], value,
                                  "mxSetField");
}

void mxSetCell(mxArray* array, mwIndex index, mxArray* value) {
    standin::detail::requireArray(array, "mxSetCell");
    auto* cell = std::get_if<standin::detail::CellData>(&array->data);
    if (cell == nullptr) misuse("mxSetCell", "the array is not a cell array");
    if (index >= cell->elements.size()) {
        misuse("mxSetCell", "element " + std::to_string(index) + " is outside a cell array of " +
                                std::to_string(cell->elements.size()));
    }
    standin::detail::storeElement(Caller::Mex, array, cell->elements[index], value, "mxSetCell");
}

// As MATLAB: null for an element never set, or outside the cell, or of an array that is no cell.
mxArray* mxGetCell(const mxArray* array, mwIndex index) {
    standin::detail::requireArray(array, "mxGetCell");
    const auto* cell = std::get_if<standin::detail::CellData>(&array->data);
    if (cell == nullptr || index >= cell->elements.size()) return nullptr;
    return cell->elements[index];
}

// Small helpers over the mx API for building result structs. Arrays made
// here belong to the caller until handed to MATLAB or to a parent array; on a
// failure path they are left for MATLAB to free at the end of the call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "mex.h"

// A 1-by-1 struct whose fields are created in the given order, all empty.
mxArray* makeResultStruct(std::initializer_list<const char*> fieldNames);
// An rows-by-1 struct array with the given fields.
mxArray* makeStructColumn(std::size_t rows, std::initializer_list<const char*> fieldNames);

mxArray* makeText(const std::string& text);
mxArray* makeFlag(bool value);
mxArray* makeNumber(double value);
mxArray* makeCount(std::uint64_t value);  // nearest double, unsigned conversion
mxArray* makeEmptyMatrix();               // 0-by-0 double
// A 1-by-n double row, or 0-by-0 when values is empty.
mxArray* makeRowOrEmpty(const std::vector<double>& values);
// A code echoed to MATLAB: 1-by-1 struct with `name` and `value`.
mxArray* makeNamedCode(const std::string& name, double value);

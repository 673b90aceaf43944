// Readers of payload fields. Every field is required by the readers; callers
// decide about optional fields with hasFieldValue first. Only element 0 of a
// struct-array payload is read. Failures raise "vexora:mex:invalidArgument"
// with a message that begins with the quoted field name.
#pragma once

#include <cstdint>
#include <string>

#include "mex.h"

// A finite number; with allowLogical a logical scalar reads as 1.0 or 0.0.
double readNumberField(const mxArray* payload, const char* name, bool allowLogical);
// A non-empty row of text as the host converts it; a matrix of several rows
// or a text with a zero character inside is refused as undecodable.
std::string readStringField(const mxArray* payload, const char* name);

// The field's value in element 0, or null when the payload is absent, empty,
// not a struct or has no such field.
const mxArray* fieldValue(const mxArray* payload, const char* name);
// The payload is present and not empty, has the field and its value is not empty.
bool hasFieldValue(const mxArray* payload, const char* name);

// Truncation toward zero; a value outside the signed 32-bit range becomes the
// most negative one, which the callers' own range checks then refuse.
std::int32_t truncateToInt32(double value);

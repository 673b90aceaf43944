// The named properties of the control interface: one row per name, each
// with how it is read and (unless read-only) written. sim/README.md lists them.
#pragma once

#include <string>
#include <vector>

#include "vxsim/control.h"

namespace vxsim::detail {

bool setProperty(const std::string& name, const Value& value);
bool getProperty(const std::string& name, Value& value);
std::vector<std::string> propertyList();
bool propertyIsWritable(const std::string& name);

}  // namespace vxsim::detail

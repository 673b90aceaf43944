// Scanning: the devices the SDK can see.
#pragma once

#include <string>
#include <vector>

// One device in range; a text the SDK left null is empty.
struct ScannedDevice {
    std::string name;
    std::string macAddress;
};

// Needs no prior init: an uninitialised core is initialised for the scan only
// and closed again on every exit, so the gateway's state is left as found.
std::vector<ScannedDevice> scanDevices();

// Idealised positions of the 10-20 / 10-10 sites on a spherical head, as
// the toolbox places them for vx_lsl_open (toolbox/private/
// recording_site_positions.m, whose construction this follows; the LSL
// tier compares this program's stream description with the toolbox's): x
// toward the right ear, y toward the nasion, z toward the vertex.
#pragma once

#include <optional>
#include <string>

struct SitePosition {
    double x;
    double y;
    double z;
};

// The site's position on a sphere of `radius`, or nothing for a name the
// system does not have.
std::optional<SitePosition> sitePosition(const std::string& site, double radius);

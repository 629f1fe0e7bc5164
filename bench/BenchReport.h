#pragma once

#include <cstdio>
#include <string>

// The one line every benchmark prints per target, so a run shows each miss
// at a glance: "PASS <what>: <value> (target <target>)" or "FAIL …".
namespace BenchReport {

// Prints the line and returns pass, so a benchmark can gather its result.
inline bool line(const std::string &what, const std::string &value, const std::string &target, bool pass)
{
    std::printf(
        "%s %s: %s (target %s)\n", pass ? "PASS" : "FAIL", what.c_str(), value.c_str(), target.c_str());
    std::fflush(stdout);
    return pass;
}

// A number with its unit, to a given number of decimals.
inline std::string number(double value, int decimals, const char *unit = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s%s", decimals, value, *unit ? " " : "", unit);
    return text;
}

// "ours / theirs" as a ratio: the value is the ratio with both times.
inline std::string ratio(double ours, double theirs, const char *unit = "ms")
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f× (%.1f %s vs %.1f %s)", theirs > 0 ? ours / theirs : 0.0, ours,
        unit, theirs, unit);
    return text;
}

} // namespace BenchReport

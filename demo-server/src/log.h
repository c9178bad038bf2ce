#pragma once

#include <string>
#include <string_view>

namespace demo {

// One whole line to stdout, flushed at once, so that a harness reading the pipe sees it
// immediately and lines from different threads never interleave. Control characters, C1
// controls and bytes that are not UTF-8 are written as \xNN (a backslash as \\), so no value
// a client sent can start a line of its own, hide text or steer a terminal.
void logLine(std::string_view line);

[[nodiscard]] std::string escapeForLog(std::string_view text);

} // namespace demo

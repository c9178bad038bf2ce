#pragma once

#include <string_view>

namespace demo {

// One whole line to stdout, flushed at once, so that a harness reading the pipe sees it
// immediately and lines from different threads never interleave.
void logLine(std::string_view line);

} // namespace demo

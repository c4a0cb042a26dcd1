// The plain-text results log: each calibration's result items appended as one block.
#pragma once
#include "output/ResultItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace azimbra {

// A log larger than this is started afresh before the next block.
constexpr std::uintmax_t kResultsLogLimit = 10000;

// Appends a line of 45 hyphens, then every item's time stamp and text, then an empty line, in
// the narrow code page with CR LF line ends. A log of more than kResultsLogLimit bytes is replaced
// by the new block alone, once that block is on disk. False when the file cannot be opened
// (missing folder, a folder at `path`) or the block did not fully reach it (a full disk); the log
// then holds what it held before. An empty list writes nothing and is true.
bool AppendResultsLog(const std::string& path, const std::vector<ResultItem>& items);

// The same block appended to the rescue file, which holds results that could not reach their
// measurement file: it is only ever appended to, whatever its size, never started afresh.
bool AppendRescueFile(const std::string& path, const std::vector<ResultItem>& items);

} // namespace azimbra

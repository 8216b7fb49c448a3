// The figures of one run as a JSON object of numbers, one per name, in the order
// given: build/bench/figures.json, which ./bench.sh asks for.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

using NamedFigures = std::vector<std::pair<std::string, double>>;

std::string FiguresJson(const NamedFigures& figures);
// Writes FiguresJson to the file, making its folder when missing; false on failure.
bool WriteFiguresFile(const std::string& path, const NamedFigures& figures);

}  // namespace bench

// Independent verification of a rewritten demo: a caller-named Python interpreter runs a
// fixed script that parses the demo with kestrix and prints a one-line JSON summary.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::verify {

// Long enough for the largest recordings; a hung interpreter must not hang the workflow.
inline constexpr std::chrono::milliseconds kIndependentTimeout = std::chrono::minutes(10);

// The script handed to the interpreter with "-c"; it begins with a line break.
std::string_view independent_script();

// Runs "<python> -c <script> <demo>" (an argument vector, no shell), stdin empty, stdout and
// stderr captured, and returns the trimmed summary line. Fails when the interpreter is
// missing, cannot start, exits non-zero, outlives `timeout` (it is killed), or prints
// anything but the summary object {"map", "players", "round_ends", "skins"}.
Result<std::string> run_independent_kestrix(const std::filesystem::path& python, const std::filesystem::path& demo,
                                            std::chrono::milliseconds timeout = kIndependentTimeout);

// Checks one summary line: a JSON object with exactly the four members, "map" a string or
// null and the three counts non-negative integers, players and round ends at least 1.
Status check_independent_summary(std::string_view summary);

}  // namespace dezi::verify

// Pieces the converting commands share: the output folder, the component's
// log lines while jobs are added, and the final report.
#pragma once

#include <string>
#include <vector>

#include "cli/display_format.h"
#include "common/paths.h"
#include "converter/ffmpeg_vcl.h"
#include "engine/core/engine_types.h"

// The output folder as given, made absolute and without a trailing "/";
// ~/Video_Directory when none is given.
std::string OutputFolder(const std::string& given);
// A file argument as an absolute path, its name otherwise kept.
std::string AbsolutePath(const std::string& path);

// Lines up to `level` to stderr: errors as "错误: ", the rest as they are.
void PrintLogLine(TLogLevel shownUpTo, TLogLevel level, const std::string& message);

// The table on stdout, then each failed row's reason on stderr.
void PrintReport(const std::vector<TResultRow>& rows,
                 const std::vector<std::pair<std::string, std::string>>& failures);

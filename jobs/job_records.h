// From the option settings record to the converter component's input and
// output records of one job.
#pragma once

#include <string>
#include <string_view>

#include "converter/task_records.h"
#include "profiles/option_settings.h"

// One file is added with the cut window allowed; several files share one
// set of choices and never carry a recording time.
enum TAddMode : int { amOneFile, amSeveralFiles };

// "vcd" 1, "svcd" 2, "dvd" 3, anything else 0 (no target).
int TargetNumber(std::string_view target);
// "PAL" 1, "NTSC" 2, anything else 0 (automatic).
int NormNumber(std::string_view norm);

// The test task's input: FileName the source, FileFormat "mpeg" for a ".dat"
// source (any case). The start offset is not part of it (StoredInputOptions).
TInputOptions InputOptionsFor(const TOptionSettings& settings);
// What the job slot keeps: the test input plus StartTimeMs, which takes effect
// only when the tasks are rebuilt at start.
TInputOptions StoredInputOptions(const TOptionSettings& settings);

// The output record: FileName outputPath and every field whose condition
// holds. Throws std::invalid_argument when a numeric text (volume, channels,
// sample rate) is not a number.
TOutputOptions OutputOptionsFor(const TOptionSettings& settings, const std::string& outputPath,
                                TAddMode mode);

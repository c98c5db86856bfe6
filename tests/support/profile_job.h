// A conversion as a user makes it: a target profile with its preselected
// items, added as a job and run by the converter component.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/option_settings.h"

// Adds the source as a job with the profile (and the audio encoder when
// one is named, and the video encoder, bit rate and resolution items) and
// runs the queue: the output's name, the settings and the job's log lines.
// Fails the calling test (gtest assertions) when a step fails.
void RunProfileJob(int profile, const std::string& source, const std::string& out,
                   std::string_view audioEncoder, std::string_view videoEncoder, TOptionSettings& s,
                   std::string& output, std::vector<std::string>* lines,
                   std::string_view videoBitRate = {}, std::string_view resolution = {});

// Adds a job with settings a dialog accepted into the folder `out` and runs
// it, as RunProfileJob does after its dialog.
void RunAcceptedJob(const TOptionSettings& s, const std::string& out, std::string& output,
                    std::vector<std::string>* lines = nullptr);

// The settings a user gets by choosing the profile for source and accepting
// its preselected items; nullopt when the dialog refuses them.
std::optional<TOptionSettings> PreselectedSettings(int profile, const std::string& source,
                                                   const std::string& outputDir);

// The option settings dialog driven by the command line's choices.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_arguments.h"
#include "converter/ffmpeg_vcl.h"
#include "profiles/option_dialog_model.h"

struct TChoiceError {
  std::string Message;
};

// Shows the dialog for settings.ProfileIndex and settings.SourceFileName,
// applies --set (encoder lists first, since choosing an encoder refills other
// lists), --filters and --cut (only with oneFile; the source's duration is
// read through vcl), and confirms. Errors are the dialog's own refusals or
// choices that name nothing in the profile.
std::optional<TChoiceError> ApplyChoices(const TCliRequest& request, bool oneFile,
                                         const std::string& outputDir, TFFmpegVCL& vcl,
                                         TOptionSettings& settings);

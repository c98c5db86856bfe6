// quorvex-cli: the command-line front end.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/info_command.h"
#include "cli/lock_command.h"
#include "cli/profile_command.h"
#include "cli/profile_listing.h"
#include "cli/queue_run.h"
#include "cli/raw_command.h"
#include "cli/stop_signal.h"
#include "cli/terminal_code_set.h"
#include "cli/usage_text.h"
#include "cli/version_command.h"

int main(int argc, char** argv) {
  // The locale comes from the environment before anything is parsed or printed.
  std::setlocale(LC_ALL, "");
  UseTerminalCodeSet();
  // The administrator's lock set-up stands apart from the conversion forms.
  if (argc == 2 && IsLockCommand(argv[1])) return RunLockCommand(argv[1]);
  // argv[0] is dropped, so the parser sees only the arguments.
  const auto parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<TUsageError>(&parsed)) {
    // A usage error prints its message and then the full usage text, both on stderr.
    std::fprintf(stderr, "quorvex-cli: %s\n\n%s", error->Message.c_str(), UsageText());
    return kExitUsage;
  }
  const TCliRequest& request = std::get<TCliRequest>(parsed);
  // The lock is checked after parsing, so a malformed command fails with a usage error first.
  // CheckStartupLock lets the non-media modes through itself, and any nonzero verdict becomes the
  // exit status.
  if (const int locked = CheckStartupLock(request.Mode); locked != 0) return locked;
  switch (request.Mode) {
    case cmHelp:
      std::fputs(UsageText(), stdout);
      return kExitOk;
    case cmVersion:
      return RunVersionCommand();
    case cmListProfiles:
      std::fputs(ProfileListText().c_str(), stdout);
      return kExitOk;
    case cmShowProfile:
      std::fputs(ProfileDetailText(request.Profile).c_str(), stdout);
      return kExitOk;
    case cmInfo:
      return RunInfoCommand(request.Files.at(0));
    case cmProfile: {
      // The stop handler lives only for this block, so only the two converting forms get it.
      TStopSignal stop;  // from here on Ctrl-C stops instead of killing
      return RunProfileCommand(request, stop);
    }
    case cmRaw: {
      TStopSignal stop;
      return RunRawCommand(request, stop);
    }
  }
  // Reached only for a Mode value outside the enumerators handled above.
  return kExitUsage;
}

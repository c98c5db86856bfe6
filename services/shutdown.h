// Powering the computer off after the queue. The window talks to IShutdown;
// the system form runs a power-off command, tests install a recorder.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class IShutdown {
 public:
  virtual ~IShutdown() = default;
  // Whether the system lets this user ask for a power-off (the privilege
  // check); false means the request is not made.
  virtual bool PowerOffAllowed() = 0;
  // Asks the system to power off without asking the applications; true
  // when the request was accepted.
  virtual bool PowerOff() = 0;
};

// The command vector of a power-off: $QUORVEX_SHUTDOWN_COMMAND split at
// blanks (no shell involved) when set, else "systemctl poweroff".
QStringList ShutdownCommand();

// Runs ShutdownCommand(). PowerOffAllowed: the command's program can be
// found and run.
class TSystemShutdown : public IShutdown {
 public:
  bool PowerOffAllowed() override;
  bool PowerOff() override;
};

// The process-wide shut-down interface (TSystemShutdown until replaced).
IShutdown& Shutdown();
// Replaces it; null restores the system form. User-interface thread.
void SetShutdown(std::unique_ptr<IShutdown> shutdown);

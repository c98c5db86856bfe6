#include "services/shutdown.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

std::unique_ptr<IShutdown>& Installed() {
  static std::unique_ptr<IShutdown> shutdown = std::make_unique<TSystemShutdown>();
  return shutdown;
}

}  // namespace

QStringList ShutdownCommand() {
  const QString custom = qEnvironmentVariable("QUORVEX_SHUTDOWN_COMMAND").trimmed();
  if (!custom.isEmpty()) return QProcess::splitCommand(custom);
  return {"systemctl", "poweroff"};
}

bool TSystemShutdown::PowerOffAllowed() {
  const QStringList command = ShutdownCommand();
  return !command.isEmpty() && !QStandardPaths::findExecutable(command.front()).isEmpty();
}

bool TSystemShutdown::PowerOff() {
  QStringList command = ShutdownCommand();
  if (command.isEmpty()) return false;
  const QString program = command.takeFirst();
  // Detached: the system ends this process itself, and the window must not
  // wait for a command that may never return.
  return QProcess::startDetached(program, command);
}

IShutdown& Shutdown() { return *Installed(); }

void SetShutdown(std::unique_ptr<IShutdown> shutdown) {
  Installed() = shutdown ? std::move(shutdown) : std::make_unique<TSystemShutdown>();
}

/*
 * Calls every entry's Release, if set, then clears the list.
 */
#include "engine/hook_modules.h"

void ReleaseHookModules(std::vector<THookEntry>& modules) {
  for (THookEntry& entry : modules)
    if (entry.Release) entry.Release(entry.Context);
  modules.clear();
}

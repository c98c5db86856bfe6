// Loading the codec libraries for a test.
#pragma once

// Loads the required libraries from the system unless they are loaded
// already; throws std::runtime_error with the loader's message when that
// fails, which fails the calling test.
void EnsureLibrariesLoaded();

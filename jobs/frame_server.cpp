/*
 * Tells whether a source path names a frame-server script by its extension.
 */
#include "jobs/frame_server.h"

#include "jobs/output_naming.h"

bool IsFrameServerScript(std::string_view path) { return FileExtension(path) == ".avs"; }

// Placeholder until the option dispatcher lands; replaced whole by it.
#include "engine/codec_options.h"

bool SetCodecOption(TCustomFFmpeg&, const std::string&, const std::string&) { return false; }
bool SetCodecOptionInt(TCustomFFmpeg&, const std::string&, long long) { return false; }
void CopyContextOptions(TCustomFFmpeg&, void*, void*, int) {}

// Container metadata maps and the output headers a run writes once its
// streams are set up.
#pragma once

class TCustomFFmpeg;

// "map_meta_data": container metadata from an input to an output.
void ApplyMetaDataMaps(TCustomFFmpeg& e);
// Writes the headers with the muxing options; logs the SDP of "rtp" outputs.
void WriteOutputHeaders(TCustomFFmpeg& e);

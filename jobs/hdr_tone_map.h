// HDR sources into 8-bit pictures: tone-mapped to SDR BT.709 rather than
// cut to 8 bits, which shows PQ or HLG numbers as SDR ones (washed out,
// grey). Outputs that keep 10 bits keep the source's HDR description.
#pragma once

#include <string>
#include <string_view>

#include "converter/task_records.h"

struct AVFormatContext;

// The chain placed before the user's filters: to linear light at 100 nits,
// BT.709 primaries, the filmic "hable" curve, back to BT.709 in TV range.
inline constexpr std::string_view kToneMapChain =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

inline constexpr std::string_view kToneMapLogLine =
    "源文件是HDR视频，输出为8位：已转换为标准动态范围(SDR, BT.709)。";

// Whether the source's first picture stream is HDR (PQ or HLG transfer).
bool IsHdrSource(const AVFormatContext& source);

// Whether the output's pictures have 8 bits: a pixel format line of 8 bits,
// else an encoder (named, or the container's own for an empty or automatic
// name) without any deeper format.
bool WritesEightBits(const TOutputOptions& output, const std::string& outputPath);

// Puts the tone mapping in front of the output's filters and describes the
// pictures as BT.709.
void AddToneMapping(TOutputOptions& output);

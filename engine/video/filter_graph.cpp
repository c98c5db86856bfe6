/*
 * Builds an input stream's video filter graph and moves pictures through it. SetupFilterGraph
 * chains a buffer source, an optional scale, an optional setsar, then either the user's
 * description or a direct link, and ends in a sink that accepts one format. After configuring the
 * graph, it resizes the encoder to the delivered size plus the pads. It then moves the graph, both
 * endpoints and two working frames into the input stream. PushPicture feeds pictures through
 * FilterFrame, and FetchFilteredPicture pulls results into FilterPicture until the next fetch or
 * ReleaseFilteredPicture drops them.
 */
#include "engine/video/filter_graph.h"

#include <memory>
#include <string>

#include "common/printf.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"
#include "engine/options/scaler_flags.h"
#include "engine/core/stream_contexts.h"
#include "libbinding/ffapi.h"

namespace {

// This is the time base of the buffer source and of ist.Pts, so every timestamp entering or
// leaving the graph is in microseconds.
constexpr AVRational kMicroseconds{1, 1000000};

const char* const kCropWithFilters = "Cannot enable crop options and filters at the same time.";
const char* const kPadWithResizing =
    "Cannot enable pad options and the filters which resize frame at the same time. "
    "(crop, rotate, scale, transpose, etc.)";

using TInOutPtr = TFilterInOutPtr;

// An empty args string passes null, so the filter keeps its defaults. The result is null for an
// unknown filter name or a failed creation.
AVFilterContext* CreateFilter(AVFilterGraph* graph, const char* type, const char* name,
                              const std::string& args) {
  const AVFilter* filter = ff.avfilter_get_by_name(type);
  if (!filter) return nullptr;
  AVFilterContext* context = nullptr;
  if (ff.avfilter_graph_create_filter(&context, filter, name, args.empty() ? nullptr : args.c_str(),
                                      nullptr, graph) < 0)
    return nullptr;
  return context;
}

// The sink takes exactly one pixel format, so the graph converts to the
// encoder's format itself.
AVFilterContext* CreateSink(AVFilterGraph* graph, AVPixelFormat format) {
  AVFilterContext* sink = CreateFilter(graph, "buffersink", "out", {});
  if (!sink) return nullptr;
  // The option takes a raw array of int formats, and its byte size gives the count, here one.
  const int formats[] = {format};
  if (ff.av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                        sizeof(formats), AV_OPT_SEARCH_CHILDREN) < 0)
    return nullptr;
  return sink;
}

// Parses the user's description between the current end of the chain
// ("in") and the sink ("out").
bool ParseDescription(AVFilterGraph* graph, const std::string& description, AVFilterContext* end,
                      AVFilterContext* sink) {
  TInOutPtr outputs(ff.avfilter_inout_alloc());
  TInOutPtr inputs(ff.avfilter_inout_alloc());
  if (!outputs || !inputs) return false;
  outputs->name = ff.av_strdup("in");
  outputs->filter_ctx = end;
  outputs->pad_idx = 0;
  inputs->name = ff.av_strdup("out");
  inputs->filter_ctx = sink;
  inputs->pad_idx = 0;
  if (!outputs->name || !inputs->name) return false;
  // From here the parser owns both lists and may rewrite the pointers, so the lists are freed
  // through the updated variables.
  AVFilterInOut* in = inputs.release();
  AVFilterInOut* out = outputs.release();
  int ret = ff.avfilter_graph_parse_ptr(graph, description.c_str(), &in, &out, nullptr);
  // Whatever the parser left unconnected comes back in the lists.
  ff.avfilter_inout_free(&in);
  ff.avfilter_inout_free(&out);
  return ret >= 0;
}

}  // namespace

int SetupFilterGraph(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist) {
  if (e.CropTop != 0 || e.CropBottom != 0 || e.CropLeft != 0 || e.CropRight != 0) {
    e.LastError = kCropWithFilters;
    return -1;
  }
  AVCodecContext* dec = DecoderContext(e, ist);
  AVCodecContext* enc = EncoderContext(e, ost);

  TFilterGraphPtr graph(ff.avfilter_graph_alloc());
  if (!graph) return -1;

  AVRational aspect = dec->sample_aspect_ratio;
  // A missing or invalid sample aspect is passed on as 0/1, meaning unset.
  if (aspect.num <= 0 || aspect.den <= 0) aspect = {0, 1};
  // Pictures come in upright (pre-processing turned them).
  const bool across = ist.Rotation % 180 == 90;
  const int sourceWidth = across ? dec->height : dec->width;
  const int sourceHeight = across ? dec->width : dec->height;
  if (across && aspect.num > 0) aspect = {aspect.den, aspect.num};
  AVFilterContext* source =
      CreateFilter(graph.get(), "buffer", "src",
                   Printf("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                          sourceWidth, sourceHeight, int(dec->pix_fmt), kMicroseconds.num,
                          kMicroseconds.den, aspect.num, aspect.den));
  AVFilterContext* sink = source ? CreateSink(graph.get(), enc->pix_fmt) : nullptr;
  if (!sink) return -1;
  AVFilterContext* end = source;

  const unsigned swsFlags = ScalerOptionFlags(e);
  // The output stream's borders: the engine's pads or the shape fit's.
  const int padWidth = ost.PadLeft + ost.PadRight;
  const int padHeight = ost.PadTop + ost.PadBottom;
  // Scaling is only needed when the encoder size differs from the source plus the borders.
  // Example: an encoder of 1280x720 with PadTop and PadBottom of 60 each takes a 1280x600 source
  // as is, but scales a 1920x800 source to 1280x600.
  if (enc->width != sourceWidth + padWidth || enc->height != sourceHeight + padHeight) {
    AVFilterContext* scale = CreateFilter(graph.get(), "scale", "scale",
                                          Printf("%d:%d:sws_flags=%d", enc->width - padWidth,
                                                 enc->height - padHeight, int(swsFlags)));
    if (!scale || ff.avfilter_link(end, 0, scale, 0) < 0) return -1;
    end = scale;
  }
  // The pictures leave with the encoder's pixel shape, which already shows
  // the source undistorted; the scaler's own guess would override it.
  if (enc->sample_aspect_ratio.num > 0) {
    AVFilterContext* shape = CreateFilter(
        graph.get(), "setsar", "shape",
        Printf("sar=%d/%d:max=255", enc->sample_aspect_ratio.num, enc->sample_aspect_ratio.den));
    if (!shape || ff.avfilter_link(end, 0, shape, 0) < 0) return -1;
    end = shape;
  }

  // The same flags then also apply to scale filters the graph inserts on its own, such as the
  // format conversion in front of the sink.
  graph->scale_sws_opts = ff.av_strdup(Printf("sws_flags=%d", int(swsFlags)).c_str());
  if (!graph->scale_sws_opts) return -1;

  // A description is parsed between the last built filter and the sink. Without one, the chain
  // links straight into the sink.
  if (!e.VideoFilters.empty()) {
    if (!ParseDescription(graph.get(), e.VideoFilters, end, sink)) return -1;
  } else if (ff.avfilter_link(end, 0, sink, 0) < 0) {
    return -1;
  }
  if (ff.avfilter_graph_config(graph.get(), nullptr) < 0) return -1;

  const int filteredWidth = ff.av_buffersink_get_w(sink);
  const int filteredHeight = ff.av_buffersink_get_h(sink);
  // With pads, the delivered picture must be exactly the inner area computed above. Without pads,
  // the encoder simply adopts the filtered size.
  const bool noPads = padWidth + padHeight == 0;
  if (!noPads &&
      !(filteredWidth == enc->width - padWidth && filteredHeight == enc->height - padHeight)) {
    e.LastError = kPadWithResizing;
    return -1;
  }
  enc->width = filteredWidth + padWidth;
  enc->height = filteredHeight + padHeight;

  // Both frames are allocated before anything is moved, so a failure here leaves the stream's
  // previous graph fields untouched.
  TFramePtr pushFrame(ff.av_frame_alloc());
  TFramePtr picture(ff.av_frame_alloc());
  if (!pushFrame || !picture) return -1;
  ist.FilterGraph = std::move(graph);
  ist.InputFilter = source;
  ist.OutputFilter = sink;
  ist.FilterFrame = std::move(pushFrame);
  ist.FilterPicture = std::move(picture);
  ist.HasFilterFrame = false;
  return 0;
}

int PushPicture(InputStream& ist, const AVFrame* picture, std::int64_t pts,
                AVRational sampleAspectRatio) {
  if (!ist.InputFilter || !ist.FilterFrame || !picture) return AVERROR(EINVAL);
  AVFrame* frame = ist.FilterFrame.get();
  // Any earlier content is dropped first. A new reference then lets pts and aspect be set without
  // touching the caller's picture.
  ff.av_frame_unref(frame);
  int ret = ff.av_frame_ref(frame, picture);
  if (ret < 0) return ret;
  frame->pts = pts;
  frame->sample_aspect_ratio = sampleAspectRatio;
  // FilterFrame is unreferenced afterwards whatever the result, so it is empty for the next push.
  ret = ff.av_buffersrc_add_frame_flags(ist.InputFilter, frame, 0);
  ff.av_frame_unref(frame);
  return ret;
}

bool FetchFilteredPicture(InputStream& ist, AVFrame* frame) {
  if (!ist.OutputFilter || !ist.FilterPicture || !frame) return false;
  ReleaseFilteredPicture(ist);
  AVFrame* picture = ist.FilterPicture.get();
  if (ff.av_buffersink_get_frame(ist.OutputFilter, picture) < 0) return false;
  ff.av_frame_unref(frame);
  // If the reference fails, the picture just taken is dropped rather than kept, and HasFilterFrame
  // stays false.
  if (ff.av_frame_ref(frame, picture) < 0) {
    ff.av_frame_unref(picture);
    return false;
  }
  // A picture without a timestamp leaves ist.Pts unchanged. Example: pts 3003 in time base 1/30000
  // becomes 100100 µs.
  if (picture->pts != AV_NOPTS_VALUE)
    ist.Pts = ff.av_rescale_q(picture->pts, ff.av_buffersink_get_time_base(ist.OutputFilter),
                              kMicroseconds);
  ist.HasFilterFrame = true;
  return true;
}

void ReleaseFilteredPicture(InputStream& ist) {
  if (ist.FilterPicture) ff.av_frame_unref(ist.FilterPicture.get());
  ist.HasFilterFrame = false;
}

// The profiles of today's formats through the converter component, made the
// way the program makes them from a profile's preselected items, against
// the direct pipeline of library calls (direct_transcode.h) and against the
// converters installed beside it (gst-launch-1.0, HandBrakeCLI) doing the
// same work. Every conversion runs in a process of its own; the set-ups of
// a comparison alternate, the order reversing every round.
//
//   bench_today_formats [--runs N] [--seconds S] [--hd-seconds S] [--part 1|2|3|all]
//                       [--only SET-UP]
//
// 1: the H.264 MP4 profile on a 640x480 and a 1920x1080 fixture: engine,
//    direct pipeline, GStreamer, HandBrake. 2: the H.265, VP9 and AV1
//    profiles against HandBrake with the same encoder, speed and quality.
// 3: the re-wrapping profile against the H.264 profile, and whether the
//    re-wrapped streams are the source's packets bit for bit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/bench_stats.h"
#include "bench/child_run.h"
#include "bench/direct_transcode.h"
#include "bench/encoder_settings.h"
#include "bench/library_checks.h"
#include "bench/machine_share.h"
#include "bench/pipeline_cases.h"
#include "converter/codec_threads.h"
#include "converter/ffmpeg_vcl.h"
#include "engine/core/encoder_aliases.h"
#include "engine/core/library_handles.h"
#include "jobs/job_records.h"
#include "libbinding/ffapi.h"
#include "profiles/option_mapping.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The command-line settings, with the values used when an option is absent: three rounds, a 30 s
// fixture at 640x480, a 10 s fixture at 1920x1080, every part and every set-up.
struct TArguments {
  int Runs = 3;
  double Seconds = 30;
  double HdSeconds = 10;
  std::string Part = "all";
  std::string Only;  // one set-up's name; empty: all
};

// Fills a TArguments through ParseBenchOptions, each option's handler clamping its value: --runs
// below 1 becomes 1, and so does a value atoi cannot read, since atoi gives 0; --seconds and
// --hd-seconds below 1 become 1.0. So "--runs 0" still gives one round.
TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(
      argc, argv,
      "usage: bench_today_formats [--runs N] [--seconds S] [--hd-seconds S] [--part 1|2|3|all] "
      "[--only SET-UP]",
      {{"--runs", [&](const char* v) { a.Runs = std::max(1, std::atoi(v)); }},
       {"--seconds", [&](const char* v) { a.Seconds = std::max(1.0, std::atof(v)); }},
       {"--hd-seconds", [&](const char* v) { a.HdSeconds = std::max(1.0, std::atof(v)); }},
       {"--part", [&](const char* v) { a.Part = v; }},
       {"--only", [&](const char* v) { a.Only = v; }}});
  // --part is checked only after every option is read, so a wrong value ends the bench through
  // main's catch before any fixture is made.
  if (a.Part != "1" && a.Part != "2" && a.Part != "3" && a.Part != "all")
    throw std::runtime_error("--part takes 1, 2, 3 or all");
  return a;
}

// The size in bytes of the file at path, or -1 when stat fails; RunRounds treats -1 and 0 alike as
// no output.
long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Runs work in a child through RunInChild and turns a failed run into an exception carrying the
// child's text, so a caller only ever gets a successful run and can read Text as the string the
// work returned.
TChildRun MustRun(const std::string& what, const std::function<std::string()>& work) {
  TChildRun run = RunInChild(work);
  if (!run.Ok) throw std::runtime_error(what + " failed: " + run.Text);
  return run;
}

// ---- Settings as the codecs and the muxer hold them --------------------

// The own options that decide an encoder's or a muxer's work, where its
// table has them.
constexpr const char* kVideoOptionNames[] = {"preset",   "crf",  "cpu-used", "row-mt",
                                             "deadline", "tune", "profile",  "tile-columns"};

// Appends " name=value" for each listed option that the object at privateData has in its option
// table and whose value is not empty. The av_opt_find test skips options an encoder lacks, so one
// name list serves every encoder. A null privateData gives the empty string.
std::string OwnOptions(void* privateData, std::initializer_list<const char*> names) {
  std::string text;
  if (!privateData) return text;
  for (const char* name : names) {
    if (!ff.av_opt_find(privateData, name, nullptr, 0, 0)) continue;
    uint8_t* value = nullptr;
    // av_opt_get allocates the value's text, which is freed with av_free even when it is empty and
    // nothing is appended.
    if (ff.av_opt_get(privateData, name, 0, &value) >= 0 && value) {
      if (*value) text += std::string(" ") + name + "=" + reinterpret_cast<const char*>(value);
      ff.av_free(value);
    }
  }
  return text;
}

// DescribeCodecs, then the video encoder's own options and tag and the
// muxer's flags: what a constant-quality encoder's work depends on.
std::string FullDescription(const AVCodecContext* videoEncoder, const AVCodecContext* audioEncoder,
                            const AVCodecContext* videoDecoder, const AVCodecContext* audioDecoder,
                            const AVFormatContext* muxer) {
  // Each part below is appended only when its context is given, so a null video encoder or a null
  // muxer just shortens the text.
  std::string text = DescribeCodecs(videoEncoder, audioEncoder, videoDecoder, audioDecoder);
  if (videoEncoder) {
    text += "; video options";
    // Each name is asked for on its own, so the text follows the order of kVideoOptionNames, e.g.
    // " preset=medium crf=23" for an encoder that has only those two.
    for (const char* name : kVideoOptionNames) text += OwnOptions(videoEncoder->priv_data, {name});
    // codec_tag holds four characters with the first in the lowest byte; a tag of 0 means none is
    // set, and then nothing is written.
    const unsigned tag = videoEncoder->codec_tag;
    if (tag) {
      // The lowest byte becomes the first character and the highest the fourth; the fifth entry,
      // 0, ends the C string.
      const char four[5] = {char(tag & 0xff), char((tag >> 8) & 0xff), char((tag >> 16) & 0xff),
                            char(tag >> 24), 0};
      text += std::string(" tag ") + four;
    }
  }
  // The muxer must be an output context, since its oformat is read directly; only its format's
  // name and its movflags describe it.
  if (muxer)
    text +=
        "; muxer " + std::string(muxer->oformat->name) + OwnOptions(muxer->priv_data, {"movflags"});
  return text;
}

// ---- The profiles -------------------------------------------------------

// The output record the program makes for `profile` with its preselected items.
TOutputOptions ProfileRecord(int profile) {
  // The program's own path from profile to record: preselected items are applied to fresh
  // settings. A true return from ApplySelection counts as a refusal and ends the bench with an
  // exception.
  TOptionSettings settings;
  settings.ProfileIndex = profile;
  if (ApplySelection(PreselectedSelection(profile), settings))
    throw std::runtime_error("profile " + std::to_string(profile) + " refused its own items");
  // The record is made for the name "out" plus the profile's extension; EngineConvert later sets
  // FileName to the real output path.
  return OutputOptionsFor(settings, "out" + std::string(Profile(profile).Extension), amOneFile);
}

std::string Extension(int profile) { return std::string(Profile(profile).Extension); }

// The library encoder a record's name stands for ("libfaac" is "aac"), as
// the engine resolves it; empty when this build has none.
std::string EncoderName(const std::string& name) {
  // Resolves the name through the engine's own lookup, so the direct pipeline gets the same
  // library encoder the engine would. A null result gives "", which PartModern uses to skip a
  // profile.
  const AVCodec* codec = FindOutputEncoderByName(name, true);
  return codec ? codec->name : "";
}

// The direct pipeline's settings from a record of a profile of today's
// formats: encoders, bit rates, tag and the option-list lines.
TDirectSettings DirectFor(const TOutputOptions& o) {
  // Bit rates, sample rate and channel count that are not positive in the record all become 0
  // here. A group size is set only when the record's is positive. Threads starts at 0, and
  // DirectSetup sets it again.
  TDirectSettings d;
  d.VideoEncoder = EncoderName(o.VideoCodec);
  d.VideoBitRate = o.VideoBitrate > 0 ? o.VideoBitrate : 0;
  d.GroupSize.reset();
  if (o.GroupSize > 0) d.GroupSize = o.GroupSize;
  d.AudioEncoder = EncoderName(o.AudioCodec);
  d.AudioBitRate = o.AudioBitrate > 0 ? o.AudioBitrate : 0;
  d.SampleRate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 0;
  d.Channels = o.AudioChannels > 0 ? o.AudioChannels : 0;
  d.VideoTag = o.VideoTag;
  d.Threads = 0;
  // ExtOptions holds one name=value per line. pix_fmt becomes the pixel format, movflags goes to
  // the muxer, and every other name goes to the video encoder. E.g.
  // "preset=medium\ncrf=23\nmovflags=+faststart" gives two video options and one muxer option.
  std::istringstream lines(o.ExtOptions);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    // Empty lines and lines without '=' are skipped.
    if (line.empty() || equals == std::string::npos) continue;
    // Only the first '=' splits a line, so a value may itself hold '='.
    const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
    if (name == "pix_fmt")
      d.PixelFormat = value;
    else if (name == "movflags")
      d.MuxerOptions.emplace_back(name, value);
    else
      d.VideoOptions.emplace_back(name, value);
  }
  // The direct pipeline describes its codecs with the same function as EngineConvert, so
  // CompareSettings sets texts of one shape side by side.
  d.Describe = FullDescription;
  return d;
}

// The option-list lines of a record on one line.
std::string Lines(const TOutputOptions& o) {
  // Newlines become spaces, so a record's option lines print on one line.
  std::string text = o.ExtOptions;
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// ---- The engine through the converter component -------------------------

struct TRunEnd {
  // Shared between EngineConvert, which waits on Changed, and the component's OnTerminate
  // callback; every field is read and written only while Lock is held.
  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  std::string Failure;
};

// One conversion the way the program runs it (automatic codec threads, the
// pipelined transcode, one task). Returns FullDescription of the task once
// its output is set, before the start.
std::string EngineConvert(const std::string& source, const std::string& output,
                          const TOutputOptions& record) {
  // end is declared before vcl, so it is destroyed after the component whose OnTerminate callback
  // holds a reference to it.
  TRunEnd end;
  TFFmpegVCL vcl;
  if (!vcl.LoadLibraries("")) throw std::runtime_error(vcl.LastErrorMessage);
  vcl.SetCodecThreadCount(0);
  vcl.SetSingleLoop(false);
  vcl.SetLogLevel(llQuiet);
  // The callback gets a task index. Index -1 is taken as the end of the whole conversion and wakes
  // the waiter. A task counts as failed when it raised an exception or did not finish, and only
  // the first failure's message is kept.
  vcl.OnTerminate = [&end](int index, bool finished, bool exception, const std::string& message) {
    std::lock_guard guard(end.Lock);
    if (index >= 0 && (exception || !finished) && end.Failure.empty())
      end.Failure = "task " + std::to_string(index) + ": " + message;
    if (index == -1) {
      end.Ended = true;
      end.Changed.notify_all();
    }
  };
  const int index = vcl.AddInput(source);
  // A negative index means the input was refused; the component's last error message goes into the
  // exception.
  if (index < 0) throw std::runtime_error("AddInput: " + vcl.LastErrorMessage);
  TOutputOptions out = record;
  out.FileName = output;
  if (!vcl.SetOutput(index, output, &out))
    throw std::runtime_error("SetOutput: " + vcl.LastErrorMessage);
  // With one input added, the task is at index 0. Its codec contexts exist once SetOutput has
  // succeeded, so they are read here, before StartConvert.
  const TFFmpeg& task = vcl.Tasks.Get(0);
  const AVCodecContext* found[2][2] = {};  // [encoder, decoder][video, audio]
  // Scans every stream slot of file 0 on both sides and keeps the first video and the first audio
  // context of each. Subtitle and data streams give kind -1 and are passed over. A side without
  // such a stream leaves a null that FullDescription skips.
  for (int s = 0; s < MaxStreamsPerFile; ++s)
    for (int side = 0; side < 2; ++side) {
      const AVCodecContext* c =
          side == 0 ? task.OutputCodecContext(0, s) : task.InputCodecContext(0, s);
      if (!c) continue;
      const int kind = c->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                       : c->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                             : -1;
      if (kind >= 0 && !found[side][kind]) found[side][kind] = c;
    }
  const std::string description =
      FullDescription(found[0][0], found[0][1], found[1][0], found[1][1], task.OutputFiles[0]);
  // The wait's predicate covers spurious wake-ups and an end that arrives before the wait begins,
  // since Ended is then already true.
  vcl.StartConvert(1);
  std::unique_lock lock(end.Lock);
  end.Changed.wait(lock, [&] { return end.Ended; });
  // Failure is read after the wait while Lock is still held, so no late callback can change it
  // meanwhile.
  if (!end.Failure.empty()) throw std::runtime_error(end.Failure);
  return description;
}

// ---- Other programs -------------------------------------------------------

bool Installed(const std::string& program) {
  // Looks in each PATH entry for an executable file named program. With PATH unset it looks in
  // /usr/bin and /bin. Empty entries are skipped rather than taken as the current folder.
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Seconds on the given clock as one double; RunProgram uses CLOCK_MONOTONIC so its wall times do
// not jump when the system clock is set.
double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Reads the whole file and keeps its last `bytes` characters; a file that cannot be opened gives
// an empty string.
std::string Tail(const std::string& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// Wall-clock limit for one external program, 15 minutes.
constexpr double kProgramLimit = 900;  // s

// Runs the program with its output in `log`; wall time from start to exit,
// CPU time and peak of the process (and any it waited for). Ok when it
// exits with 0; Text then empty, else the log's end.
TChildRun RunProgram(const std::vector<std::string>& args, const std::string& log) {
  // Pending stdio output is written out before fork, so the child does not start with a copy of
  // it.
  std::fflush(nullptr);
  const double start = Now(CLOCK_MONOTONIC);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // In the child, stdout and stderr go to the log and stdin reads /dev/null, so the program gets
  // no input from the terminal. If the log cannot be opened, the program writes to the outputs it
  // inherited.
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (none >= 0) dup2(none, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH for argv[0]. If it returns, the child ends with status 127 through
    // _exit, which runs none of the copied process's exit handlers or stdio flushes.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // A program that stalls is ended after kProgramLimit; the run then fails.
  int status = 0;
  rusage usage{};
  bool ended = false;
  // Polls every 20 ms with WNOHANG so the limit can be checked while the program runs. wait4 fills
  // usage with the program's resources once it is reaped. SIGKILL is sent once, and the loop goes
  // on until the killed program is reaped.
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (!ended && Now(CLOCK_MONOTONIC) - start > kProgramLimit) {
      kill(pid, SIGKILL);
      ended = true;
    }
    const timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
  }
  TChildRun run;
  run.WallSeconds = Now(CLOCK_MONOTONIC) - start;
  // CPU time is user plus system time, with seconds and microseconds summed apart: 1.6 s user and
  // 0.7 s system give 1 + 0 + (600000 + 700000) / 1e6 = 2.3 s.
  run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is in kilobytes on Linux; RunRounds divides it by 1024 for megabytes.
  run.MaxRssKb = usage.ru_maxrss;
  // A killed program ends by a signal, so WIFEXITED is false and the run fails, with "stalled,
  // ended; " before the log's last 600 characters.
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.Ok) run.Text = (ended ? "stalled, ended; " : "") + Tail(log, 600);
  return run;
}

// gst-inspect-1.0 --exists exits with 0 only when the element is present; its output is thrown
// away.
bool GstElement(const std::string& name) {
  return RunProgram({"gst-inspect-1.0", "--exists", name}, "/dev/null").Ok;
}

// ---- What an output holds -------------------------------------------------

struct TStreamSummary {
  std::string Kind, Codec;
  // Packets, key packets and payload bytes count what av_read_frame delivers for the stream.
  long Packets = 0, Keys = 0;
  long long Bytes = 0;
  std::uint64_t Hash = 1469598103934665603ull;  // FNV-1a of the payloads in order
};

struct TFileSummary {
  std::vector<TStreamSummary> Streams;
  std::string Picture;  // "640x480 yuv420p"
  std::string Layout;   // MP4: where the index lies
  std::string Encoder;  // the settings x264 and x265 write into the stream
};

// One "S" line per stream, then a "P", an "L" and an "E" line. This lets a summary made in a child
// come back as that child's text, for Deserialize to read.
std::string Serialize(const TFileSummary& f) {
  std::ostringstream out;
  for (const TStreamSummary& s : f.Streams)
    out << "S " << s.Kind << ' ' << s.Codec << ' ' << s.Packets << ' ' << s.Keys << ' ' << s.Bytes
        << ' ' << s.Hash << '\n';
  out << "P " << f.Picture << "\nL " << f.Layout << "\nE " << f.Encoder << '\n';
  return out.str();
}

// The tag and its space are dropped from each line. The rest of a P, L or E line is kept whole,
// spaces included. S lines are read with >>, so Kind and Codec are each read as one word. Lines
// shorter than two characters and unknown tags are skipped.
TFileSummary Deserialize(const std::string& text) {
  TFileSummary f;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2) continue;
    const std::string rest = line.substr(2);
    if (line[0] == 'S') {
      TStreamSummary s;
      std::istringstream(rest) >> s.Kind >> s.Codec >> s.Packets >> s.Keys >> s.Bytes >> s.Hash;
      f.Streams.push_back(s);
    } else if (line[0] == 'P') {
      f.Picture = rest;
    } else if (line[0] == 'L') {
      f.Layout = rest;
    } else if (line[0] == 'E') {
      f.Encoder = rest;
    }
  }
  return f;
}

// The top-level boxes of an MP4 in order, e.g. "ftyp moov mdat".
std::string Mp4Boxes(const std::string& bytes) {
  std::string order;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    auto byte = [&](std::size_t i) { return std::uint64_t(std::uint8_t(bytes[at + i])); };
    std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    const std::string type = bytes.substr(at + 4, 4);
    // When the 16 bytes are not all there, size stays 1 and the walk stops at the next check.
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | byte(i);
    }
    // A size below 8, including 0, which stands for a box running to the end of the file, stops
    // the walk.
    if (size < 8) break;
    if (type != "free") order += (order.empty() ? "" : " ") + type;
    // A size past the end of the bytes is not checked here; the loop condition then ends the walk.
    at += size;
  }
  return order;
}

// x264 and x265 write their settings into the stream as text.
std::string EncoderText(const std::string& bytes) {
  // x264's mark is looked for first, and the first mark found decides. The text runs from the mark
  // to the first byte outside printable ASCII.
  for (const char* mark : {"x264 - core", "x265 (build"}) {
    const std::size_t at = bytes.find(mark);
    if (at == std::string::npos) continue;
    std::size_t end = at;
    auto printable = [&](std::size_t i) {
      return std::uint8_t(bytes[i]) >= 0x20 && std::uint8_t(bytes[i]) < 0x7f;
    };
    while (end < bytes.size() && printable(end)) ++end;
    std::string text = bytes.substr(at, end - at);
    const std::size_t options = text.find("options: ");
    // Everything up to "options: " is dropped, leaving space-separated key=value settings for
    // EncoderTextDifferences; when "options: " is absent, the whole text is returned.
    return options == std::string::npos ? text : text.substr(options + 9);
  }
  return "";
}

TFileSummary Summarize(const std::string& path) {
  TFileSummary f;
  AVFormatContext* raw = nullptr;
  Check(ff.avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "open output");
  TOpenedInputPtr in(raw);
  Check(ff.avformat_find_stream_info(raw, nullptr), "stream info");
  // One summary per container stream in stream order, so a packet's stream_index picks its summary
  // directly; Picture comes from the first video stream only.
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVCodecParameters* par = raw->streams[i]->codecpar;
    TStreamSummary s;
    s.Kind = par->codec_type == AVMEDIA_TYPE_VIDEO      ? "video"
             : par->codec_type == AVMEDIA_TYPE_AUDIO    ? "audio"
             : par->codec_type == AVMEDIA_TYPE_SUBTITLE ? "subtitle"
                                                        : "data";
    s.Codec = ff.avcodec_get_name(par->codec_id);
    f.Streams.push_back(s);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && f.Picture.empty()) {
      const char* format = ff.av_get_pix_fmt_name(AVPixelFormat(par->format));
      f.Picture = std::to_string(par->width) + "x" + std::to_string(par->height) + " " +
                  (format ? format : "?");
    }
  }
  TPacketPtr packet(Need(ff.av_packet_alloc(), "packet"));
  // Reads every packet to the end. The one packet is unreferenced after each use so it can be
  // filled again. Packets with an index outside the streams are not counted.
  while (ff.av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index >= 0 && std::size_t(packet->stream_index) < f.Streams.size()) {
      TStreamSummary& s = f.Streams[std::size_t(packet->stream_index)];
      ++s.Packets;
      if (packet->flags & AV_PKT_FLAG_KEY) ++s.Keys;
      s.Bytes += packet->size;
      // FNV-1a for each byte: xor it into the hash, then multiply by the 64-bit FNV prime,
      // wrapping modulo 2^64; the hash therefore depends on the order of the bytes.
      for (int i = 0; i < packet->size; ++i) {
        s.Hash ^= packet->data[i];
        s.Hash *= 1099511628211ull;
      }
    }
    ff.av_packet_unref(packet.get());
  }
  // The whole file is read again as raw bytes for the box layout and the encoder's text.
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string name(raw->iformat->name);
  // The MP4 demuxer's name lists several related formats, so the test looks for "mp4" inside the
  // name rather than for an equal name.
  if (name.find("mp4") != std::string::npos) {
    const std::string boxes = Mp4Boxes(bytes);
    // When a box is absent, find gives npos, the largest value: a moov with no mdat found reads as
    // index first, and neither found reads as index last.
    const std::size_t moov = boxes.find("moov"), mdat = boxes.find("mdat");
    f.Layout = boxes + (moov < mdat ? " (index first)" : " (index last)");
  } else {
    f.Layout = name;
  }
  f.Encoder = EncoderText(bytes);
  return f;
}

// The summary is made in a child, so this process takes on none of the libraries' threads or
// memory; it comes back serialized as the child's text.
TFileSummary SummarizeInChild(const std::string& path) {
  return Deserialize(MustRun("reading " + path, [&] { return Serialize(Summarize(path)); }).Text);
}

// E.g. "640x480 yuv420p, ftyp moov mdat (index first); video h264 750 packets (30 key) 5000000 B".
std::string Describe(const TFileSummary& f) {
  std::string text = f.Picture + ", " + f.Layout;
  for (const TStreamSummary& s : f.Streams) {
    // snprintf cuts one stream's part at 199 characters.
    char part[200];
    std::snprintf(part, sizeof(part), "; %s %s %ld packets (%ld key) %lld B", s.Kind.c_str(),
                  s.Codec.c_str(), s.Packets, s.Keys, s.Bytes);
    text += part;
  }
  return text;
}

// Settings of the encoder's own text that differ from `reference`'s, threads
// aside ("key=value (reference value)").
std::string EncoderTextDifferences(const std::string& text, const std::string& reference) {
  // Splits on whitespace into key/value pairs; a token without '=' is a flag with an empty value.
  auto tokens = [](const std::string& t) {
    std::vector<std::pair<std::string, std::string>> list;
    std::istringstream in(t);
    for (std::string token; in >> token;) {
      const std::size_t equals = token.find('=');
      list.emplace_back(token.substr(0, equals),
                        equals == std::string::npos ? "" : token.substr(equals + 1));
    }
    return list;
  };
  // Thread settings follow the machine and each set-up's own thread choice, so they are not
  // reported.
  static const std::string kThreadKeys[] = {"threads",    "lookahead_threads", "sliced_threads",
                                            "numa-pools", "frame-threads",     "pools"};
  const auto mine = tokens(text), theirs = tokens(reference);
  std::string out;
  // Only keys in text are checked, so a key that only reference holds is not reported. A key
  // missing from reference reads e.g. " weightb (none)", and a changed one " ref=3 (2)".
  for (const auto& [key, value] : mine) {
    if (std::find(std::begin(kThreadKeys), std::end(kThreadKeys), key) != std::end(kThreadKeys))
      continue;
    auto it =
        std::find_if(theirs.begin(), theirs.end(), [&](const auto& p) { return p.first == key; });
    if (it == theirs.end())
      out += " " + key + (value.empty() ? "" : "=" + value) + " (none)";
    else if (it->second != value)
      out += " " + key + "=" + value + " (" + it->second + ")";
  }
  return out;
}

// ---- Rounds of set-ups ---------------------------------------------------

struct TSetup {
  // Shown in the output, used as the folder of the set-up's files, and matched by --only and
  // IndexOf.
  std::string Name;
  // Converts the source into the output; Text of the result is a settings
  // description (may be empty).
  std::function<TChildRun(const std::string& output, const std::string& log)> Run;
  // The output file's extension with its dot, e.g. ".mp4".
  std::string Extension;
};

// Wall, Cpu and PeakMb get one entry per round. Settings is the first non-empty description.
// Output and Bytes come from the last round.
struct TSamples {
  std::vector<double> Wall, Cpu, PeakMb;
  std::string Settings;
  std::string Output;
  long Bytes = 0;
};

// Every set-up once a round, the order reversing every round. With --only,
// the other set-ups are left out first.
std::vector<TSamples> RunRounds(std::vector<TSetup>& setups, const TArguments& a,
                                const std::string& folder) {
  // --only filters the caller's vector in place, so the caller's later lookups find only the
  // set-up left and report the others as not run. A name that matches no set-up leaves nothing to
  // convert.
  if (!a.Only.empty()) std::erase_if(setups, [&](const TSetup& s) { return s.Name != a.Only; });
  const int runs = a.Runs;
  std::vector<TSamples> samples(setups.size());
  const int n = int(setups.size());
  for (int r = 0; r < runs; ++r) {
    std::printf("  run %d:", r + 1);
    for (int k = 0; k < n; ++k) {
      // Even rounds go forward and odd rounds backward: with three set-ups, round 1 runs 0, 1, 2
      // and round 2 runs 2, 1, 0, so no set-up always follows the same one.
      const int i = r % 2 == 0 ? k : n - 1 - k;
      const TSetup& s = setups[std::size_t(i)];
      const std::string dir = folder + "/" + s.Name;
      // mkdir failing on an existing folder is ignored. The old output is removed, so a set-up
      // that writes nothing cannot pass on the last round's file.
      mkdir(dir.c_str(), 0700);
      const std::string output = dir + "/out" + s.Extension;
      unlink(output.c_str());
      const TChildRun run = s.Run(output, dir + "/log.txt");
      // A failed run or an empty output ends the whole bench with an exception; the set-up is not
      // just left out.
      if (!run.Ok) throw std::runtime_error(s.Name + " failed: " + run.Text);
      if (FileSize(output) <= 0) throw std::runtime_error(s.Name + " wrote no output");
      TSamples& t = samples[std::size_t(i)];
      t.Wall.push_back(run.WallSeconds);
      t.Cpu.push_back(run.CpuSeconds);
      t.PeakMb.push_back(double(run.MaxRssKb) / 1024.0);
      // RunProgram's Text is empty on success, so the Settings of an external program's set-up
      // stay empty.
      if (t.Settings.empty()) t.Settings = run.Text;
      t.Output = output;
      t.Bytes = FileSize(output);
      std::printf(" %s %.2fs", s.Name.c_str(), run.WallSeconds);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return samples;
}

// Medians of each set-up's wall time, CPU time and peak, beside the size of its last output.
void PrintTable(const std::vector<TSetup>& setups, const std::vector<TSamples>& samples) {
  std::printf("  %-11s %9s %9s %9s %12s\n", "set-up", "wall s", "cpu s", "peak MB", "output B");
  for (std::size_t i = 0; i < setups.size(); ++i)
    std::printf("  %-11s %9.3f %9.3f %9.1f %12ld\n", setups[i].Name.c_str(),
                Median(samples[i].Wall), Median(samples[i].Cpu), Median(samples[i].PeakMb),
                samples[i].Bytes);
}

// What each output holds, and the encoder's own settings where it writes them.
void PrintOutputs(const std::vector<TSetup>& setups, const std::vector<TSamples>& samples) {
  // The first set-up's encoder text is the reference. When the first has none, later texts are
  // compared against an empty reference and every key shows as "(none)".
  std::string reference;
  for (std::size_t i = 0; i < setups.size(); ++i) {
    const TFileSummary f = SummarizeInChild(samples[i].Output);
    std::printf("  output %-10s %s\n", setups[i].Name.c_str(), Describe(f).c_str());
    if (f.Encoder.empty()) continue;
    if (i == 0) {
      reference = f.Encoder;
      std::printf("    its encoder's settings: %s\n", f.Encoder.c_str());
    } else {
      const std::string differences = EncoderTextDifferences(f.Encoder, reference);
      std::printf("    encoder settings beside %s's (threads aside): %s\n", setups[0].Name.c_str(),
                  differences.empty() ? "the same" : differences.c_str());
    }
  }
}

// The position of the set-up named `name`, or -1 when it is absent, e.g. after --only.
int IndexOf(const std::vector<TSetup>& setups, const std::string& name) {
  for (std::size_t i = 0; i < setups.size(); ++i)
    if (setups[i].Name == name) return int(i);
  return -1;
}

enum TMeasure { mWall, mCpu };

// Returns a reference into s, valid as long as s is.
const std::vector<double>& Measured(const TSamples& s, TMeasure measure) {
  return measure == mWall ? s.Wall : s.Cpu;
}

// Over / under of two set-ups' medians against a limit; a line naming
// why when a set-up did not run.
void Goal(const char* text, const std::vector<TSetup>& setups, const std::vector<TSamples>& samples,
          const std::string& over, const std::string& under, TMeasure measure, double limit,
          const std::string& missing) {
  // Ratio of the over set-up's median to the under set-up's: 9.0 s against 10.0 s gives 0.900,
  // which meets a limit of 0.97. An under median of 0 or less prints the ratio as 0.
  const int o = IndexOf(setups, over), u = IndexOf(setups, under);
  if (o < 0 || u < 0) {
    std::printf("  %-48s skipped: %s\n", text, missing.empty() ? "not run" : missing.c_str());
    return;
  }
  auto median = [&](int i) { return Median(Measured(samples[std::size_t(i)], measure)); };
  const double ratio = median(u) > 0 ? median(o) / median(u) : 0;
  std::printf("  %-48s %.3f (goal <= %.2f: %s)\n", text, ratio, limit,
              ratio <= limit ? "met" : "NOT met");
}

// The same ratio without a goal, when both set-ups ran.
void Ratio(const char* text, const std::vector<TSetup>& setups,
           const std::vector<TSamples>& samples, const std::string& over, const std::string& under,
           TMeasure measure) {
  // Prints nothing when either set-up is absent.
  const int o = IndexOf(setups, over), u = IndexOf(setups, under);
  if (o < 0 || u < 0) return;
  auto median = [&](int i) { return Median(Measured(samples[std::size_t(i)], measure)); };
  std::printf("  %-48s %.3f (no goal)\n", text, median(u) > 0 ? median(o) / median(u) : 0);
}

// ---- The set-ups ----------------------------------------------------------

// Some encoder libraries write to the standard error on their own (x265's
// summary, SVT-AV1's banner); in a child that runs a conversion it goes to
// the set-up's log.
void ErrorsTo(const std::string& log) {
  // Sends the calling process's standard error to the log and leaves it as it was when the log
  // cannot be opened. The descriptor is closed after dup2, so fd 2 is the only one left open on
  // the log.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  dup2(fd, 2);
  close(fd);
}

TSetup EngineSetup(const std::string& name, const std::string& source, int profile) {
  // The record is built once, in this process, when the set-up is made, and is copied into the
  // lambda; each run then converts it in a child.
  const TOutputOptions record = ProfileRecord(profile);
  return {name,
          [=](const std::string& output, const std::string& log) {
            // The inner lambda captures the outer lambda's copies by reference; they live until
            // RunInChild returns with the child's result.
            return RunInChild([&] {
              ErrorsTo(log);
              return EngineConvert(source, output, record);
            });
          },
          Extension(profile)};
}

// The direct pipeline with `threads` for every codec (TDirectSettings::Threads).
TSetup DirectSetup(const std::string& name, const std::string& source, int profile, int threads) {
  // threads replaces DirectFor's 0; PartH264 passes either 0 or TDirectSettings::kComponentRule.
  TDirectSettings settings = DirectFor(ProfileRecord(profile));
  settings.Threads = threads;
  return {name,
          [=](const std::string& output, const std::string& log) {
            return RunInChild([&] {
              ErrorsTo(log);
              return DirectTranscode(source, output, settings);
            });
          },
          Extension(profile)};
}

using TProgramArgs = std::function<std::vector<std::string>(const std::string& output)>;

// The external program runs through RunProgram, not in a child of this process. args is called on
// each run with that run's output path.
TSetup ProgramSetup(const std::string& name, const std::string& extension,
                    const TProgramArgs& args) {
  return {name,
          [=](const std::string& output, const std::string& log) {
            return RunProgram(args(output), log);
          },
          extension};
}

// The fixture's path and picture size; HandBrakeArgs uses the size for -w and -l.
struct TSource {
  std::string Path;
  int Width, Height;
};

// HandBrake with the picture as it is: the source's size, no cropping,
// scaling or filters, the source's frame rate; the given encoder settings
// and audio. Its default preset's filters are turned off one by one.
std::vector<std::string> HandBrakeArgs(const TSource& source, const std::string& output,
                                       const std::string& format,
                                       const std::vector<std::string>& encoder) {
  // The fixed part is followed by the encoder's arguments, e.g. "-e x264 -q 23"; "-a 1" takes the
  // first audio track.
  std::vector<std::string> args = {"HandBrakeCLI",
                                   "-i",
                                   source.Path,
                                   "-o",
                                   output,
                                   "-f",
                                   format,
                                   "--min-duration",
                                   "0",
                                   "-a",
                                   "1",
                                   "--no-markers",
                                   "--crop",
                                   "0:0:0:0",
                                   "-w",
                                   std::to_string(source.Width),
                                   "-l",
                                   std::to_string(source.Height),
                                   "--non-anamorphic",
                                   "--no-deinterlace",
                                   "--no-bwdif",
                                   "--no-decomb",
                                   "--no-comb-detect",
                                   "--no-detelecine",
                                   "--no-hqdn3d",
                                   "--no-nlmeans",
                                   "--no-chroma-smooth",
                                   "--no-unsharp",
                                   "--no-lapsharp",
                                   "--no-deblock",
                                   "--no-grayscale"};
  args.insert(args.end(), encoder.begin(), encoder.end());
  return args;
}

// ---- Part 1: H.264 MP4 ------------------------------------------------------

// The settings of `a` and of each of `others`, with a warning for each that
// differs from `a`'s in anything but threads. The engine's are read before
// its start, which sets its threads again.
void CompareSettings(const std::vector<TSetup>& setups, const std::vector<TSamples>& samples,
                     const std::string& a, std::initializer_list<std::string> others) {
  // Prints a's settings even with no others to set beside it, and prints nothing when a did not
  // run. Two texts count as differing when they are unequal after WithoutThreads.
  const int i = IndexOf(setups, a);
  if (i < 0) return;
  const std::string& mine = samples[std::size_t(i)].Settings;
  std::printf("  %s: %s\n", a.c_str(), mine.c_str());
  for (const std::string& b : others) {
    const int j = IndexOf(setups, b);
    if (j < 0) continue;
    const std::string& theirs = samples[std::size_t(j)].Settings;
    std::printf("  %s: %s\n", b.c_str(), theirs.c_str());
    if (WithoutThreads(mine) != WithoutThreads(theirs))
      std::printf("  WARNING: the %s and the %s differ in settings\n", a.c_str(), b.c_str());
  }
}

// The GStreamer elements of the H.264 MP4 pipeline, or why it cannot run.
std::string GstAacEncoder(std::string& why) {
  // Checks the two tools, then each element the pipeline needs, stopping at the first one missing.
  // The AAC encoder is the first of avenc_aac and voaacenc that is present. Each check starts its
  // own gst-inspect-1.0 process.
  if (!Installed("gst-launch-1.0") || !Installed("gst-inspect-1.0")) {
    why = "gst-launch-1.0 not installed";
    return "";
  }
  for (const char* element :
       {"qtdemux", "h264parse", "avdec_h264", "aacparse", "avdec_aac", "x264enc", "mp4mux"})
    if (!GstElement(element)) {
      why = std::string("GStreamer element ") + element + " not installed";
      return "";
    }
  for (const char* encoder : {"avenc_aac", "voaacenc"})
    if (GstElement(encoder)) return encoder;
  why = "no GStreamer AAC encoder (avenc_aac, voaacenc)";
  return "";
}

void PartH264(const TArguments& a, const TSource& source, const std::string& title,
              const std::string& folder) {
  // Runs once for each fixture; title tells the two apart in the output.
  std::printf("\npart 1, %s: profile 42 (H.264 MP4)\n", title.c_str());
  const TOutputOptions record = ProfileRecord(42);
  std::printf("  record: video %s, audio %s %d b/s, lines [%s]\n", record.VideoCodec.c_str(),
              record.AudioCodec.c_str(), record.AudioBitrate, Lines(record).c_str());
  // "direct": the libraries choose their threads; "direct-rule": each codec
  // gets what the component's automatic rule gives it, as in the engine.
  std::vector<TSetup> setups = {
      EngineSetup("engine", source.Path, 42), DirectSetup("direct", source.Path, 42, 0),
      DirectSetup("direct-rule", source.Path, 42, TDirectSettings::kComponentRule)};
  std::string gstMissing, hbMissing;
  const std::string aac = GstAacEncoder(gstMissing);
  // The GStreamer set-up is added only when every element is present; otherwise gstMissing tells
  // Goal why it was skipped.
  if (!aac.empty()) {
    // Constant quality 23 (x264enc's "qual" pass is x264's CRF), preset
    // medium, the source's size and rate; AAC 128 kb/s; index first.
    // The queues are unbounded: x264's look-ahead holds back about two
    // seconds of pictures, and bounded queues then fill with sound and
    // stall the demuxer.
    setups.push_back(ProgramSetup("gstreamer", ".mp4", [=](const std::string& output) {
      // Each stage is set off by this queue, whose three zero limits lift its caps on buffers,
      // bytes and time.
      const std::vector<std::string> queue = {
          "!", "queue", "max-size-buffers=0", "max-size-bytes=0", "max-size-time=0", "!"};
      // The demuxer is named d and the muxer m. The muxer's stage is written first, then each
      // branch starts from d.video_0 or d.audio_0 and ends in m.
      std::vector<std::string> args = {"gst-launch-1.0",
                                       "-q",
                                       "filesrc",
                                       "location=" + source.Path,
                                       "!",
                                       "qtdemux",
                                       "name=d",
                                       "mp4mux",
                                       "name=m",
                                       "faststart=true",
                                       "!",
                                       "filesink",
                                       "location=" + output,
                                       "d.video_0"};
      auto add = [&](std::initializer_list<std::string> parts) {
        args.insert(args.end(), parts.begin(), parts.end());
      };
      args.insert(args.end(), queue.begin(), queue.end());
      add({"h264parse", "!", "avdec_h264"});
      args.insert(args.end(), queue.begin(), queue.end());
      // x264enc caps a quality run at its bit-rate property unless the
      // rate buffer is empty; the group size is x264's own default.
      add({"x264enc", "pass=qual", "quantizer=23", "speed-preset=medium", "vbv-buf-capacity=0",
           "key-int-max=250"});
      args.insert(args.end(), queue.begin(), queue.end());
      add({"m.", "d.audio_0"});
      args.insert(args.end(), queue.begin(), queue.end());
      add({"aacparse", "!", "avdec_aac", "!", "audioconvert", "!", "audioresample", "!", aac,
           "bitrate=128000"});
      args.insert(args.end(), queue.begin(), queue.end());
      add({"m."});
      return args;
    }));
  }
  if (Installed("HandBrakeCLI")) {
    // -O puts the MP4 index first, as mp4mux's faststart does, so the two programs' outputs have
    // the same layout.
    setups.push_back(ProgramSetup("handbrake", ".mp4", [=](const std::string& output) {
      return HandBrakeArgs(source, output, "av_mp4",
                           {"-O",
                            "-e",
                            "x264",
                            "--encoder-preset",
                            "medium",
                            "--encoder-profile",
                            "auto",
                            "--encoder-level",
                            "auto",
                            "-q",
                            "23",
                            "-x",
                            "keyint=250:min-keyint=25",
                            "-E",
                            "av_aac",
                            "-B",
                            "128",
                            "-6",
                            "stereo",
                            "-R",
                            "auto"});
    }));
  } else {
    // The reason Goal prints when the HandBrake set-up is absent.
    hbMissing = "HandBrakeCLI not installed";
  }
  if (!gstMissing.empty()) std::printf("  gstreamer skipped: %s\n", gstMissing.c_str());
  if (!hbMissing.empty()) std::printf("  handbrake skipped: %s\n", hbMissing.c_str());
  // Every round of every set-up runs before any table, output summary or goal is printed.
  const std::vector<TSamples> samples = RunRounds(setups, a, folder);
  CompareSettings(setups, samples, "engine", {"direct", "direct-rule"});
  PrintTable(setups, samples);
  PrintOutputs(setups, samples);
  // The goals: engine wall time at most 0.97 of GStreamer's and 0.90 of HandBrake's, and engine
  // CPU time at most 1.02 of the direct pipeline's. A set-up left out by --only shows as "not run"
  // when no other reason is known.
  Goal("engine wall / gstreamer wall", setups, samples, "engine", "gstreamer", mWall, 0.97,
       gstMissing);
  Goal("engine wall / handbrake wall", setups, samples, "engine", "handbrake", mWall, 0.90,
       hbMissing);
  Goal("engine cpu / direct cpu", setups, samples, "engine", "direct", mCpu, 1.02, "");
  Ratio("engine cpu / direct-rule cpu", setups, samples, "engine", "direct-rule", mCpu);
  Ratio("engine wall / direct wall", setups, samples, "engine", "direct", mWall);
  Ratio("engine cpu / gstreamer cpu", setups, samples, "engine", "gstreamer", mCpu);
  Ratio("engine cpu / handbrake cpu", setups, samples, "engine", "handbrake", mCpu);
  std::fflush(stdout);
}

// ---- Part 2: H.265, VP9, AV1 against HandBrake -----------------------------

struct TModernCase {
  // The profile whose record the engine converts.
  int Profile;
  const char* Title;
  const char* Format;                  // HandBrake's container
  std::vector<std::string> HandBrake;  // encoder, speed, quality, audio
  const char* Unequal;                 // what could not be made the same
};

void PartModern(const TArguments& a, const TSource& source, const std::string& folder) {
  // Each case pairs a profile with HandBrake arguments set to match its record; Unequal is printed
  // before the rounds.
  const std::vector<TModernCase> cases = {
      {39,
       "H.265 MP4: libx265 preset fast crf 26, AAC 128 kb/s, hvc1, index first",
       "av_mp4",
       {"-O", "-e", "x265", "--encoder-preset", "fast", "--encoder-profile", "auto",
        "--encoder-level", "auto", "-q", "26", "-E", "av_aac", "-B", "128", "-6", "stereo", "-R",
        "auto"},
       "HandBrake tags the colours (BT.601) and gives x265 the frame rate it measured; x265's "
       "other settings are compared below"},
      {40,
       "WebM: libvpx-vp9 cpu-used 4 row-mt crf 31, Opus 96 kb/s 48 kHz",
       "av_webm",
       {"-e", "VP9", "-q", "31", "-x", "cpu-used=4:row-mt=1", "-E", "opus", "-B", "96", "-6",
        "stereo", "-R", "48"},
       "HandBrake runs VP9 constant quality as crf with a bit-rate ceiling of width x height x "
       "frame rate (libvpx's constrained quality); the engine gives crf without a bit rate "
       "(libvpx's constant quality), so the sizes are not comparable; key frames at libvpx's "
       "default interval against HandBrake's 10 s; cpu-used and row-mt given to both"},
      {41,
       "AV1 MKV: libsvtav1 preset 8 crf 35, Opus 96 kb/s 48 kHz",
       "av_mkv",
       {"-e", "svt_av1", "--encoder-preset", "8", "-q", "35", "-E", "opus", "-B", "96", "-6",
        "stereo", "-R", "48"},
       "key frames at SVT-AV1's default interval (the engine gives none) against HandBrake's "
       "10 s; SVT-AV1 writes no settings into the stream to compare"},
  };
  for (const TModernCase& c : cases) {
    std::printf("\npart 2, profile %d: %s\n", c.Profile, c.Title);
    const TOutputOptions record = ProfileRecord(c.Profile);
    std::printf("  record: video %s tag '%s', audio %s %d b/s %d Hz, lines [%s]\n",
                record.VideoCodec.c_str(), record.VideoTag.c_str(), record.AudioCodec.c_str(),
                record.AudioBitrate, record.AudioSampleRate, Lines(record).c_str());
    // A profile whose video or audio encoder this build lacks is skipped whole, HandBrake
    // included.
    if (EncoderName(record.VideoCodec).empty() || EncoderName(record.AudioCodec).empty()) {
      std::printf("  skipped: no encoder %s or %s in these libraries\n", record.VideoCodec.c_str(),
                  record.AudioCodec.c_str());
      continue;
    }
    const std::string ext = Extension(c.Profile);
    std::vector<TSetup> setups = {EngineSetup("engine", source.Path, c.Profile)};
    if (Installed("HandBrakeCLI"))
      setups.push_back(ProgramSetup("handbrake", ext, [=](const std::string& output) {
        return HandBrakeArgs(source, output, c.Format, c.HandBrake);
      }));
    else
      std::printf("  handbrake skipped: HandBrakeCLI not installed\n");
    std::printf("  not equal: %s\n", c.Unequal);
    // Each profile's set-ups get their own folder (p39, p40, p41), so the engine and handbrake
    // folders of different profiles do not overwrite each other.
    const std::string dir = folder + "/p" + std::to_string(c.Profile);
    mkdir(dir.c_str(), 0700);
    const std::vector<TSamples> samples = RunRounds(setups, a, dir);
    const int engine = IndexOf(setups, "engine"), handBrake = IndexOf(setups, "handbrake");
    // The engine's settings were read before its start, by FullDescription inside EngineConvert.
    if (engine >= 0) std::printf("  engine: %s\n", samples[std::size_t(engine)].Settings.c_str());
    PrintTable(setups, samples);
    PrintOutputs(setups, samples);
    Goal("engine wall / handbrake wall", setups, samples, "engine", "handbrake", mWall, 1.00,
         Installed("HandBrakeCLI") ? "" : "HandBrakeCLI not installed");
    Ratio("engine cpu / handbrake cpu", setups, samples, "engine", "handbrake", mCpu);
    // Engine output bytes over HandBrake's, with at least 1 as the divisor: 10.2 MB against 10.0
    // MB gives 1.020, just inside the goal.
    if (engine >= 0 && handBrake >= 0) {
      const double size = double(samples[std::size_t(engine)].Bytes) /
                          double(std::max(1L, samples[std::size_t(handBrake)].Bytes));
      std::printf("  %-48s %.3f (goal 0.98..1.02: %s)\n", "engine size / handbrake size", size,
                  size >= 0.98 && size <= 1.02 ? "met" : "NOT met");
    }
    std::fflush(stdout);
  }
}

// ---- Part 3: re-wrapping ------------------------------------------------------

void PartRewrap(const TArguments& a, const TSource& source, const std::string& folder) {
  std::printf(
      "\npart 3: profile 43 (re-wrap into MKV) against profile 42 (H.264 MP4), "
      "same source\n");
  // The re-wrap record's codecs and lines are printed for the reader; the bit-exact check below
  // looks only at the outputs.
  const TOutputOptions record = ProfileRecord(43);
  std::printf("  record: video %s, audio %s, lines [%s]\n", record.VideoCodec.c_str(),
              record.AudioCodec.c_str(), Lines(record).c_str());
  std::vector<TSetup> setups = {EngineSetup("rewrap-43", source.Path, 43),
                                EngineSetup("h264-42", source.Path, 42)};
  const std::vector<TSamples> samples = RunRounds(setups, a, folder);
  PrintTable(setups, samples);
  // With --only naming one of the two, or neither, there is no speed-up and no bit-exact check.
  if (setups.size() < 2) return;
  // H.264 median over re-wrap median, with 1e-9 s as the smallest divisor: 12 s against 0.4 s
  // gives 30.0, which meets the goal.
  const double speedUp = Median(samples[1].Wall) / std::max(1e-9, Median(samples[0].Wall));
  std::printf("  %-48s %.1f (goal >= 20: %s)\n", "h264-42 wall / rewrap-43 wall", speedUp,
              speedUp >= 20 ? "met" : "NOT met");
  // The source and the re-wrap output are each summarized in a child; the source is the 640x480
  // fixture.
  const TFileSummary in = SummarizeInChild(source.Path), out = SummarizeInChild(samples[0].Output);
  std::printf("  source:  %s\n  re-wrap: %s\n", Describe(in).c_str(), Describe(out).c_str());
  // Streams are compared by position. A count mismatch already makes allEqual false, and each
  // extra stream is shown as found in one file only.
  bool allEqual = in.Streams.size() == out.Streams.size();
  for (std::size_t i = 0; i < std::max(in.Streams.size(), out.Streams.size()); ++i) {
    if (i >= in.Streams.size() || i >= out.Streams.size()) {
      std::printf("  stream %zu: only in the %s: DIFFERENT\n", i,
                  i >= in.Streams.size() ? "output" : "source");
      continue;
    }
    const TStreamSummary &s = in.Streams[i], &o = out.Streams[i];
    // Equal means the same codec name, packet count, payload bytes and hash; Kind and key-packet
    // counts are not compared.
    const bool equal =
        s.Codec == o.Codec && s.Packets == o.Packets && s.Bytes == o.Bytes && s.Hash == o.Hash;
    allEqual = allEqual && equal;
    std::printf(
        "  stream %zu %s %s: %ld packets %lld B hash %016llx / %ld packets %lld B hash "
        "%016llx: %s\n",
        i, s.Kind.c_str(), s.Codec.c_str(), s.Packets, s.Bytes, (unsigned long long)s.Hash,
        o.Packets, o.Bytes, (unsigned long long)o.Hash, equal ? "equal" : "DIFFERENT");
  }
  std::printf("  %-48s %s\n", "every stream bit-exact", allEqual ? "met" : "NOT met");
  std::fflush(stdout);
}

// ---- Main ------------------------------------------------------------------

int Bench(const TArguments& a) {
  // Loads the libraries in this process; its log level is copied into every child made by fork.
  EnsureLibrariesLoaded();
  ff.av_log_set_level(AV_LOG_ERROR);  // the children inherit it
  // Both fixture encoders are needed, or no fixture can be made.
  for (const char* name : {"libx264", "aac"})
    if (!HasEncoder(name)) throw std::runtime_error(std::string("no encoder ") + name);
  TempDir dir;
  // The 1920x1080 fixture is made only when part 1 runs, since only part 1 uses it.
  const bool hd = a.Part == "all" || a.Part == "1";
  const TSource sd{dir.File("source.mp4"), 640, 480}, full{dir.File("source-hd.mp4"), 1920, 1080};
  const TFixtureSpec sdSpec{.container = "mp4",
                            .duration = a.Seconds,
                            .videoCodec = "libx264",
                            .width = 640,
                            .height = 480,
                            .videoBitRate = 2000000,
                            .audioCodec = "aac",
                            .sampleRate = 48000,
                            .channels = 2};
  // The 1920x1080 spec copies the 640x480 one and changes only duration, size and bit rate (8
  // Mb/s).
  TFixtureSpec hdSpec = sdSpec;
  hdSpec.duration = a.HdSeconds;
  hdSpec.width = 1920;
  hdSpec.height = 1080;
  hdSpec.videoBitRate = 8000000;
  // Made in children: this process must stay small and without threads.
  MustRun("fixture", [&] {
    MakeMediaFile(sdSpec, sd.Path);
    if (hd) MakeMediaFile(hdSpec, full.Path);
    return std::string();
  });
  // A child that does nothing shows the resident size already in every child's peak.
  const TChildRun idle = MustRun("idle child", [] { return std::string(); });
  std::printf(
      "fixtures: %.0f s 640x480 25 fps h264 2 Mb/s + aac stereo 48000 Hz in MP4 (%ld "
      "bytes)",
      a.Seconds, FileSize(sd.Path));
  if (hd)
    std::printf("; %.0f s 1920x1080 the same at 8 Mb/s (%ld bytes)", a.HdSeconds,
                FileSize(full.Path));
  // Prints the core count, the free cores and the load averages at the start; the same figures
  // printed after the last part show how busy the machine was meanwhile.
  std::printf(
      "\nmedian of %d; a child that converts nothing peaks at %.1f MB; the other "
      "programs' times include their start\n"
      "%u processor cores, %.2f of them free now, load averages %s\n",
      a.Runs, idle.MaxRssKb / 1024.0, ProcessorCores(), FreeCores(1.0), LoadAverages().c_str());
  // Part 1 runs on both fixtures, each in its own folder, so the two runs' outputs do not
  // overwrite each other.
  if (a.Part == "all" || a.Part == "1") {
    const std::string sdDir = dir.File("h264-sd"), hdDir = dir.File("h264-hd");
    mkdir(sdDir.c_str(), 0700);
    mkdir(hdDir.c_str(), 0700);
    PartH264(a, sd, "640x480", sdDir);
    PartH264(a, full, "1920x1080", hdDir);
  }
  // Part 2 uses the 640x480 fixture and makes its own folders in the temporary folder.
  if (a.Part == "all" || a.Part == "2") PartModern(a, sd, dir.Path());
  if (a.Part == "all" || a.Part == "3") {
    const std::string rewrapDir = dir.File("rewrap");
    mkdir(rewrapDir.c_str(), 0700);
    PartRewrap(a, sd, rewrapDir);
  }
  std::printf("\nat the end: %.2f cores free, load averages %s\n", FreeCores(1.0),
              LoadAverages().c_str());
  return 0;
}

}  // namespace

// Any exception, from the arguments or the bench (a failed set-up, a missing encoder, a refused
// profile), prints one line on stderr and gives exit status 1.
int main(int argc, char** argv) {
  try {
    return Bench(Parse(argc, argv));
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_today_formats: %s\n", x.what());
    return 1;
  }
}

// Sources that cannot give a result: what is not a file is refused at once,
// a source that never delivers gives up on the stop, a source without a
// frame ends as failed with nothing left behind, and the system's reason
// reaches the message.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "converter/ffmpeg_vcl.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "mediainfo/av_probe.h"
#include "tests/support/event_recorder.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own component and recorder instead of the shared converter fixture, so every
// test starts from an empty task list.
class ConverterSourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
  // One codec thread per task, instead of the automatic count that 0 asks for.
  void SetUp() override { vcl_.SetCodecThreadCount(1); }

  // Runs one task over source on this thread; false when the source was
  // refused already (LastErrorMessage says why).
  bool Convert(const std::string& source, const std::string& output) {
    // Expects an empty task list: the output is set on index 0, which is the new task only when it
    // is the first one.
    if (vcl_.AddInput(source) < 0) return false;
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    if (!vcl_.SetOutput(0, output, &out)) return false;
    recorder_.Attach(vcl_);
    // With zero workers the task runs inside this call, so by the time true is returned its
    // termination is recorded.
    vcl_.StartConvert(0);
    return true;
  }

  // Declared first, so it is destroyed last of the three; members are destroyed in reverse order
  // of declaration.
  TempDir dir_;
  TEventRecorder recorder_;  // outlives the component, whose tasks call it
  TFFmpegVCL vcl_;
};

// A listening socket on the loopback that takes connections and never sends.
class TSilentServer {
 public:
  // The address is zeroed, so its port is 0 and the system picks a free one, which getsockname
  // reads back into address.
  TSilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Stops at the first failing call; url_ then stays empty, which each test checks before using
    // it.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    // The port comes back in network byte order; ntohs turns it into the number written into the
    // URL.
    url_ = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~TSilentServer() {
    // client_ stays -1 unless AwaitClient accepted a connection, in which case that socket is
    // closed as well.
    if (client_ >= 0) ::close(client_);
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& Url() const { return url_; }
  // Blocks until the opener has connected.
  void AwaitClient() { client_ = ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  int client_ = -1;
  std::string url_;
};

// Four things that exist but are not regular files: a named pipe, a directory, a bound Unix socket
// and the character device /dev/zero.
TEST_F(ConverterSourcesTest, WhatIsNotAFileIsRefusedAtOnce) {
  const std::string fifo = dir_.File("fifo.avi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.File("folder.avi");
  fs::create_directory(folder);
  const std::string socketPath = dir_.File("socket.avi");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than sun_path holds; the zeroed struct keeps the last byte as the
  // terminator.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (const std::string& source : {fifo, folder, socketPath, std::string("/dev/zero")}) {
    SCOPED_TRACE(source);
    // The component and the probe must each refuse every one of them with the same text.
    EXPECT_EQ(vcl_.AddInput(source), -1);
    EXPECT_EQ(vcl_.LastErrorMessage, source + ": not a regular file");
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(source));
    EXPECT_EQ(probe.LastError(), source + ": not a regular file");
  }
  ::close(socketFd);
  // None of the refusals left a task behind.
  EXPECT_EQ(vcl_.Tasks.Count(), 0);
}

TEST_F(ConverterSourcesTest, ASourceThatNeverDeliversGivesUpOnTheStop) {
  // Only asks whether a tcp protocol is built in; nothing ever connects to port 1.
  if (!ff.avio_find_protocol_name("tcp://127.0.0.1:1")) GTEST_SKIP() << "no tcp protocol";
  TSilentServer server;
  ASSERT_FALSE(server.Url().empty());
  // AddInput blocks while the open waits for data, so it runs on another thread.
  auto adding = std::async(std::launch::async, [&] { return vcl_.AddInput(server.Url()); });
  server.AwaitClient();  // the opening now waits for bytes that never come
  // The stop comes only after the connection exists, so it has to break off an open that is
  // already under way.
  vcl_.StopConvert();
  // The blocked open gives up: no task is added, and the message names the URL.
  EXPECT_EQ(adding.get(), -1);
  EXPECT_NE(vcl_.LastErrorMessage.find(server.Url()), std::string::npos) << vcl_.LastErrorMessage;
}

TEST_F(ConverterSourcesTest, TheProbeOfASourceThatNeverDeliversGivesUpOnCancel) {
  if (!ff.avio_find_protocol_name("tcp://127.0.0.1:1")) GTEST_SKIP() << "no tcp protocol";
  TSilentServer server;
  ASSERT_FALSE(server.Url().empty());
  TAVProbe probe;
  auto loading = std::async(std::launch::async, [&] { return probe.LoadFile(server.Url()); });
  server.AwaitClient();
  // The same case for the probe: Cancel ends the waiting load with false and leaves no context
  // behind.
  probe.Cancel();
  EXPECT_FALSE(loading.get());
  EXPECT_EQ(probe.Context(), nullptr);
}

// Each container cut where its first packet starts: a header and nothing
// to decode.
TEST_F(ConverterSourcesTest, ASourceWithoutFramesEndsAsFailedWithoutOutput) {
  // Each container is built, cut and converted in turn; wav and mp3 carry audio only, and flv gets
  // its own video codec and aac.
  for (const char* container : {"avi", "mp4", "mkv", "mpg", "wav", "mp3", "flv"}) {
    SCOPED_TRACE(container);
    const std::string source = dir_.File(std::string("cut.") + container);
    const std::string name = container;
    TFixtureSpec spec{.container = container, .duration = 0.5};
    if (name == "wav" || name == "mp3") {
      spec.video = false;
      spec.audioCodec = name == "wav" ? "pcm_s16le" : "mp3";
    }
    if (name == "flv") {
      spec.videoCodec = "flv";
      spec.audioCodec = "aac";
    }
    // Skipped when this build has no encoder for the container's audio codec.
    if (!HasEncoder(spec.audioCodec)) continue;
    MakeMediaFile(spec, source);
    // The packets need not come in the order of the file: the earliest counts.
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(OpenInputUrl(&raw, source, nullptr, nullptr), 0);
    TOpenedInputPtr input(raw);
    TPacketPtr packet(ff.av_packet_alloc());
    // INT64_MAX marks that no packet with a known position has been seen yet; positions below 0
    // are unknown and ignored.
    std::int64_t firstPacket = INT64_MAX;
    while (ff.av_read_frame(input.get(), packet.get()) >= 0) {
      if (packet->pos >= 0) firstPacket = std::min(firstPacket, packet->pos);
      ff.av_packet_unref(packet.get());
    }
    input.reset();
    // Header bytes must come before the first packet, and at least one packet must have had a
    // position.
    ASSERT_GT(firstPacket, 0);
    ASSERT_LT(firstPacket, INT64_MAX);
    // Keeps only the bytes before the first packet: with the first packet at byte 5000, bytes 0 to
    // 4999 remain.
    fs::resize_file(source, std::uintmax_t(firstPacket));

    // A fresh recorder and component for each container keep indices and events from earlier
    // rounds apart; the recorder is declared first, so it outlives the component.
    TEventRecorder recorder;
    TFFmpegVCL vcl;
    vcl.SetCodecThreadCount(1);
    const std::string output = dir_.File(std::string("cut_") + container + ".avi");
    const int index = vcl.AddInput(source);
    // AddInput may already refuse the cut file; then the only requirement is that no output
    // appears.
    if (index >= 0) {
      TOutputOptions out;
      out.VideoCodec = "mpeg4";
      out.AudioCodec = "mp2";
      ASSERT_TRUE(vcl.SetOutput(index, output, &out)) << vcl.LastErrorMessage;
      recorder.Attach(vcl);
      vcl.StartConvert(0);
      // The run took place on this thread, so the termination is there already; it must be a
      // failure carrying the no-packets message.
      const TRecordedEvent end = recorder.Terminations(index).at(0);
      EXPECT_FALSE(end.finished);
      EXPECT_TRUE(end.exception);
      EXPECT_EQ(end.text, "Output file #0 (" + output +
                              ") received no packets: the source holds no frames that could be "
                              "decoded");
    }
    // No output file may be left, whether the source was refused or the run failed.
    EXPECT_FALSE(fs::exists(output));
  }
}

// A text file the libraries read as a picture of its text still converts:
// frames really are encoded.
TEST_F(ConverterSourcesTest, ATextReadAsAPictureStillConverts) {
  const std::string source = dir_.File("notes.txt");
  {
    std::ofstream text(source);
    // Forty short lines of plain text are the whole source.
    for (int line = 0; line < 40; ++line) text << "Quorvex notes, line " << line << "\n";
  }
  const std::string output = dir_.File("notes.avi");
  ASSERT_TRUE(Convert(source, output)) << vcl_.LastErrorMessage;
  const TRecordedEvent end = recorder_.Terminations(0).at(0);
  EXPECT_TRUE(end.finished) << end.text;
  // A finished run must leave a non-empty output.
  EXPECT_GT(fs::file_size(output), 0u);
}

// The described texts stay; the system's reason and the file follow.
TEST_F(ConverterSourcesTest, OpeningFailuresCarryTheSystemsReason) {
  const std::string source = dir_.File("source.avi");
  MakeMediaFile(TFixtureSpec{.container = "avi", .duration = 0.2}, source);
  const std::string loop = dir_.File("loop.avi");
  // A link that points at itself, so opening it fails with too many levels of symbolic links.
  fs::create_symlink(loop, loop);
  // A single 300-character name, longer than one path component is allowed to be.
  const std::string longName = dir_.File(std::string(300, 'n') + ".avi");

  EXPECT_EQ(vcl_.AddInput(loop), -1);
  EXPECT_EQ(vcl_.LastErrorMessage,
            loop + ": Error while opening file: Too many levels of symbolic links");
  EXPECT_EQ(vcl_.AddInput(longName), -1);
  EXPECT_EQ(vcl_.LastErrorMessage, longName + ": Error while opening file: File name too long");

  // Output failures need a task, so a good source is added first as task 0; their messages are
  // worded differently from the input ones.
  ASSERT_EQ(vcl_.AddInput(source), 0) << vcl_.LastErrorMessage;
  EXPECT_FALSE(vcl_.SetOutput(0, longName));
  EXPECT_EQ(vcl_.LastErrorMessage, "Could not open '" + longName + "': File name too long");
  // A path that goes through the looping link fails the same way the link itself does.
  const std::string looped = loop + "/out.avi";
  EXPECT_FALSE(vcl_.SetOutput(0, looped));
  EXPECT_EQ(vcl_.LastErrorMessage,
            "Could not open '" + looped + "': Too many levels of symbolic links");
}

// Run as an unprivileged user, so permissions bind where the tests run as
// the superuser too.
TEST_F(ConverterSourcesTest, PermissionFailuresCarryTheSystemsReason) {
  const std::string work = dir_.File("work");
  fs::create_directory(work);
  // The lambda collects failed checks as lines of text instead of gtest assertions; the test
  // passes only on an empty report.
  HandToUnprivileged(dir_.Path(), work);
  const std::string failures = RunUnprivileged([&work] {
    std::string report;
    const auto expect = [&report](bool held, const std::string& what) {
      if (!held) report += what + "\n";
    };
    TFFmpegVCL vcl;
    vcl.SetCodecThreadCount(1);
    const std::string source = work + "/source.avi";
    MakeMediaFile(TFixtureSpec{.container = "avi", .duration = 0.2}, source);
    // A refused source ends the lambda early, with its reason as the report.
    if (vcl.AddInput(source) != 0) return "source refused: " + vcl.LastErrorMessage;
    const std::string locked = work + "/locked";
    fs::create_directory(locked);
    // Read and search rights only: the folder can be entered, but nothing can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    expect(!vcl.SetOutput(0, locked + "/out.avi"), "an output in a locked folder was accepted");
    expect(vcl.LastErrorMessage == "Could not open '" + locked + "/out.avi': Permission denied",
           "output message: " + vcl.LastErrorMessage);
    const std::string unreadable = work + "/unreadable.avi";
    fs::copy_file(source, unreadable);
    // No rights at all, so opening the file for reading is denied.
    fs::permissions(unreadable, fs::perms::none);
    expect(vcl.AddInput(unreadable) == -1, "an unreadable source was accepted");
    expect(vcl.LastErrorMessage == unreadable + ": Error while opening file: Permission denied",
           "source message: " + vcl.LastErrorMessage);
    // The owner's full rights on the folder come back before the lambda returns.
    fs::permissions(locked, fs::perms::owner_all);
    vcl.ClearTasks();
    return report;
  });
  EXPECT_EQ(failures, "");
}

// A disk that fills during the run: the task fails and says so.
TEST_F(ConverterSourcesTest, AFullDiskFailsTheTaskWithTheReason) {
  const std::string disk = dir_.File("disk");
  fs::create_directory(disk);
  // A 64 KiB tmpfs serves as the small disk; mounting it needs the superuser, and without that the
  // test is skipped.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small disk here (needs the superuser)";
  const std::string source = dir_.File("long.avi");
  // The test relies on four seconds of conversion needing more than the 64 KiB that is mounted.
  MakeMediaFile(TFixtureSpec{.container = "avi", .duration = 4.0}, source);
  const std::string output = disk + "/out.avi";
  const bool started = Convert(source, output);
  // The message comes from the termination when the run started, and otherwise from the refusal;
  // either way it must give the cause and the output path.
  std::string message = started ? recorder_.Terminations(0).at(0).text : vcl_.LastErrorMessage;
  const bool finished = started && recorder_.Terminations(0).at(0).finished;
  // Tasks are cleared before the unmount; MNT_DETACH detaches the mount at once and frees it once
  // nothing uses it any more.
  vcl_.ClearTasks();
  ::umount2(disk.c_str(), MNT_DETACH);
  EXPECT_FALSE(finished);
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_NE(message.find(output), std::string::npos) << message;
}

}  // namespace

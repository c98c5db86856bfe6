// The packet writer under the real libraries: packets go through the
// stream's bitstream filters to a "framecrc" output, whose text lists every
// packet written with its size, so what reached the writer can be read back.
#include "engine/output/packet_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/library_setup.h"
#include "tests/support/temp_dir.h"

namespace {

// A packet whose trailing zero bytes the "chomp" filter removes, and that
// "aac_adtstoasc" refuses (too short for an ADTS header, no extra data).
const std::vector<std::uint8_t> kPayload = {'a', 'b', 'c', 0, 0};

// Sizes of the packets listed in a framecrc text.
std::vector<int> WrittenSizes(const std::string& path) {
  std::ifstream in(path);
  std::vector<int> sizes;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    std::string field;
    for (int i = 0; i < 5 && std::getline(fields, field, ','); ++i) {
    }
    sizes.push_back(std::stoi(field));
  }
  return sizes;
}

class PacketWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    path_ = dir_.File("packets.txt");
    const AVOutputFormat* fmt = ff.av_guess_format("framecrc", nullptr, nullptr);
    ASSERT_NE(fmt, nullptr);
    ASSERT_GE(ff.avformat_alloc_output_context2(&oc_, fmt, nullptr, path_.c_str()), 0);
    AVStream* st = ff.avformat_new_stream(oc_, nullptr);
    ASSERT_NE(st, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AAC;
    st->codecpar->sample_rate = 44100;
    ff.av_channel_layout_default(&st->codecpar->ch_layout, 2);
    st->time_base = {1, 44100};
    ASSERT_GE(OpenOutputUrl(&oc_->pb, path_, AVIO_FLAG_WRITE, nullptr), 0);
    ASSERT_GE(ff.avformat_write_header(oc_, nullptr), 0);
    e_.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      logs_.push_back({level, text});
    };
  }
  void TearDown() override { TOutputContextPtr closing(oc_); }

  TBitstreamFilterChain Chain(const std::vector<const char*>& names) {
    TBitstreamFilterChain chain;
    for (const char* name : names) {
      AVBSFContext* bsf = nullptr;
      EXPECT_GE(ff.av_bsf_alloc(ff.av_bsf_get_by_name(name), &bsf), 0) << name;
      chain.emplace_back(bsf);
    }
    InitBitstreamFilters(e_, chain, oc_->streams[0], nullptr);
    return chain;
  }

  // Writes one packet carrying kPayload at the given time.
  void Write(TBitstreamFilterChain& chain, const AVCodecContext* encoder = nullptr,
             std::int64_t pts = 0, int streamIndex = 0) {
    TPacketPtr pkt(ff.av_packet_alloc());
    ASSERT_GE(ff.av_new_packet(pkt.get(), int(kPayload.size())), 0);
    std::memcpy(pkt->data, kPayload.data(), kPayload.size());
    pkt->pts = pkt->dts = pts;
    pkt->duration = 1024;
    pkt->stream_index = streamIndex;
    pkt->flags = AV_PKT_FLAG_KEY;
    WritePacket(e_, oc_, pkt.get(), encoder, chain);
    EXPECT_EQ(pkt->data, nullptr);  // handed over; the caller may reuse it
  }

  std::vector<int> Finish() {
    EXPECT_GE(ff.av_write_trailer(oc_), 0);
    CloseOutputUrl(&oc_->pb);
    return WrittenSizes(path_);
  }

  struct TLog {
    int level;
    std::string text;
  };

  TempDir dir_;
  std::string path_;
  AVFormatContext* oc_ = nullptr;
  TCustomFFmpeg e_;
  std::vector<TLog> logs_;
};

const std::string kRefusal =
    "aac_adtstoasc failed for stream 0, codec copy: Error while parsing header";

TEST_F(PacketWriterTest, FiltersRunInOrderAndAFailingOneIsPassedOver) {
  const struct {
    std::vector<const char*> filters;
    bool listening;
    int size;                         // of the packet written
    std::vector<std::string> errors;  // logged at the error level
  } cases[] = {
      {{}, true, 5, {}},
      {{"chomp"}, true, 3, {}},
      {{"null", "chomp"}, true, 3, {}},
      {{"aac_adtstoasc"}, true, 5, {kRefusal}},
      {{"aac_adtstoasc", "chomp"}, true, 3, {kRefusal}},
      {{"aac_adtstoasc"}, false, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.filters.size()) + " filters, first " +
                 (c.filters.empty() ? "-" : c.filters[0]));
    TearDown();
    logs_.clear();
    SetUp();
    if (!c.listening) e_.OnLog = nullptr;
    TBitstreamFilterChain chain = Chain(c.filters);
    EXPECT_EQ(chain.size(), c.filters.size());
    Write(chain);
    EXPECT_EQ(Finish(), std::vector<int>{c.size});
    std::vector<std::string> errors;
    for (const TLog& l : logs_)
      if (l.level == EngineLevelError) errors.push_back(l.text);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST_F(PacketWriterTest, ExitOnErrorRaisesTheFilterFailureNamingTheEncoder) {
  e_.ExitOnError = true;
  e_.OnLog = nullptr;
  TBitstreamFilterChain chain = Chain({"aac_adtstoasc"});
  TCodecContextPtr encoder(ff.avcodec_alloc_context3(ff.avcodec_find_encoder_by_name("aac")));
  ASSERT_NE(encoder, nullptr);
  try {
    Write(chain, encoder.get());
    ADD_FAILURE() << "no exception";
  } catch (const FFmpegException& x) {
    EXPECT_STREQ(x.what(),
                 "aac_adtstoasc failed for stream 0, codec aac: Error while parsing header");
  }
  EXPECT_EQ(Finish(), std::vector<int>{});
}

TEST_F(PacketWriterTest, AFailingWriteRaises) {
  TBitstreamFilterChain chain;
  try {
    Write(chain, nullptr, 0, 7);  // the container has no stream 7
    ADD_FAILURE() << "no exception";
  } catch (const FFmpegException& x) {
    EXPECT_EQ(std::string(x.what()).rfind("av_interleaved_write_frame(): ", 0), 0u) << x.what();
  }
}

TEST_F(PacketWriterTest, AFilterThatCannotTakeTheStreamIsLeftOutAtSetUp) {
  // The H.264 filter refuses an AAC stream; the rest of the chain stays.
  TBitstreamFilterChain chain = Chain({"h264_mp4toannexb", "chomp"});
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_STREQ(chain[0]->filter->name, "chomp");
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0].level, EngineLevelError);
  EXPECT_EQ(logs_[0].text.rfind("h264_mp4toannexb failed for stream 0, codec copy: ", 0), 0u);
  Write(chain);
  EXPECT_EQ(Finish(), std::vector<int>{3});
}

// What each output stream received is counted where packets leave the
// engine; a container the engine does not own is not one of its outputs.
TEST_F(PacketWriterTest, PacketsAreCountedPerOutputStream) {
  TBitstreamFilterChain chain = Chain({"chomp"});
  Write(chain, nullptr, 0);
  EXPECT_EQ(WrittenOutputPackets(e_, 0), 0);
  e_.OutputFiles[0] = oc_;
  Write(chain, nullptr, 1024);
  Write(chain, nullptr, 2048);
  EXPECT_EQ(e_.WrittenStreamPackets[0][0], 2);
  EXPECT_EQ(e_.WrittenStreamPackets[0][1], 0);
  EXPECT_EQ(WrittenOutputPackets(e_, 0), 2);
  EXPECT_EQ(WrittenOutputPackets(e_, 1), 0);
  EXPECT_EQ(WrittenOutputPackets(e_, MaxFiles), 0);
  e_.OutputFiles[0] = nullptr;  // the fixture closes it
  EXPECT_EQ(Finish().size(), 3u);
}

}  // namespace

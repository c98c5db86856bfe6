// Files whose names have no form in the locale's code set, read and written
// by the codec libraries through the "unicode:utf8:" opener.
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/shared_media.h"
#include "tests/support/legacy_locale.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kKana[] = "ｶﾅ";  // half-width kana: in neither GBK nor ASCII

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a demuxer reads from a file, packet by packet.
struct TPacketTrace {
  std::int64_t size = -1;  // the I/O context's answer to the size request
  std::vector<std::string> packets;
};

TPacketTrace Demux(AVFormatContext* ctx) {
  TPacketTrace t;
  t.size = ff.avio_size(ctx->pb);
  AVPacket* pkt = ff.av_packet_alloc();
  while (ff.av_read_frame(ctx, pkt) >= 0) {
    t.packets.push_back(std::to_string(pkt->stream_index) + "/" + std::to_string(pkt->pts) + "/" +
                        std::to_string(pkt->dts) + "/" +
                        std::string(reinterpret_cast<const char*>(pkt->data), pkt->size));
    ff.av_packet_unref(pkt);
  }
  ff.av_packet_free(&pkt);
  return t;
}

// The same bytes read through the library's own file access and through the opener.
void ExpectSameDemux(const std::string& plainPath, const std::string& kanaPath) {
  const std::string url = LibraryFileName(kanaPath);
  ASSERT_TRUE(IsUnicodeUrl(url)) << url;

  AVFormatContext* plain = nullptr;
  ASSERT_EQ(ff.avformat_open_input(&plain, plainPath.c_str(), nullptr, nullptr), 0);
  const TPacketTrace expected = Demux(plain);
  CloseInputUrl(&plain);

  AVFormatContext* ours = nullptr;
  ASSERT_EQ(OpenInputUrl(&ours, url, nullptr, nullptr), 0);
  const TPacketTrace got = Demux(ours);
  CloseInputUrl(&ours);
  EXPECT_EQ(ours, nullptr);

  EXPECT_EQ(got.size, std::int64_t(std::filesystem::file_size(plainPath)));
  EXPECT_FALSE(expected.packets.empty());
  EXPECT_TRUE(got.packets == expected.packets)
      << got.packets.size() << " packets read through the opener, " << expected.packets.size()
      << " directly";
}

class UnicodeProtocol : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseLegacyLocale();
    EnsureLibrariesLoaded();
  }
};

// Muxers that seek back to patch headers (AVI, MP4, Matroska, WAV) and one
// that does not (MPEG-TS).
const char* const kContainers[] = {"avi", "mp4", "mkv", "wav", "ts"};

TEST_F(UnicodeProtocol, MuxesAndDemuxesLikeThePlainFile) {
  for (const char* ext : kContainers) {
    SCOPED_TRACE(ext);
    TFixtureSpec spec;
    spec.container = ext;
    spec.video = std::string(ext) != "wav";
    spec.audioCodec = std::string(ext) == "wav" ? "pcm_s16le" : "mp2";
    TempDir dir;
    const std::string plain = dir.File(std::string("plain.") + ext);
    const std::string kana = dir.File(std::string(kKana) + "." + ext);
    // Longer than the new file: writing must replace it, not overwrite its start.
    WriteFile(kana, std::string(4 << 20, 'x'));
    ASSERT_NO_THROW(MakeMediaFile(spec, plain));
    ASSERT_NO_THROW(MakeMediaFile(spec, kana));
    EXPECT_TRUE(Contents(kana) == Contents(plain)) << "the file written through the opener differs";
    ExpectSameDemux(plain, kana);
  }
}

TEST_F(UnicodeProtocol, ReadsRealFilesLikeTheLibrary) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  TempDir dir;
  for (const char* file :
       {"androidx-media/mp4/sample.mp4", "androidx-media/mkv/sample_with_srt.mkv",
        "androidx-media/ts/bbb_2500ms.ts"}) {
    SCOPED_TRACE(file);
    const std::string source = std::string(media) + "/" + file;
    ASSERT_TRUE(std::filesystem::exists(source));
    const std::string kana = dir.File(kKana + std::filesystem::path(file).filename().string());
    std::filesystem::copy_file(source, kana);
    ExpectSameDemux(source, kana);
  }
}

TEST_F(UnicodeProtocol, MissingFilesAndFoldersAreRefused) {
  TempDir dir;
  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(OpenInputUrl(&ctx, LibraryFileName(dir.File(kKana)), nullptr, nullptr),
            AVERROR(ENOENT));
  EXPECT_EQ(ctx, nullptr);
  AVIOContext* pb = nullptr;
  EXPECT_LT(OpenOutputUrl(&pb, LibraryFileName(dir.File(std::string(kKana) + "/out.avi")),
                          AVIO_FLAG_WRITE, nullptr),
            0);
  EXPECT_EQ(pb, nullptr);
}

TEST_F(UnicodeProtocol, OperationsGiveTheProtocolsResults) {
  TempDir dir;
  const std::string path = dir.File(kKana);
  const std::string url = LibraryFileName(path);
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  WriteFile(path, bytes);

  TUnicodeConnection c;
  EXPECT_EQ(UnicodeOpen(c, LibraryFileName(dir.File("ｶﾅ missing")), kUrlReadOnly), -2);
  ASSERT_EQ(UnicodeOpen(c, url, kUrlReadOnly), 0);
  EXPECT_EQ(UnicodeSeek(c, 0, kUrlSeekSize), 10000);
  EXPECT_EQ(UnicodeSeek(c, 100, SEEK_SET), 100);
  std::uint8_t buf[16];
  ASSERT_EQ(UnicodeRead(c, buf, 10), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), bytes.substr(100, 10));
  EXPECT_EQ(UnicodeSeek(c, -20, SEEK_CUR), 90);
  EXPECT_EQ(UnicodeSeek(c, 0, SEEK_END), 10000);
  EXPECT_EQ(UnicodeRead(c, buf, sizeof buf), 0);
  EXPECT_EQ(UnicodeWrite(c, buf, 4), -1);  // opened for reading only
  EXPECT_EQ(UnicodeSeek(c, -1, SEEK_SET), -1);
  EXPECT_EQ(UnicodeClose(c), 0);

  for (int flags : {kUrlWriteOnly, kUrlReadWrite}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(UnicodeOpen(c, url, flags), 0);
    EXPECT_EQ(UnicodeSeek(c, 0, kUrlSeekSize), 0);  // the old file is replaced
    EXPECT_EQ(UnicodeWrite(c, reinterpret_cast<const std::uint8_t*>("abcde"), 5), 5);
    EXPECT_EQ(UnicodeSeek(c, 0, kUrlSeekSize), 5);
    EXPECT_EQ(UnicodeClose(c), 0);
    EXPECT_EQ(Contents(path), "abcde");
  }
}

TEST_F(UnicodeProtocol, RegisteringAgainIsHarmless) {
  EXPECT_TRUE(UnicodeProtocolRegistered());
  EXPECT_NO_THROW(RegisterUnicodeProtocol());
  EXPECT_NO_THROW(RegisterUnicodeProtocol());
  EXPECT_TRUE(UnicodeProtocolRegistered());
}

}  // namespace

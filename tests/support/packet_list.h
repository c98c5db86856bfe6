// Every packet of a media file, per stream, as the libraries read it back:
// for checking that two ways of converting hand the muxer the same packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPacketRecord {
  int size = 0;
  std::uint64_t hash = 0;                       // of the payload
  std::int64_t pts = 0, dts = 0, duration = 0;  // in the stream's time base
  int flags = 0;
};

struct TStreamPackets {
  std::string type;   // "video", "audio", …
  std::string codec;  // codec name
  int timeBaseNum = 0, timeBaseDen = 1;
  std::uint64_t extradataHash = 0;
  std::vector<TPacketRecord> packets;  // in file order
};

// Opens the file (through the "unicode:utf8:" opener when its name needs it)
// and reads every packet. Throws std::runtime_error when it cannot.
std::vector<TStreamPackets> ReadPackets(const std::string& path);

// The first difference between two files' packets, as "stream 1 (audio),
// packet 17: pts 1152 / 1176" (a's value / b's value); empty when they hold
// the same packets.
std::string FirstPacketDifference(const std::vector<TStreamPackets>& a,
                                  const std::vector<TStreamPackets>& b);

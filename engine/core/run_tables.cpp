#include "engine/core/run_tables.h"

#include "libbinding/ffapi.h"

TRunTables::TRunTables() = default;

TRunTables::~TRunTables() {
  // The encoder threads end before anything they use goes.
  EncoderWorkers.clear();
  ReleaseStatsInputs();
}

void TRunTables::ReleaseStatsInputs() {
  for (TStatsInput& input : StatsInputs)
    if (input.Encoder && input.Encoder->stats_in == reinterpret_cast<char*>(input.Text.get()))
      input.Encoder->stats_in = nullptr;
  StatsInputs.clear();
}

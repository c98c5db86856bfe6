// The command line's forms, their options and their refusals.
#include <gtest/gtest.h>

#include "cli/cli_arguments.h"

namespace {

using TArgs = std::vector<std::string>;

// Returns the parsed request. A usage error is reported as a test failure, and a default-built
// TCliRequest comes back in its place, so the caller's checks fail instead of throwing from
// std::get.
TCliRequest Parsed(const TArgs& args) {
  auto result = ParseArguments(args);
  if (auto* e = std::get_if<TUsageError>(&result)) ADD_FAILURE() << e->Message;
  return std::get_if<TCliRequest>(&result) ? std::get<TCliRequest>(result) : TCliRequest{};
}

TEST(CliArguments, SimpleForms) {
  struct Case {
    TArgs args;
    TCliMode mode;
  } cases[] = {{{"--version"}, cmVersion},
               {{"--help"}, cmHelp},
               {{"--list-profiles"}, cmListProfiles},
               {{"--show-profile", "38"}, cmShowProfile},
               {{"--info", "a.avi"}, cmInfo}};
  // Only the mode is checked for each form, and the first argument names the failing case.
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.args).Mode, c.mode) << c.args[0];
}

TEST(CliArguments, ProfileForm) {
  // Options and their values alternate here. The "--" ends option reading, so "-odd.avi" is taken
  // as a file name, not an option.
  const TCliRequest r = Parsed({"--profile",   "1",
                                "--set",       "video-encoder=2",
                                "--set",       "resolution=320*240",
                                "--filters",   "negate,hflip",
                                "--cut",       "00:01:00-00:02:30",
                                "--out",       "/o",
                                "--overwrite", "-j",
                                "3",           "-v",
                                "2",           "a.avi",
                                "--",          "-odd.avi"});
  EXPECT_EQ(r.Mode, cmProfile);
  EXPECT_EQ(r.Profile, 1);
  ASSERT_EQ(r.Sets.size(), 2u);
  // Each --set is kept in the order given, as a pair of the option and its value text unchanged.
  EXPECT_EQ(r.Sets[0], std::make_pair(olVideoEncoder, std::string("2")));
  EXPECT_EQ(r.Sets[1], std::make_pair(olResolution, std::string("320*240")));
  // "negate,hflip" turns on vfNegative and vfHorizontalFlip, while vfVerticalFlip stays off.
  EXPECT_TRUE(r.Filters[vfHorizontalFlip]);
  EXPECT_FALSE(r.Filters[vfVerticalFlip]);
  EXPECT_TRUE(r.Filters[vfNegative]);
  ASSERT_TRUE(r.Cut);
  // "00:01:00-00:02:30" splits into six fields: the start's hours, minutes and seconds, then the
  // stop's.
  EXPECT_EQ(*r.Cut, (TCutFields{"00", "01", "00", "00", "02", "30"}));
  EXPECT_EQ(r.OutputDir, "/o");
  EXPECT_TRUE(r.Overwrite);
  EXPECT_EQ(r.Jobs, 3);
  // "-v 2" maps to llInfo.
  EXPECT_EQ(r.LogLevel, llInfo);
  EXPECT_EQ(r.Files, (std::vector<std::string>{"a.avi", "-odd.avi"}));
}

// Files from incomplete sources count as done only when asked, in both forms.
TEST(CliArguments, AcceptIncomplete) {
  EXPECT_FALSE(Parsed({"--profile", "1", "a.avi"}).AcceptIncomplete);
  EXPECT_TRUE(Parsed({"--profile", "1", "--accept-incomplete", "a.avi"}).AcceptIncomplete);
  // In the raw form --accept-incomplete is a flag of the command line, not an output option, so
  // b.avi stays the output and OutputOptions stays empty.
  const TCliRequest raw = Parsed({"-i", "a.avi", "--accept-incomplete", "b.avi"});
  EXPECT_TRUE(raw.AcceptIncomplete);
  EXPECT_EQ(raw.Output, "b.avi");
  EXPECT_EQ(raw.OutputOptions, "");
}

TEST(CliArguments, RawForm) {
  const TCliRequest r =
      Parsed({"-ss", "5", "-i", "a.avi", "-f", "avi", "-i", "b.avi", "--join", "-vn", "-acodec",
              "flac", "-itsoffset", "-2.5", "-shortest", "out.flac"});
  EXPECT_EQ(r.Mode, cmRaw);
  ASSERT_EQ(r.Inputs.size(), 2u);
  EXPECT_EQ(r.Inputs[0].FileName, "a.avi");
  // Options given before an -i belong to that input, written as "name=value\n" lines.
  EXPECT_EQ(r.Inputs[0].Options, "ss=5\n");
  EXPECT_EQ(r.Inputs[1].FileName, "b.avi");
  EXPECT_EQ(r.Inputs[1].Options, "f=avi\n");
  EXPECT_TRUE(r.Join);
  // Options after the last input make up OutputOptions. A flag such as "-vn" becomes "vn\n"
  // without "=", and "-2.5" is kept as itsoffset's value even though it begins with "-".
  EXPECT_EQ(r.OutputOptions, "vn\nacodec=flac\nitsoffset=-2.5\nshortest\n");
  EXPECT_EQ(r.Output, "out.flac");
}

TEST(CliArguments, OptionTextCannotBeInjected) {
  // Every list must be refused: a newline inside a value, an "=" inside a name, a newline inside a
  // name, or a value with no option before it.
  for (const TArgs& tokens :
       {TArgs{"-title", "x\nvcodec=bad"}, TArgs{"-a=b", "c"}, TArgs{"-x\ny"}, TArgs{"value"}})
    EXPECT_TRUE(std::holds_alternative<TUsageError>(OptionListText(tokens))) << tokens[0];
}

// The cases include profiles 0 and 45 just outside the accepted range, -j 0 and 11, and a raw form
// with no output or with --join but one input.
TEST(CliArguments, BadUsage) {
  const TArgs cases[] = {
      {},
      {"a.avi"},
      {"--profile"},
      {"--profile", "0", "a.avi"},
      {"--profile", "45", "a.avi"},
      {"--profile", "x", "a.avi"},
      {"--profile", "1"},
      {"--profile", "1", "--set", "speed=2", "a.avi"},
      {"--profile", "1", "--set", "volume", "a.avi"},
      {"--profile", "1", "--filters", "blur", "a.avi"},
      {"--profile", "1", "--cut", "00:01-00:02", "a.avi"},
      {"--profile", "1", "-j", "0", "a.avi"},
      {"--profile", "1", "-j", "11", "a.avi"},
      {"--profile", "1", "-v", "5", "a.avi"},
      {"--profile", "1", "--bogus", "a.avi"},
      {"--show-profile", "45"},
      {"--info"},
      {"--version", "extra"},
      {"-i", "a.avi"},
      {"-i", "a.avi", "-vn"},
      {"-i"},
      {"-i", "a.avi", "--join", "out.avi"},
  };
  // The last argument names the failing case, or "(none)" for the empty list.
  for (const TArgs& args : cases)
    EXPECT_TRUE(std::holds_alternative<TUsageError>(ParseArguments(args)))
        << (args.empty() ? "(none)" : args.back());
}

}  // namespace

// The outputs keep the source's tags unless told, in both forms.
TEST(CliArguments, StripTags) {
  EXPECT_FALSE(Parsed({"--profile", "29", "a.mp3"}).StripTags);
  EXPECT_TRUE(Parsed({"--profile", "29", "--strip-tags", "a.mp3"}).StripTags);
  // --strip-tags works like --accept-incomplete in the raw form: b.mp3 stays the output and
  // OutputOptions stays empty.
  const TCliRequest raw = Parsed({"-i", "a.mp3", "--strip-tags", "b.mp3"});
  EXPECT_TRUE(raw.StripTags);
  EXPECT_EQ(raw.Output, "b.mp3");
  EXPECT_EQ(raw.OutputOptions, "");
}

// The stream and program lines of the probe's information text.
#pragma once

#include <string>

struct AVFormatContext;
struct AVProgram;
struct AVStream;

// A time base with a zero denominator takes the numerator, one still zero 1;
// the stream is corrected in place so later conversions agree with the text.
void CorrectTimeBase(AVStream* stream);

// "Stream #0(eng), 1/90000: Video: ..., 25 tbr, 90k tbn, 50 tbc, StartTime: 1.400000,
// Duration: 00:00:02.000"
std::string StreamLine(AVFormatContext* context, int index);

// "Program 1 provider@name", "N/A" for a missing value.
std::string ProgramLine(const AVProgram* program);

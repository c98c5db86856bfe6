// Registration of the script frame server that lets ".avs" sources open.
#pragma once

#include <string_view>

class IFrameServerRegistration {
 public:
  virtual ~IFrameServerRegistration() = default;
  // True when the server is registered afterwards.
  virtual bool Register() = 0;
};

// This platform has no such server: registering does nothing and reports
// failure.
class TNoFrameServer : public IFrameServerRegistration {
 public:
  bool Register() override { return false; }
};

// A frame-server script: the extension is exactly ".avs" (with case).
bool IsFrameServerScript(std::string_view path);

// The opencore AMR-NB library, loaded at run time like the codec libraries.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

class TOpencoreAmrNbLibrary {
 public:
  static constexpr const char* FileName = "libopencore-amrnb.so.0";

  // Loads the library from the codec library folder when that holds the
  // file, else through the system's search, and binds the encoder entry
  // points. Null with the reason in error when either fails.
  static std::unique_ptr<TOpencoreAmrNbLibrary> Load(std::string& error);

  decltype(&::Encoder_Interface_init) encoderInit = nullptr;
  decltype(&::Encoder_Interface_exit) encoderExit = nullptr;
  decltype(&::Encoder_Interface_Encode) encoderEncode = nullptr;

 private:
  struct THandleDeleter {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, THandleDeleter> handle_;
};

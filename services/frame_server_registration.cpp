/*
 * Builds the fixed list of frame-server registry entries for the classes and machine hives from
 * the application folder. Register writes them one hive at a time, loading, updating and saving
 * each.
 */
#include "services/frame_server_registration.h"

namespace {

constexpr char kClsid[] = "{E6D6B700-124D-11D4-86F3-DB80AFD98778}";
constexpr char kSourceFilter[] = "{D3588AB0-0781-11CE-B03A-0020AF0BA770}";

}  // namespace

std::vector<TRegistryEntry> FrameServerEntries(const std::string& appFolder) {
  const std::string a = appFolder;  // with its trailing separator
  // The machine hive's default value takes the folder without its trailing slash: "/opt/q/"
  // becomes "/opt/q", while "/" stays "/" because its size is 1.
  const std::string bare = a.size() > 1 && a.back() == '/' ? a.substr(0, a.size() - 1) : a;
  // Both DefaultIcon entries, under the classes and the machine hive, share this value.
  const std::string icon = a + "LibAV/AviSynth.dll,0";
  const std::string clsid = kClsid;
  const std::string d = kDefaultValueName;
  constexpr THive C = THive::ClassesRoot, M = THive::LocalMachine;
  return {
      {C, "\\avsfile", d, "AviSynth Script"},
      {C, "\\avsfile\\DefaultIcon", d, icon},
      {C, "\\CLSID\\" + clsid + "\\InProcServer32", d, "AviSynth.dll"},
      {C, "\\CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel", "Apartment"},
      {C, "\\avifile\\Extensions\\AVS", d, clsid},
      {C, "\\Media Type\\Extensions\\.avs", "Source Filter", kSourceFilter},
      {C, "\\Media Type\\Extensions\\.avs", "Source Filter", kSourceFilter},
      {M, "\\SOFTWARE\\AviSynth", d, bare},
      {M, "\\SOFTWARE\\AviSynth", "plugindir2_5", a + "LibAV"},
      {M, "\\SOFTWARE\\Classes\\.avs", d, "avsfile"},
      {M, "\\SOFTWARE\\Classes\\avsfile", d, "AviSynth Script"},
      {M, "\\SOFTWARE\\Classes\\AVIFile\\Extensions\\avs", d, clsid},
      {M, "\\SOFTWARE\\Classes\\avsfile\\DefaultIcon", d, icon},
      {M, "\\SOFTWARE\\Classes\\CLSID\\" + clsid, d, "AviSynth"},
      {M, "\\SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InProcServer32", d, "AviSynth.dll"},
      {M, "\\SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel",
       "Apartment"},
      {M, "\\SOFTWARE\\Classes\\Media Type\\Extensions\\.avs", "Source Filter", kSourceFilter},
  };
}

bool TFrameServerRegistration::Register() {
  const std::vector<TRegistryEntry> entries = FrameServerEntries(appFolder_);
  for (THive hive : {THive::ClassesRoot, THive::LocalMachine}) {
    // Load starts from the hive's current content, or an empty hive when the file is missing, so
    // keys outside this list are kept. Write replaces a value of the same name rather than adding
    // a second one.
    TRegistryHive h = TRegistryHive::Load(hive);
    for (const TRegistryEntry& e : entries)
      if (e.Hive == hive) h.Write(e.Key, e.Name, e.Data);
    // Each hive is saved only after all of its entries are written, so a failed write raises
    // before anything reaches that hive's file.
    h.Save();
  }
  return true;
}

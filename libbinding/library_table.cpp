/*
 * Defines the process-wide ff table and, for each library, a list of slots pairing a function's
 * name with the address of its entry in ff, so that a loader can fill ff by symbol name.
 */
#include "libbinding/library_table.h"

#include "libbinding/ffapi.h"

TFFApi ff;

namespace {

// The name is stringized for the symbol lookup, and the ff member's address is stored as void** so
// the resolved pointer can be written straight into the typed entry.
#define QV_SLOT(name) TFunctionSlot{#name, reinterpret_cast<void**>(&ff.name)},
const TFunctionSlot kAvUtil[] = {QV_AVUTIL_FUNCS(QV_SLOT)};
const TFunctionSlot kSwResample[] = {QV_SWRESAMPLE_FUNCS(QV_SLOT)};
const TFunctionSlot kSwScale[] = {QV_SWSCALE_FUNCS(QV_SLOT)};
const TFunctionSlot kAvCodec[] = {QV_AVCODEC_FUNCS(QV_SLOT)};
const TFunctionSlot kAvFormat[] = {QV_AVFORMAT_FUNCS(QV_SLOT)};
const TFunctionSlot kAvFilter[] = {QV_AVFILTER_FUNCS(QV_SLOT)};
#undef QV_SLOT

// Each library's row holds its name, the major version to expect, the function reporting its
// version and the slots to bind; rows without a version function bind no functions.
const TLibraryItem kTable[LibraryCount] = {
    {libAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, "avcodec_version", kAvCodec},
    {libAVDevice, "avdevice", 59, nullptr, {}},
    {libAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, "avfilter_version", kAvFilter},
    {libAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, "avformat_version", kAvFormat},
    {libAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, "avutil_version", kAvUtil},
    {libSWScale, "swscale", LIBSWSCALE_VERSION_MAJOR, "swscale_version", kSwScale},
    {libMyUtil, "myutil", -1, nullptr, {}},
    {libSDL, "SDL", -1, nullptr, {}},
    {libSWResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, "swresample_version", kSwResample},
};

}  // namespace

// Indexes kTable directly with no range check: id must lie in [0, LibraryCount), and each row must
// sit at the index of its own id.
const TLibraryItem& LibraryItem(int id) { return kTable[id]; }

// Lists every library id once, with avutil first.
const int LibraryLoadOrder[LibraryCount] = {libAVUtil,   libSWResample, libSWScale,
                                            libAVCodec,  libAVFormat,   libAVFilter,
                                            libAVDevice, libMyUtil,     libSDL};

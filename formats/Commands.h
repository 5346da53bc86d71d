// The converter's command lines: the probe of a file, and the encode of a
// format row, its arguments made from the row's numbers.
#pragma once

#include <string>

#include "OutputFormats.h"
#include "Quality.h"
#include "PictureFilters.h"

// The row's own arguments, between the input's and the output file:
// " -y", the video's codec, tag, container and bitrate (none for a row
// without a picture), then the sound's codec, bitrate, sampling rate and
// channels, ending with a blank. monoSound: the source's sound is mono
// (the row's monoSoundKbps then).
// A row that keeps a title's tracks (MKV) gives its picture's codec alone:
// at the quality's rate factor, or copied.
std::wstring FormatArguments(const OutputFormat& row, const std::wstring& sourceBitrate, bool monoSound,
                             Quality quality = kDefaultQuality);

// The input of a program stream fed on standard input (a title, a fed
// clip): " -thread_queue_size N -f mpeg -i -". The converter reads it on a
// thread of its own, up to N packets ahead of the decoding, so that the
// pipe's reads run beside the decoding and encoding (without the option a
// converter with one input reads in turn with them).
extern const wchar_t kFedInput[];

// "<appFolder>ffmpeg.exe" -i "<source>"
std::wstring ProbeCommand(const std::wstring& appFolder, const std::wstring& sourceFile);

// The whole encode command of a format row, with the picture made as
// decided (the row's shape alone for a source nothing is known of); empty
// for an index with no row.
std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& sourceFile,
                           const std::wstring& outputFile, const std::wstring& sourceBitrate,
                           const picture::PictureDecision& picture = picture::PictureDecision(),
                           bool monoSound = false, Quality quality = kDefaultQuality);
// The encode command of a clip fed on standard input (its time stamps
// mended on the way): EncodeCommand's, reading kFedInput in place of
// the clip's file, its sound kept to its time stamps (" -af
// aresample=async=1": what damage lost of it filled with silence). A row
// that keeps the tracks takes the clip's picture and every sound track,
// copied as they are.
std::wstring FedClipEncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                                  const std::wstring& sourceBitrate,
                                  const picture::PictureDecision& picture = picture::PictureDecision(),
                                  bool monoSound = false, Quality quality = kDefaultQuality);
// The same with the input the arguments give (" -i <file>", or a stream on
// standard input with its maps, each with the picture's filters after it)
// in place of the source file.
std::wstring EncodeCommandFrom(int formatIndex, const std::wstring& appFolder, const std::wstring& inputArguments,
                               const std::wstring& outputFile, const std::wstring& sourceBitrate,
                               bool monoSound = false, Quality quality = kDefaultQuality);

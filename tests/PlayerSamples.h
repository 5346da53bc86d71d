// What ffmpeg 4.1 prints about the fixture clips, for the player's tests.
#pragma once

// Fixed console texts to be read as ffmpeg output, held as string constants with no code that
// runs. They differ in what they say of the picture: some stop after the input's streams, some go
// on to an output section whose size and rate may differ from the input's, and two have no video
// stream at all. Line ends vary as well, \r\n here and in kTextFile, \n in the others, so keep
// them when editing. Being inline, the arrays can be included from several source files without
// duplicate definitions.
inline const char kPal4x3[] =
    "[mpeg @ 0000000000cb2f00] start time for stream 0 is not set in estimate_timings_from_pts\r\n"
    "Input #0, mpeg, from 'sample-4x3.vob':\r\n"
    "  Duration: 00:00:06.02, start: 0.534667, bitrate: 6639 kb/s\r\n"
    "    Stream #0:0[0x1bf]: Data: dvd_nav_packet\r\n"
    "    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], "
    "25 fps, 25 tbr, 90k tbn, 50 tbc\r\n"
    "    Stream #0:2[0x80]: Audio: ac3, 48000 Hz, mono, fltp, 448 kb/s\r\n";

// The video decoder's own messages, with its output.
inline const char kNtsc16x9[] =
    "Input #0, mpeg, from 'sample-16x9.vob':\n"
    "  Duration: 00:00:06.02, start: 0.528033, bitrate: 6626 kb/s\n"
    "    Stream #0:0[0x1bf]: Data: dvd_nav_packet\n"
    "    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x480 [SAR 32:27 DAR 16:9], "
    "29.97 fps, 29.97 tbr, 90k tbn, 59.94 tbc\n"
    "    Stream #0:2[0x80]: Audio: ac3, 48000 Hz, mono, fltp, 448 kb/s\n"
    "Stream mapping:\n"
    "  Stream #0:1 -> #0:0 (mpeg2video (native) -> rawvideo (native))\n"
    "Output #0, rawvideo, to 'pipe:1':\n"
    "  Metadata:\n"
    "    encoder         : Lavf58.24.101\n"
    "    Stream #0:0: Video: rawvideo (BGRA / 0x41524742), bgra, 720x480 [SAR 32:27 DAR 16:9], q=2-31, "
    "331444 kb/s, 29.97 fps, 29.97 tbn, 29.97 tbc\n";

// What the decoder delivers is what counts: here field rate, at half size.
inline const char kOutputDiffers[] =
    "Input #0, mpeg, from 'interlaced.vob':\n"
    "    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, top first), 720x576 [SAR 64:45 DAR 16:9], "
    "25 fps, 25 tbr, 90k tbn, 50 tbc\n"
    "Stream mapping:\n"
    "Output #0, rawvideo, to 'pipe:1':\n"
    "    Stream #0:0: Video: rawvideo (BGRA / 0x41524742), bgra, 360x288 [SAR 64:45 DAR 16:9], q=2-31, "
    "50 fps, 50 tbn, 50 tbc\n";

// The input has a picture but no sound, and the output's only stream is audio. Picture size, shape
// and rate therefore stand in the input section alone, and "Stream #0:0" under the output is no
// video line.
inline const char kSilent4x3[] =
    "Input #0, mpeg, from 'silent-4x3.vob':\n"
    "  Duration: 00:00:04.00, start: 0.540000, bitrate: 6279 kb/s\n"
    "    Stream #0:0[0x1bf]: Data: dvd_nav_packet\n"
    "    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], "
    "25 fps, 25 tbr, 90k tbn, 50 tbc\n"
    "Stream mapping:\n"
    "  Stream #0:1 -> #0:0 (mpeg2video (native) -> rawvideo (native))\n"
    "Output #0, s16le, to 'pipe:1':\n"
    "    Stream #0:0: Audio: pcm_s16le, 48000 Hz, stereo, s16, 1536 kb/s\n";

// A codec tag ("0x31637661") before the size, SAR without DAR, NTSC film rate.
inline const char kSarOnly[] =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x.mp4':\n"
    "  Duration: N/A, bitrate: N/A\n"
    "    Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1440x1080 [SAR 4:3], 1500 kb/s, "
    "23.98 fps, 23.98 tbr, 24k tbn, 47.95 tbc (default)\n";

// Neither SAR nor DAR, and a rate only as "tbr".
inline const char kBare[] =
    "Input #0, mpegvideo, from 'x.m1v':\n"
    "    Stream #0:0: Video: mpeg1video, yuv420p(tv), 352x288, 104857 kb/s, 25 tbr, 1200k tbn\n";

// The path has a colon of its own after the drive letter, so cutting at the first colon would
// leave "Z"; the reason follows the last one.
inline const char kTextFile[] = "Z:\\tmp\\text.VOB: Invalid data found when processing input\r\n";

// The file opens and lists a stream, but none with a picture. The last line starts with "Output"
// without opening an output section.
inline const char kAudioOnly[] =
    "Input #0, wav, from 'tone.wav':\n"
    "  Duration: 00:00:02.00, bitrate: 1536 kb/s\n"
    "    Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, stereo, s16, 1536 kb/s\n"
    "Output file #0 does not contain any stream\n";

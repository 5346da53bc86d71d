#include "OutputFormats.h"

// The argument texts begin and end with one blank and are used exactly as
// they stand. The picture's filters (PictureFilters.h) come before them,
// made for the row's shape.
const OutputFormat kOutputFormats[kOutputFormatCount] = {
    {L"DivX", L"(divx).avi", Container::Avi, false, false, VideoBitrateRule::FromSource, 0, 128,
     PictureShape::KeepPixelAspect, L" -y -vtag DIVX -f avi -vcodec mpeg4 -b ",
     L" -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
    {L"MPEG4", L".mp4", Container::Mp4, false, true, VideoBitrateRule::FromSource, 0, 128,
     PictureShape::KeepPixelAspect, L" -y -vcodec mpeg4 -b ", L" -ab 128000 -ar 48000 -ac 2 "},
    {L"Xvid", L"(xvid).avi", Container::Avi, false, false, VideoBitrateRule::FromSource, 0, 128,
     PictureShape::KeepPixelAspect, L" -y -vtag XVID -f avi -vcodec mpeg4 -b ",
     L" -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
    // The encoders' defaults choose the codecs and the sound's bitrate.
    {L"H.264/AVC", L"(h264).mp4", Container::Mp4, false, true, VideoBitrateRule::FromSource, 0, 192,
     PictureShape::KeepPixelAspect, L" -y -b ", L""},
    {L"WMV", L".wmv", Container::Asf, false, true, VideoBitrateRule::FromSource, 0, 64,
     PictureShape::KeepPixelAspect, L" -y -vcodec wmv2 -b ", L" -acodec wmav2 -ab 64000 -ar 48000 -ac 2 "},
    {L"QuickTime MOV", L".mov", Container::QuickTime, false, true, VideoBitrateRule::FromSource, 0, 128,
     PictureShape::KeepPixelAspect, L" -y -vcodec mpeg4 -b ", L" -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
    // The sound takes the MP3 encoder's default bitrate.
    {L"Flash Video", L".flv", Container::FlashVideo, false, false, VideoBitrateRule::Fixed, 128, 192,
     PictureShape::SquarePixels, L" -y -f flv -vcodec flv -b 128k -acodec libmp3lame -ac 2 -ar 44100 ", L""},
    {L"Song PSP", L"(psp).mp4", Container::Psp, false, false, VideoBitrateRule::FromSource, 0, 56,
     PictureShape::FitFrame480x272, L" -y -f psp -vcodec mpeg4 -b ",
     L" -acodec libmp3lame -ar 44100 -ab 56k -ac 2 "},
    {L"MP3 (audio only)", L".mp3", Container::Mp3, true, true, VideoBitrateRule::None, 0, 128, PictureShape::None,
     L" -y -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 ", L""},
};

const OutputFormat* FormatRow(int formatIndex) {
    return formatIndex < 0 || formatIndex >= kOutputFormatCount ? nullptr : &kOutputFormats[formatIndex];
}

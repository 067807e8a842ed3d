#pragma once

#include <OrvoSdk.h>

#include <string>

// The text of a callback argument as the demo prints it: texts as they are (quoted when empty or
// holding blanks, cut when long), a null text or record as null, records as "{name=value ...}"
// with the fields a reader of the demo cares about.

std::string fieldText(const char* text);
std::string fieldText(const orvo::RtcStats* stats);
std::string fieldText(const orvo::LocalVideoStats* stats);
std::string fieldText(const orvo::RemoteVideoStats* stats);
std::string fieldText(const orvo::LocalAudioStats* stats);
std::string fieldText(const orvo::RemoteAudioStats* stats);
std::string fieldText(const orvo::LastmileProbeResult* result);
std::string fieldText(const orvo::LiveTranscoding* settings);

// The speakers of a volume report, "[uid:volume ...]".
std::string speakersText(const orvo::SpeakerVolumeInfo* speakers, unsigned count);
// length bytes that need not end in a NUL, as a text.
std::string bytesText(const char* data, int length);
// A ConnectionState with its name, "3(connected)".
std::string connectionStateText(int state);

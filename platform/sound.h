// Sounds by file name (go.Wav, eat.Wav, check.Wav in the program folder).
// Silent when the file is missing (no default sound) or when the machine has
// no audio output.
#pragma once

#include <string>

// Plays a WAVE file. Returns whether anything was played. The sound plays on
// while the caller continues (wait is accepted but never blocks: blocking the
// thread that feeds the audio output would only delay the sound).
bool PlaySoundFile(const std::string& path, bool wait = true);

// Length of a PCM WAVE file in milliseconds; -1 when it is not one.
int WaveDurationMs(const std::string& path);

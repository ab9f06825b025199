// Sounds by file name (go.Wav, eat.Wav, check.Wav in the program folder).
// Silent when the file is missing (no default sound) or when the machine has
// no audio output.
#pragma once

#include <string>

// Plays a WAVE file. With wait, returns after the sound's length (the caller
// blocks as with a synchronous play). Returns whether anything was played.
bool PlaySoundFile(const std::string& path, bool wait = true);

// Length of a PCM WAVE file in milliseconds; -1 when it is not one.
int WaveDurationMs(const std::string& path);

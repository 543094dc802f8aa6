// Loading a WAV or AIFF file of the current directory into a slot of the song: the file read
// and converted, the slot filled, its block registered with the sound engine, or the failure
// told in a message box with the slot left empty.
#pragma once

namespace tb {

// By the last character of the 8.3 name: "V" a WAV file, "F" an AIFF file; any other name
// (an empty one too) loads nothing and says nothing. 1 on success.
int importSampleFile(const char* fileName, int slot);
int importWav(const char* fileName, int slot);
int importAiff(const char* fileName, int slot);

}  // namespace tb

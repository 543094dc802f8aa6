// Loading a sound file of the current directory into a slot of the song: the file read and
// converted, the slot filled, its block registered with the sound engine, or the failure told
// in a message box with the slot left empty. WAV and AIFF files go through their own readers;
// where those refuse a file for its kind (not for its size), and for the other kinds, the file
// is read through libsndfile, and only a file that it cannot read either gets the refusal.
#pragma once

namespace tb {

// The files the loading page lists, in its order. Long host extensions (.flac, .opus) appear
// under their 8.3 aliases.
inline constexpr const char* SAMPLE_FILE_PATTERNS[] = {"*.WAV", "*.AIF", "*.FLA", "*.OGG",
                                                       "*.OPU", "*.MP3", "*.W64", "*.CAF"};

// By the last character of the 8.3 name: "V" a WAV file, "F" an AIFF file; by the extension
// one of the other kinds the loading page lists; any other name (an empty one too) loads
// nothing and says nothing. 1 on success.
int importSampleFile(const char* fileName, int slot);
int importWav(const char* fileName, int slot);
int importAiff(const char* fileName, int slot);
// Any file libsndfile reads; one it cannot gets "The format of this file is not supported!!!".
int importSoundFile(const char* fileName, int slot);

}  // namespace tb

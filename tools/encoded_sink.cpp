#include "tools/encoded_sink.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/card/loaded_library.h"

namespace tb {

namespace {

// libsndfile, loaded at its first use: the codec libraries it brings along cost a WAV render a
// millisecond of start-up, 2% of a whole song's render, for nothing.
struct Sndfile {
    decltype(&sf_open_virtual) openVirtual;
    decltype(&sf_close) close;
    decltype(&sf_writef_short) writefShort;
    decltype(&sf_command) command;
    decltype(&sf_format_check) formatCheck;
    decltype(&sf_strerror) strerror;
};

std::string loadError;

const Sndfile* sndfile() {
    static const Sndfile* const loaded = []() -> const Sndfile* {
        void* library = dlopen(SNDFILE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        static Sndfile functions;
        if (library != nullptr &&
            resolveFunction(library, "sf_open_virtual", functions.openVirtual) &&
            resolveFunction(library, "sf_close", functions.close) &&
            resolveFunction(library, "sf_writef_short", functions.writefShort) &&
            resolveFunction(library, "sf_command", functions.command) &&
            resolveFunction(library, "sf_format_check", functions.formatCheck) &&
            resolveFunction(library, "sf_strerror", functions.strerror))
            return &functions;
        loadError = loadFailure(SNDFILE_LIBRARY);
        return nullptr;
    }();
    return loaded;
}

int formatOf(Codec codec) {
    switch (codec) {
        case Codec::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case Codec::Vorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case Codec::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
    return 0;
}

// The file through calls of our own: the Ogg writers pass over a failed write, and the file would
// be cut short without a word.
sf_count_t fileLength(void* user) {
    struct stat st;
    return ::fstat(static_cast<EncodedSink::FileState*>(user)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<EncodedSink::FileState*>(user)->fd, offset, whence);
}

sf_count_t fileTell(void* user) {
    return ::lseek(static_cast<EncodedSink::FileState*>(user)->fd, 0, SEEK_CUR);
}

sf_count_t fileRead(void* data, sf_count_t bytes, void* user) {
    auto* file = static_cast<EncodedSink::FileState*>(user);
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::read(file->fd, static_cast<char*>(data) + done, static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

sf_count_t fileWrite(const void* data, sf_count_t bytes, void* user) {
    auto* file = static_cast<EncodedSink::FileState*>(user);
    if (file->error != 0) return 0;
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(file->fd, static_cast<const char*>(data) + done,
                                  static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file->error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

SF_VIRTUAL_IO fileCalls = {fileLength, fileSeek, fileRead, fileWrite, fileTell};

// An Ogg page's CRC: polynomial 0x04C11DB7, most significant bit first, from 0.
uint32_t oggCrc(const uint8_t* data, size_t length, uint32_t crc) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (size_t i = 0; i < length; ++i) crc = crc << 8 ^ table[(crc >> 24 ^ data[i]) & 0xFF];
    return crc;
}

// All of length bytes at at, through pread or pwrite, which may stop short.
template <typename Call, typename Byte>
bool wholeAt(Call call, int fd, Byte* data, size_t length, off_t at) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = call(fd, data + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// libsndfile numbers each Ogg stream at random, so that no two files were ever the same. Every
// page of the file gets serial instead, and its CRC again: the same sound gives the same bytes.
bool renumberOggStream(int fd, uint32_t serial) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    constexpr size_t HEADER = 27;  // up to the segment count, then the segment table
    std::vector<uint8_t> page;
    off_t at = 0;
    while (at < st.st_size) {
        uint8_t header[HEADER + 255];
        if (!wholeAt(::pread, fd, header, HEADER, at) || std::memcmp(header, "OggS", 4) != 0)
            return false;
        const size_t segments = header[26];
        if (!wholeAt(::pread, fd, header + HEADER, segments, at + static_cast<off_t>(HEADER)))
            return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += header[HEADER + i];
        const size_t headerLength = HEADER + segments;
        page.resize(headerLength + body);
        if (!wholeAt(::pread, fd, page.data(), page.size(), at)) return false;
        for (int i = 0; i < 4; ++i) {
            page[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
            page[22 + i] = 0;
        }
        const uint32_t crc = oggCrc(page.data(), page.size(), 0);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        if (!wholeAt(::pwrite, fd, static_cast<const uint8_t*>(page.data()), headerLength, at))
            return false;
        at += static_cast<off_t>(page.size());
    }
    return true;
}

// The rates an Opus stream is coded at; libsndfile refuses any other when the file is opened.
constexpr uint32_t OPUS_RATES[] = {8000, 12000, 16000, 24000, 48000};

}  // namespace

EncodedSink::EncodedSink(int fd, Codec codec, double quality)
    : state_{fd, 0}, codec_(codec), quality_(quality) {}

EncodedSink::~EncodedSink() {
    if (file_ != nullptr) sndfile()->close(file_);
    if (state_.fd >= 0) ::close(state_.fd);
}

const std::string& EncodedSink::libraryError() {
    sndfile();
    return loadError;
}

bool EncodedSink::offered(Codec codec) {
    const Sndfile* library = sndfile();
    if (library == nullptr) return false;
    SF_INFO info{};
    info.samplerate = codec == Codec::Opus ? 48000 : 44100;
    info.channels = 1;
    info.format = formatOf(codec);
    return library->formatCheck(&info) == SF_TRUE;
}

bool EncodedSink::takesRate(Codec codec, uint32_t rate) {
    if (codec != Codec::Opus) return true;
    return std::find(std::begin(OPUS_RATES), std::end(OPUS_RATES), rate) != std::end(OPUS_RATES);
}

void EncodedSink::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    const Sndfile* library = sndfile();
    if (state_.error != 0) {
        error_ = std::strerror(state_.error);
    } else {
        error_ = std::string(what) + ": " + (library ? library->strerror(file_) : loadError);
    }
}

bool EncodedSink::open(uint32_t rate, int channels) {
    const Sndfile* library = sndfile();
    if (library == nullptr) {
        fail("cannot start the encoder");
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = formatOf(codec_);
    file_ = library->openVirtual(&fileCalls, SFM_WRITE, &info, &state_);
    if (file_ == nullptr) {
        fail("cannot start the encoder");
        return false;
    }
    channels_ = channels;
    if (codec_ != Codec::Flac && quality_ >= 0) {
        // The library's scale runs the other way: 0 is the least compression, the best sound.
        double level = 1.0 - std::clamp(quality_, 0.0, 1.0);
        if (library->command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
            fail("cannot set the quality");
            return false;
        }
    }
    return true;
}

void EncodedSink::play(const int16_t* samples, size_t frames, uint32_t rate, int channels) {
    if (failed_ || finished_ || frames == 0 || channels < 1 || channels > 2) return;
    if (file_ == nullptr && !open(rate, channels)) return;
    const int16_t* data = samples;
    if (channels != channels_) {
        converted_.resize(frames * static_cast<size_t>(channels_));
        for (size_t f = 0; f < frames; ++f) {
            const int16_t* in = samples + f * static_cast<size_t>(channels);
            if (channels_ == 2) {
                converted_[2 * f] = converted_[2 * f + 1] = in[0];
            } else {
                converted_[f] = static_cast<int16_t>((in[0] + in[1]) / 2);
            }
        }
        data = converted_.data();
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (sndfile()->writefShort(file_, data, count) != count || state_.error != 0) {
        fail("cannot write");
        return;
    }
    // FNV-1a over the samples: the stream's serial number.
    for (size_t i = 0; i < frames * static_cast<size_t>(channels_); ++i)
        soundHash_ = (soundHash_ ^ static_cast<uint16_t>(data[i])) * 16777619u;
    frames_ += frames;
}

bool EncodedSink::finish() {
    if (finished_) return !failed_;
    finished_ = true;
    // Nothing was played: still a valid, empty file.
    if (file_ == nullptr && !failed_) open(codec_ == Codec::Opus ? 48000 : 44100, 1);
    if (file_ != nullptr) {
        // The encoder's last pages and, for FLAC, the header with the final length.
        const int closed = sndfile()->close(file_);
        file_ = nullptr;
        if (closed != 0 || state_.error != 0) fail("cannot complete the file");
        if (!failed_ && codec_ != Codec::Flac && !renumberOggStream(state_.fd, soundHash_)) {
            failed_ = true;
            error_ = errno != 0 ? std::strerror(errno) : "cannot complete the file";
        }
    }
    if (::close(state_.fd) != 0 && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    state_.fd = -1;
    return !failed_;
}

}  // namespace tb

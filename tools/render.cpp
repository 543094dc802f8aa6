#include "tools/render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_blaster.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/machine/machine.h"
#include "song/song_files.h"
#include "song/tnb_format.h"
#include "sound/blaster.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/sound_engine.h"
#include "sound/voices.h"
#include "tools/encoded_sink.h"
#include "tools/rate_converter.h"

namespace tb {

namespace {

constexpr uint32_t RATE_MIN = 8000;
constexpr uint32_t RATE_MAX = 96000;
// Three hours: at the highest rate still far inside the 4 GiB a WAV file can hold.
constexpr double SECONDS_MAX = 3 * 3600;
// The clock moves in slices; the end of the song is looked for between them.
constexpr uint64_t SLICE_NS = 10'000'000;
// The WAV goes on this long after the last Step: the voices' fade-out, then silence.
constexpr double TAIL_SECONDS = 0.03;
// The card plays what the driver mixed up to two blocks before; should it stop playing, the
// render does not wait longer than this for the end.
constexpr uint64_t TAIL_NS_MAX = 1'000'000'000;
// The largest file a song can be: its offsets are 32 bits, and the slot table comes last.
constexpr uint64_t SONG_BYTES_MAX = uint64_t{UINT32_MAX} + TNB_SLOT_TABLE_SIZE;
// A render that is over sooner shows no progress bar, only what it wrote.
constexpr double QUIET_SECONDS = 1.0;
constexpr int BAR_WIDTH = 40;
// Of Ogg and Opus files, on the scale of --quality.
constexpr double DEFAULT_QUALITY = 5;
// Opus codes at a few rates only, 48000 Hz the fullest of them.
constexpr uint32_t OPUS_RATE = 48000;

bool parseNumber(const char* text, double low, double high, double& value) {
    if (text == nullptr || *text == 0) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

bool parseInteger(const char* text, long low, long high, long& value) {
    if (text == nullptr || *text == 0) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

// The value of a whole-number option, or false with "NAME must be WHAT from LOW to HIGH".
template <typename T>
bool integerOption(const std::string& name, const char* value, long low, long high,
                   const char* what, T& result, std::string& error) {
    long parsed;
    if (!parseInteger(value, low, high, parsed)) {
        error = name + " must be " + what + " from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + value + "\"";
        return false;
    }
    result = static_cast<T>(parsed);
    return true;
}

// Hands on at most the frames of the --seconds cap, and once the song has ended those up to its
// end, gathered into large pieces: the card plays a few hundred frames at a time, and writing
// each of them on its own costs more than mixing.
//
// The card starts with two blocks of silence, the driver's buffer. With the render's blocks that
// lead-in is longer (or shorter) than with the program's own: the difference is cut (or padded),
// so that every frame lies in the WAV where it lies in what the program plays.
class FrameLimit final : public AudioSink {
  public:
    FrameLimit(AudioSink& next, double seconds) : next_(next), seconds_(seconds) {}

    // Frames of silence before the song: as the card plays them, and as the program's own blocks
    // give them.
    void setLead(int64_t played, int64_t own) {
        leadChange_ = played - own;
        ownLead_ = static_cast<uint64_t>(own);
    }
    // The WAV ends this long after the start of the song.
    void endAt(double seconds) { end_ = seconds; }

    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override {
        if (limit_ == 0) limit_ = static_cast<uint64_t>(std::llround(seconds_ * rate));
        if (rate != rate_ || channels != channels_) flush();
        rate_ = rate;
        channels_ = channels;
        if (leadChange_ < 0) {
            const std::vector<int16_t> silence(static_cast<size_t>(-leadChange_) * channels);
            leadChange_ = 0;
            take(silence.data(), silence.size() / static_cast<size_t>(channels));
        }
        const size_t dropped = static_cast<size_t>(std::min<int64_t>(leadChange_, frames));
        leadChange_ -= static_cast<int64_t>(dropped);
        take(samples + dropped * static_cast<size_t>(channels), frames - dropped);
        if (pending_.size() >= GATHER_SAMPLES) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        next_.play(pending_.data(), pending_.size() / static_cast<size_t>(channels_), rate_,
                   channels_);
        pending_.clear();
    }
    bool full() const { return limit_ != 0 && passed_ >= cap(); }
    // Only the --seconds cap.
    bool capped() const { return limit_ != 0 && passed_ >= limit_; }
    bool heard() const { return heard_; }
    double seconds() const { return rate_ == 0 ? 0 : static_cast<double>(passed_) / rate_; }

  private:
    static constexpr size_t GATHER_SAMPLES = 1 << 16;

    void take(const int16_t* samples, size_t frames) {
        const uint64_t room = cap() - std::min(cap(), passed_);
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(frames, room));
        const int16_t* end = samples + taken * static_cast<size_t>(channels_);
        heard_ = heard_ || std::any_of(samples, end, [](int16_t sample) { return sample != 0; });
        pending_.insert(pending_.end(), samples, end);
        passed_ += taken;
    }

    uint64_t cap() const {
        if (end_ < 0 || rate_ == 0) return limit_;
        return std::min(limit_, ownLead_ + static_cast<uint64_t>(std::llround(end_ * rate_)));
    }

    AudioSink& next_;
    double seconds_;
    uint64_t limit_ = 0;
    double end_ = -1;
    int64_t leadChange_ = 0;
    uint64_t ownLead_ = 0;
    uint64_t passed_ = 0;
    uint32_t rate_ = 0;
    int channels_ = 0;
    bool heard_ = false;
    std::vector<int16_t> pending_;
};

// Steps of one pass through a Sequence: up to an END in track 0 from Step 1 on, else 64.
int passSteps(const Sequence& sequence) {
    for (int s = 1; s < STEP_COUNT; ++s)
        if (sequence.steps[s].cells[0].note == NOTE_END) return s;
    return STEP_COUNT;
}

// What the sequencer will play from OrderList position 0, for the progress bar.
uint64_t songSteps() {
    uint64_t steps = 0;
    for (int i = 0; i < ORDER_LIST_SIZE && song.orderList.entries[i] < SEQUENCE_COUNT; ++i)
        steps += static_cast<uint64_t>(passSteps(song.sequences[song.orderList.entries[i]]));
    return steps;
}

// Whether the Sequences that will be played hold, on the tracks that sound, a note that is heard:
// one with a volume above 0, of a sample that moves and is not silence.
bool hasAudibleNote(int sequence, uint8_t tracks) {
    const auto audible = [tracks](const Sequence& played) {
        for (int s = 0; s < passSteps(played); ++s)
            for (int t = 0; t < TRACK_COUNT; ++t) {
                const Cell& cell = played.steps[s].cells[t];
                if ((tracks >> t & 1) == 0 || cell.note < NOTE_FIRST || cell.note > NOTE_LAST ||
                    cell.velocity / 2 == 0 || cell.sample >= SONG_SLOT_COUNT ||
                    song.sampleTable[cell.sample].rate == 0)
                    continue;
                const SampleBlock* block = song.sampleBlocks[cell.sample];
                if (block != nullptr &&
                    std::any_of(block->data(), block->data() + block->length,
                                [](uint8_t sample) { return sample != SAMPLE_SILENCE; }))
                    return true;
            }
        return false;
    };
    if (sequence >= 0) return audible(song.sequences[sequence]);
    for (int i = 0; i < ORDER_LIST_SIZE && song.orderList.entries[i] < SEQUENCE_COUNT; ++i)
        if (audible(song.sequences[song.orderList.entries[i]])) return true;
    return false;
}

// The render's view of the sequencer, kept by the callback the driver calls in its place.
struct RenderWatch {
    bool songMode = true;
    int passSteps = 0;       // sequence mode: Steps of the one pass
    uint64_t callbacks = 0;  // until the end
    uint64_t stepsPlayed = 0;
    bool lastStepPlayed = false;
    bool ended = false;
};
RenderWatch watch;

// The sequencer callback, watched: it counts the Steps, and once the last Step has had its full
// length (when the next one falls due) the voices stop, as the Song page stops them.
void renderCallback() {
    PlayerState& p = playerState;
    if (!watch.ended) ++watch.callbacks;
    if (!watch.ended && watch.lastStepPlayed && p.stepAccumulator + CALLBACK_TIME >= p.stepLength) {
        stopPlayback();
        watch.ended = true;
    }
    const bool wasPlaying = p.playing != 0;
    const uint32_t before = p.stepAccumulator;
    sequencerCallback();
    if (!wasPlaying) return;
    // At most one Step a callback: the shortest Step (tempo 255) lasts several callbacks.
    if (before + CALLBACK_TIME >= p.stepLength) ++watch.stepsPlayed;
    if (watch.songMode ? p.playing == 0
                       : watch.stepsPlayed >= static_cast<uint64_t>(watch.passSteps)) {
        // The sequencer would go on with the Sequence again; one pass is all that is asked.
        if (!watch.songMode) p.playing = 0;
        watch.lastStepPlayed = true;
    }
}

std::string withErrno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The whole song file, refused at once when it cannot be one: anything but a regular file (a
// device or a FIFO would be read for ever), or more bytes than a song file can hold.
bool readSongFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = withErrno("cannot read " + path);
        return false;
    }
    const auto refuse = [&](std::string why) {
        ::close(fd);
        error = std::move(why);
        return false;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(withErrno("cannot read " + path));
    if (!S_ISREG(st.st_mode)) return refuse(path + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > SONG_BYTES_MAX)
        return refuse(path + " is larger than any song file can be");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(withErrno("cannot read " + path));
        if (n == 0) break;  // the file has shrunk meanwhile
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}

// Where one output goes. It is written to a new file beside its target and renamed onto it once
// complete, so that a failed render leaves whatever lay there as it was, and a file is only ever
// removed when the tool made it. Only a regular file or a new name is a target; a link is
// followed, so that the file it leads to is replaced and the link stays.
// A file that replaces an old one reaches the disk before the rename, so that a crash can never
// leave an empty file where the old one was; a new name has nothing to lose and does not wait.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    // Looks at the path only.
    bool choose(const std::string& path, std::string& error) {
        path_ = path;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = withErrno("cannot write " + path);
                return false;
            }
            target_ = path;
            replacing_ = false;
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode_ = 0666 & ~mask;
            return true;
        }
        const bool link = S_ISLNK(st.st_mode);
        if ((link && ::stat(path.c_str(), &st) != 0) || !S_ISREG(st.st_mode)) {
            error =
                path + " is not a regular file; the output goes to a regular file or a new name";
            return false;
        }
        std::error_code ignored;
        target_ = link ? std::filesystem::canonical(path, ignored).string() : path;
        if (target_.empty()) target_ = path;
        mode_ = st.st_mode & 07777;
        replacing_ = true;
        return true;
    }

    // The new file's descriptor, open for writing, with the rights the target has or a new file
    // gets; -1 with the reason.
    int create(std::string& error) {
        std::string name = target_ + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = withErrno("cannot write " + path_);
            return -1;
        }
        temporary_ = name;
        if (::fchmod(fd, mode_) != 0) {
            error = withErrno("cannot write " + path_);
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Once the complete file is closed: onto the disk if it replaces a file.
    bool sync(std::string& error) {
        if (!replacing_) return true;
        const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (!synced) error = withErrno("cannot write " + path_);
        if (fd >= 0) ::close(fd);
        return synced;
    }
    // Then into its place.
    bool place(std::string& error) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = withErrno("cannot write " + path_);
            return false;
        }
        temporary_.clear();
        return true;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;       // as given
    std::string target_;     // the file to replace or make
    std::string temporary_;  // ours, while it exists
    mode_t mode_ = 0644;
    bool replacing_ = false;  // an old file lies at the target
};

// The output's encoder behind the card's sink interface: a WAV as the card's own sink writes it,
// the other formats through libsndfile.
class OutputSink final : public AudioSink {
  public:
    // Takes fd. quality 0-10, or below 0 for the default.
    OutputSink(int fd, OutputFormat format, double quality) {
        if (format == OutputFormat::Wav) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (file == nullptr) ::close(fd);
            wav_ = std::make_unique<WavSink>(file);
            return;
        }
        const Codec codec = format == OutputFormat::Flac  ? Codec::Flac
                            : format == OutputFormat::Ogg ? Codec::Vorbis
                                                          : Codec::Opus;
        encoded_ = std::make_unique<EncodedSink>(fd, codec,
                                                 (quality < 0 ? DEFAULT_QUALITY : quality) / 10);
    }

    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override {
        if (wav_) {
            wav_->play(samples, frames, rate, channels);
        } else {
            encoded_->play(samples, frames, rate, channels);
        }
    }
    // False with the reason after "cannot write PATH".
    bool finish(std::string& why) {
        if (wav_) {
            const bool open = wav_->isOpen();
            if (wav_->finish()) return true;
            why = open ? std::strerror(errno) : "cannot open the file";
            return false;
        }
        if (encoded_->finish()) return true;
        why = encoded_->error();
        return false;
    }
    uint64_t frames() const { return wav_ ? wav_->frames() : encoded_->frames(); }

  private:
    std::unique_ptr<WavSink> wav_;
    std::unique_ptr<EncodedSink> encoded_;
};

struct FormatName {
    const char* extension;
    OutputFormat format;
};
constexpr FormatName FORMAT_NAMES[] = {{".wav", OutputFormat::Wav},
                                       {".flac", OutputFormat::Flac},
                                       {".ogg", OutputFormat::Ogg},
                                       {".opus", OutputFormat::Opus}};

bool formatOffered(OutputFormat format) {
    switch (format) {
        case OutputFormat::Wav:
            return true;
        case OutputFormat::Flac:
            return EncodedSink::offered(Codec::Flac);
        case OutputFormat::Ogg:
            return EncodedSink::offered(Codec::Vorbis);
        case OutputFormat::Opus:
            return EncodedSink::offered(Codec::Opus);
    }
    return false;
}

// Where the extension of path begins: the last dot of its file name, else npos.
size_t extensionAt(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

// The format path's extension names, in any case; false with the line that names the formats.
bool formatOfPath(const std::string& path, OutputFormat& format, std::string& error) {
    std::string extension;
    if (const size_t at = extensionAt(path); at != std::string::npos) extension = path.substr(at);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string offered;
    for (const FormatName& name : FORMAT_NAMES) {
        const bool known = extension == name.extension;
        if (!formatOffered(name.format)) {
            if (!known) continue;
            const std::string& why = EncodedSink::libraryError();
            error =
                path + ": " +
                (why.empty() ? "this libsndfile writes no " + extension.substr(1) + " files" : why);
            return false;
        }
        if (known) {
            format = name.format;
            return true;
        }
        offered += offered.empty() ? "" : ", ";
        offered += name.extension;
    }
    if (const size_t last = offered.rfind(", "); last != std::string::npos)
        offered.replace(last, 2, " or ");
    error = path + ": the output's format goes by its ending, which must be " + offered;
    return false;
}

// "1,3" as bits 0 and 2.
bool parseTracks(const char* text, uint8_t& tracks) {
    tracks = 0;
    const char* p = text;
    for (;;) {
        if (*p < '1' || *p > '0' + TRACK_COUNT) return false;
        tracks = static_cast<uint8_t>(tracks | 1 << (*p - '1'));
        ++p;
        if (*p == 0) return true;
        if (*p++ != ',') return false;
    }
}

// One file of a render: where it goes, and the tracks that sound in it.
struct PlannedFile {
    std::string path;
    uint8_t tracks;
};

std::vector<PlannedFile> plannedFiles(const RenderOptions& options) {
    if (!options.stems) return {{options.outputPath, options.tracks}};
    std::vector<PlannedFile> files;
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (options.tracks >> t & 1)
            files.push_back({stemPath(options.outputPath, t + 1), static_cast<uint8_t>(1 << t)});
    return files;
}

// One file of the render: the song played from the start on a machine, a card and a driver of
// its own, with the tracks outside file.tracks switched off before the first Step, so that every
// file has the same timing to the frame. The complete file is left beside its target.
bool renderFile(const RenderOptions& options, ByteInput& input, const SongHeader& header,
                const PlannedFile& planned, OutputFile& output,
                const std::function<void(double)>& progress, RenderedFile& rendered,
                double& seconds, std::string& error) {
    // The sound engine finds sb.drv and the BLASTER setting through DOS, as the program does.
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    Machine machine(ClockKind::Manual);
    ProgramThread program(machine);
    // The card is the tool's own, at the settings the driver is made for: BLASTER describes the
    // host's idea of a card, and values the driver cannot use would give a file of silence.
    SoundBlasterSettings card;
    // One piece a block: the card reads each piece from DMA when it begins, so the frames are
    // the same; only the clock events are fewer.
    card.maxFramesPerPiece = DRV_BLOCK_FRAMES_MAX;
    auto soundCard = std::make_unique<SoundBlaster16>(machine, nullptr, card);

    const auto fail = [&](std::string why) {
        error = std::move(why);
        stopSoundEngine();
        releaseSongBlocks(song, engineSampleBlocks);
        soundCard.reset();
        return false;
    };

    startSoundEngine(BlasterSettings{card.port, card.irq, card.dma});
    if (driverEntry == nullptr) return fail("the sound driver sb.drv could not be started");
    // The render's blocks, taken at the driver's next start; nothing has been played yet.
    callDriver(DRV_STOP);
    DriverRegs block{};
    block.edx = options.blockFrames;
    block = callDriver(DRV_SET_BLOCK, block);
    callDriver(DRV_START);
    // The sequencer runs under our watch; the driver calls it at the same rate as ever.
    setDriverCallback(&renderCallback, CALLBACK_RATE);
    // The tracks that stay silent, switched off as the Sequence page's switches do it: the
    // sequencer plays every Step as ever, and their notes start at volume 0.
    for (int t = 0; t < TRACK_COUNT; ++t)
        if ((planned.tracks >> t & 1) == 0) disableTrack(t);

    setNewSong(song);
    TnbShortfall shortfall;
    if (readTnbSong(input, header, song, engineSampleBlocks, &shortfall) != TnbReadResult::Ok)
        return fail(options.songPath + ": its samples do not fit in memory");
    // A render of what is left would sound like the song with parts missing, and say nothing.
    if (shortfall.endedEarly)
        return fail(options.songPath + " ends early, cut short: " +
                    (shortfall.tableCut ? std::string("its sample table is missing")
                                        : std::to_string(shortfall.samplesCut) +
                                              " of its samples are incomplete"));
    setTempo(song.header.tempo);
    notifySamplesChanged();

    watch = RenderWatch{};
    uint64_t plannedSteps;
    if (options.sequence >= 0) {
        watch.songMode = false;
        watch.passSteps = passSteps(song.sequences[options.sequence]);
        plannedSteps = static_cast<uint64_t>(watch.passSteps);
    } else {
        plannedSteps = songSteps();
        if (plannedSteps == 0)
            return fail(options.songPath + " has nothing to play: its OrderList is empty");
    }
    const bool audible = hasAudibleNote(options.sequence, planned.tracks);

    // Only a song found playable gets a file written for it; the clock has not moved yet, so the
    // card has played nothing so far.
    const int fd = output.create(error);
    if (fd < 0) return fail(error);
    OutputSink sink(fd, options.format, options.quality);
    const uint32_t rate =
        options.rate == 0 && options.format == OutputFormat::Opus ? OPUS_RATE : options.rate;
    RateConverter converter(sink, rate);
    FrameLimit limit(converter, options.seconds);
    // Two blocks, the driver's buffer, before the first frame it mixes. A driver that does not
    // know the call answers with the registers as they were.
    if (block.ebx != 0) limit.setLead(2 * int64_t{block.edx}, 2 * int64_t{block.ebx});
    soundCard->setSink(&limit);
    if (options.sequence >= 0) {
        startSequencePlayback(options.sequence);
    } else {
        startSongPlayback(0);
    }

    const double capNs = options.seconds * 1e9;
    double shown = -1;
    const auto report = [&] {
        if (!progress) return;
        const double bySteps = static_cast<double>(watch.stepsPlayed) / plannedSteps;
        const double byTime = static_cast<double>(machine.now()) / capNs;
        const double done = std::min(1.0, std::max(bySteps, byTime));
        if (done - shown >= 0.005) {
            progress(done);
            shown = done;
        }
    };
    // The card may play nothing at all (a driver that found no card): time runs out then.
    const auto timeLeft = [&] { return static_cast<double>(machine.now()) < capNs + 1e9; };
    while (!watch.ended && !limit.full() && timeLeft()) {
        machine.advance(SLICE_NS);
        report();
    }
    if (watch.ended)
        limit.endAt(static_cast<double>(watch.callbacks) / CALLBACK_RATE + TAIL_SECONDS);
    for (uint64_t tail = 0; tail < TAIL_NS_MAX && !limit.full(); tail += SLICE_NS)
        machine.advance(SLICE_NS);
    if (progress) progress(1.0);

    stopSoundEngine();
    limit.flush();
    const bool converted = converter.finish();
    releaseSongBlocks(song, engineSampleBlocks);
    const uint32_t cardRate = soundCard->dsp().rate();
    soundCard.reset();
    if (!converted) {
        error = "cannot convert the sound to " + std::to_string(rate) + " Hz";
        return false;
    }
    if (std::string why; !sink.finish(why)) {
        error = "cannot write " + output.path() + ": " + why;
        return false;
    }
    RenderOutcome outcome;
    outcome.capped = limit.capped();
    outcome.ended = watch.ended;
    outcome.audible = audible;
    outcome.heard = limit.heard();
    outcome.songSeconds = static_cast<double>(watch.callbacks) / CALLBACK_RATE;
    outcome.wavSeconds = limit.seconds();
    error = renderShortfall(outcome);
    // Of several files, the one that fell short is named.
    if (!error.empty() && options.stems) error = output.path() + ": " + error;
    if (!error.empty()) return false;
    rendered.path = output.path();
    rendered.frames = sink.frames();
    rendered.rate = rate != 0 ? rate : cardRate;
    seconds += static_cast<double>(machine.now()) / 1e9;
    return true;
}

}  // namespace

std::string stemPath(const std::string& path, int track) {
    const std::string number = "-" + std::to_string(track);
    const size_t at = extensionAt(path);
    if (at == std::string::npos) return path + number;
    return path.substr(0, at) + number + path.substr(at);
}

std::string renderUsage() {
    std::string formats = ".wav, .flac, .ogg";
    if (formatOffered(OutputFormat::Opus)) formats += ", .opus";
    return "usage: tonebird-render [--rate HZ] [--seconds S] [--sequence N] [--block FRAMES]\n"
           "                       [--tracks LIST] [--stems] [--quality Q] SONG.TNB OUT\n"
           "\n"
           "Plays a Tonebird song file through the sound driver sb.drv (found beside this\n"
           "program) and the emulated card, as fast as the machine allows, and writes what the\n"
           "card plays to OUT. The format goes by OUT's ending (" +
           formats +
           "):\n"
           "16-bit PCM WAV, FLAC (lossless: the same samples as the WAV), Ogg Vorbis" +
           (formatOffered(OutputFormat::Opus) ? ", Ogg Opus" : "") +
           ".\n"
           "\n"
           "  --rate HZ      sample rate of the file, 8000-96000 (default: the driver's 44100;\n"
           "                 an .opus file is 8000, 12000, 16000, 24000 or 48000, default 48000)\n"
           "  --seconds S    stop after S seconds at the latest (default 600)\n"
           "  --sequence N   one pass of Sequence N (0-127) instead of the song\n"
           "  --block FRAMES the driver's DMA block, 16-8192 frames (default 2048); the sound\n"
           "                 is the same at any, shorter ones only take longer\n"
           "  --tracks LIST  only these tracks sound, e.g. 1,3; the others are switched off\n"
           "                 as on the Sequence page (default 1,2,3,4)\n"
           "  --stems        one file per track instead, each the track alone with the same\n"
           "                 timing: OUT's name with the track's number before its ending\n"
           "                 (song.wav gives song-1.wav ... song-4.wav); with --tracks, only\n"
           "                 those tracks' files. A silent track gets a silent file\n"
           "  --quality Q    of an .ogg or .opus file, 0-10 (default 5); higher is better\n"
           "                 and larger\n"
           "  --help         this text\n"
           "\n"
           "Without --sequence the song plays from the first OrderList entry until it ends.\n"
           "Every file is written beside its target and put in place only when all are\n"
           "complete; a failed render leaves what was there as it was.\n";
}

bool parseRenderArguments(int argc, const char* const* argv, RenderOptions& options,
                          std::string& error) {
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--stems") {
            options.stems = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = arg;
        const char* value = nullptr;
        std::string inlineValue;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            value = inlineValue.c_str();
        }
        if (name == "--stems") {
            error = "--stems takes no value (see --help)";
            return false;
        }
        if (name != "--rate" && name != "--seconds" && name != "--sequence" && name != "--block" &&
            name != "--tracks" && name != "--quality") {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
        if (value == nullptr) {
            if (i + 1 >= argc) {
                error = name + " needs a value (see --help)";
                return false;
            }
            value = argv[++i];
        }
        if (name == "--rate") {
            if (!integerOption(name, value, RATE_MIN, RATE_MAX, "a whole number of Hz",
                               options.rate, error))
                return false;
        } else if (name == "--seconds") {
            double seconds;
            if (!parseNumber(value, 0, SECONDS_MAX, seconds) || seconds <= 0) {
                error = "--seconds must be a number above 0 and at most 10800, not \"" +
                        std::string(value) + "\"";
                return false;
            }
            options.seconds = seconds;
        } else if (name == "--block") {
            if (!integerOption(name, value, DRV_BLOCK_FRAMES_MIN, DRV_BLOCK_FRAMES_MAX,
                               "a whole number of frames", options.blockFrames, error))
                return false;
        } else if (name == "--tracks") {
            if (!parseTracks(value, options.tracks)) {
                error = "--tracks must be track numbers 1-4 separated by commas, not \"" +
                        std::string(value) + "\"";
                return false;
            }
        } else if (name == "--quality") {
            if (!parseNumber(value, 0, 10, options.quality)) {
                error =
                    "--quality must be a number from 0 to 10, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (!integerOption(name, value, 0, SEQUENCE_COUNT - 1, "a Sequence number",
                                  options.sequence, error)) {
            return false;
        }
    }
    if (files.size() != 2) {
        error = files.size() < 2 ? "a song file and an output file are needed (see --help)"
                                 : "too many files: " + files[2] + " (see --help)";
        return false;
    }
    options.songPath = files[0];
    options.outputPath = files[1];
    // All of these before anything is read or rendered.
    if (!formatOfPath(options.outputPath, options.format, error)) return false;
    const bool lossy = options.format == OutputFormat::Ogg || options.format == OutputFormat::Opus;
    if (options.quality >= 0 && !lossy) {
        error = "--quality is for .ogg and .opus files; " + options.outputPath + " is lossless";
        return false;
    }
    if (options.format == OutputFormat::Opus && options.rate != 0 &&
        !EncodedSink::takesRate(Codec::Opus, options.rate)) {
        error = "--rate of an .opus file must be 8000, 12000, 16000, 24000 or 48000, not " +
                std::to_string(options.rate);
        return false;
    }
    return true;
}

std::string renderShortfall(const RenderOutcome& outcome) {
    char text[160];
    if (!outcome.capped && !outcome.ended) {
        std::snprintf(text, sizeof text, "the card played only %.1f s, and the song did not end",
                      outcome.wavSeconds);
        return text;
    }
    if (outcome.audible && !outcome.heard && !outcome.capped)
        return "the card played only silence, though the song has notes to play";
    // The driver's buffer and the fade-out after the last Step come on top of the song.
    const double low = outcome.songSeconds * 0.98 - 0.05;
    const double high = outcome.songSeconds * 1.02 + 0.25;
    if (outcome.ended && !outcome.capped &&
        (outcome.wavSeconds < low || outcome.wavSeconds > high)) {
        std::snprintf(text, sizeof text, "the card played %.2f s for a song of %.2f s",
                      outcome.wavSeconds, outcome.songSeconds);
        return text;
    }
    return {};
}

std::string ProgressLine::update(double elapsed, const std::string& path, int file, int files,
                                 double done) {
    if (!shown_ && elapsed < QUIET_SECONDS) return {};
    shown_ = true;
    const int filled = static_cast<int>(done * BAR_WIDTH + 0.5);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::string which;
    if (files > 1) which = " (" + std::to_string(file) + " of " + std::to_string(files) + ")";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100));
    // Back to the start of the line, which is cleared to its end: a shorter name leaves nothing.
    return "\r\033[Krendering " + path + which + " [" + bar + "] " + percent;
}

std::string ProgressLine::end(const RenderResult* result) const {
    std::string text = shown_ ? "\r\033[K" : "";
    if (result == nullptr) return text;
    for (const RenderedFile& file : result->files) {
        char line[64];
        std::snprintf(line, sizeof line, "wrote %.1f s to ",
                      file.rate > 0 ? static_cast<double>(file.frames) / file.rate : 0.0);
        text += line + file.path + "\n";
    }
    return text;
}

bool renderSong(const RenderOptions& options, const RenderProgress& progress, RenderResult& result,
                std::string& error) {
    // The whole file first: its header is checked before anything starts, and an output written
    // over the song's own path cannot cut it short.
    std::vector<uint8_t> bytes;
    if (!readSongFile(options.songPath, bytes, error)) return false;
    MemoryInput input(bytes);
    const SongHeader header = readTnbHeader(input);
    switch (checkTnbHeader(header)) {
        case TnbHeaderCheck::NotTnb:
            error = options.songPath + " is no TNB song file";
            return false;
        case TnbHeaderCheck::BadVersion:
            error = options.songPath + ": TNB version " + std::to_string(header.version) +
                    " is not supported";
            return false;
        case TnbHeaderCheck::Ok:
            break;
    }

    const std::vector<PlannedFile> planned = plannedFiles(options);
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (const PlannedFile& file : planned) {
        // Renaming the output into place would replace the song file itself.
        std::error_code sameError;
        if (std::filesystem::equivalent(options.songPath, file.path, sameError)) {
            error = file.path + " is the song file itself; the output needs a name of its own";
            return false;
        }
        outputs.push_back(std::make_unique<OutputFile>());
        if (!outputs.back()->choose(file.path, error)) return false;
    }

    result = RenderResult{};
    const int count = static_cast<int>(planned.size());
    for (int i = 0; i < count; ++i) {
        std::function<void(double)> fileProgress;
        if (progress)
            fileProgress = [&, i](double done) { progress(planned[i].path, i + 1, count, done); };
        RenderedFile rendered;
        if (!renderFile(options, input, header, planned[i], *outputs[i], fileProgress, rendered,
                        result.seconds, error))
            return false;
        result.files.push_back(rendered);
    }
    // Every file is complete: onto the disk where they replace files, then into their places.
    for (const auto& output : outputs)
        if (!output->sync(error)) return false;
    for (const auto& output : outputs)
        if (!output->place(error)) return false;
    return true;
}

}  // namespace tb

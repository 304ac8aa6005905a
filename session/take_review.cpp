/*
 * Holds the songs cut from one take and the state of the preview being rendered or played.
 * Analysis and rendering run as pool tasks on copied values, and their posted results change the
 * members afterwards. List changes, whether from analysis, a merge, a removal or an edit, build a
 * new list and pass it to setSongs, which refreshes the model and the planned file names before it
 * signals. A preview goes from togglePreview through a render to previewRendered and ends in
 * previewFinished or stopPreview; serial numbers sort out results that arrive too late. The tasks,
 * results and player callback capture this object, so it must outlive their run.
 */
#include "session/take_review.h"

#include "audio/song_render.h"
#include "session/export_names.h"
#include "session/session_folders.h"
#include "session/song_names.h"
#include "session/take_analysis.h"
#include "session/task_pool.h"
#include "session/user_settings.h"
#include "session/work_folder_files.h"
#include "strings/l.h"

#include <memory>
#include <system_error>
#include <utility>

namespace {

// Returns a copy, so the callers can replace songs_ while they still use the result. An id that
// matches no song gives nothing, and the calls by id then do nothing.
std::optional<Song> songWithId(const QList<Song>& songs, const QString& id) {
    const QUuid uuid(id);
    for (const Song& song : songs)
        if (song.id == uuid) return song;
    return std::nullopt;
}

// A rendered preview file on its way back to the main thread, removed unless the review takes it: a
// render that ends while the program quits is never applied, and must not stay in the work folder.
class RenderedFile {
  public:
    explicit RenderedFile(std::filesystem::path file) : file_(std::move(file)) {}
    // The error_code form of remove reports a failure without throwing, which a destructor must
    // not do.
    ~RenderedFile() {
        std::error_code ignored;
        if (!file_.empty()) std::filesystem::remove(file_, ignored);
    }
    RenderedFile(const RenderedFile&) = delete;
    RenderedFile& operator=(const RenderedFile&) = delete;

    // Passes the file to the caller: the path left behind is empty, so the destructor removes
    // nothing.
    std::filesystem::path take() { return std::exchange(file_, {}); }

  private:
    std::filesystem::path file_;
};

} // namespace

TakeReview::TakeReview(TaskPool& pool, PreviewPlayer* player, const UserSettings& settings, QObject* parent)
    : QObject(parent), pool_(pool), player_(player), settings_(settings),
      model_([this](const QUuid& id, const std::function<void(Song&)>& change) { edit(id, change); }, this) {
    connect(&settings_, &UserSettings::masteringChanged, this, &TakeReview::stopPreview);
    connect(&settings_, &UserSettings::fileNamesChanged, this, &TakeReview::updateFileNames);
    connect(&settings_, &UserSettings::formatChanged, this, &TakeReview::updateFileNames);
    // The connections react only to later changes; this call checks the name template the settings
    // already hold.
    updateFileNames();
}

TakeReview::~TakeReview() {
    if (player_) player_->stop();
}

void TakeReview::setTake(std::optional<std::filesystem::path> take, double sampleRate) {
    take_ = std::move(take);
    setSampleRate(sampleRate);
    setSongs({});
    setDropouts({});
}

void TakeReview::setDropouts(std::vector<Dropout> dropouts) {
    model_.setDropouts(std::move(dropouts));
}

// take_ changes at once, while the old songs stay listed until the result is applied.
void TakeReview::analyze(const std::filesystem::path& take, const std::vector<TitleMark>& marks) {
    if (take != take_) setDropouts({});
    take_ = take;
    pool_.run([this, take, marks] {
        auto found = findSongs(take, marks);
        pool_.post([this, found = std::move(found)] {
            // No result gives analysed(false, false); a result without segments passes on its own
            // heldSound.
            if (!found || found->segments.empty()) {
                setSongs({});
                emit analysed(false, found && found->heldSound);
                return;
            }
            takeFrames_ = found->frames;
            // The rate must be in place before setSongs signals, as totalDuration divides by it:
            // 480000 frames last 10 s at 48000 but 5 s at 96000.
            setSampleRate(found->sampleRate);
            QList<Song> songs;
            for (size_t i = 0; i < found->segments.size(); ++i) {
                const auto& mark = found->names[i];
                // An unmarked segment is numbered by its place in the take, not among the unmarked
                // ones: if only the second of three has a mark, the others get 1 and 3.
                const std::string name =
                    mark ? mark->title : L::format(L::s(K::itemName), static_cast<int64_t>(i + 1));
                songs.append(Song{.name = QString::fromStdString(name),
                                  .artist = mark ? QString::fromStdString(mark->artist) : QString(),
                                  .album = mark ? QString::fromStdString(mark->album) : QString(),
                                  .start = found->segments[i].start,
                                  .end = found->segments[i].end,
                                  .namedBy = mark});
            }
            setSongs(std::move(songs));
            emit analysed(true, true);
        });
    });
}

void TakeReview::clear() {
    stopPreview();
    setSongs({});
}

double TakeReview::totalDuration() const {
    double total = 0;
    for (const Song& song : songs_) total += static_cast<double>(song.end - song.start) / sampleRate_;
    return total;
}

void TakeReview::mergeUp(const QString& id) {
    if (const auto song = songWithId(songs_, id)) mergeUp(*song);
}

// A Song holding just the id is enough, because the removal compares ids alone. Merging and
// previewing need the real song with its frames.
void TakeReview::remove(const QString& id) {
    Song song;
    song.id = QUuid(id);
    remove(song);
}

void TakeReview::togglePreview(const QString& id) {
    if (const auto song = songWithId(songs_, id)) togglePreview(*song);
}

void TakeReview::rename(const QUuid& id, const QString& name) {
    edit(id, [&name](Song& song) { song.name = name; });
}

void TakeReview::rename(int row, const QString& name) {
    editRow(row, SongListModel::NameRole, name);
}

void TakeReview::setArtist(int row, const QString& artist) {
    editRow(row, SongListModel::ArtistRole, artist);
}

void TakeReview::setAlbum(int row, const QString& album) {
    editRow(row, SongListModel::AlbumRole, album);
}

// A row the list no longer has is passed over quietly: the model would warn about its index.
void TakeReview::editRow(int row, SongListModel::Role role, const QString& text) {
    if (model_.hasIndex(row, 0)) model_.setData(model_.index(row), text, role);
}

// The change is made on a copy, since setSongs compares it with songs_; altering songs_ in place
// would make the two equal and nothing would be refreshed or signalled.
void TakeReview::edit(const QUuid& id, const std::function<void(Song&)>& change) {
    QList<Song> songs = songs_;
    for (Song& song : songs)
        if (song.id == id) change(song);
    setSongs(std::move(songs));
}

void TakeReview::mergeUp(const Song& song) {
    const qsizetype index = songs_.indexOf(song);
    // The index is -1 for a song no longer in the list, and 0 for the first one, which has none
    // above it.
    if (index <= 0) return;
    stopPreview();
    QList<Song> songs = songs_;
    // The upper song keeps its id, names and start, and takes in any gap: 0 to 100 and 120 to 200
    // become 0 to 200.
    songs[index - 1].end = songs[index].end;
    songs.removeAt(index);
    setSongs(std::move(songs));
}

void TakeReview::remove(const Song& song) {
    stopPreview();
    QList<Song> songs = songs_;
    songs.removeIf([&song](const Song& other) { return other.id == song.id; });
    setSongs(std::move(songs));
}

void TakeReview::stopPreview() {
    if (playerActive_) {
        player_->stop();
        playerActive_ = false;
    }
    setPreview({}, {});
    // Serials start at 1, so 0 matches no render, and one still running is discarded when it ends.
    currentRender_ = 0;
}

void TakeReview::togglePreview(const Song& song) {
    if (playingId_ == song.id || preparingId_ == song.id) {
        stopPreview();
        return;
    }
    stopPreview();
    if (!take_) return;
    setPreview({}, song.id);
    currentRender_ = ++renders_;

    // Each render writes a file of its own; only the one still current when it ends becomes the preview,
    // so the file that plays always holds the song in playingId.
    const auto render = SessionFolders::workDir() / WorkFolderFiles::renderName(currentRender_);
    // Everything the render needs is copied here, so later changes to the songs or settings cannot
    // reach the worker.
    pool_.run([this, take = *take_, render, id = song.id, serial = currentRender_, start = song.start,
               end = song.end, sampleRate = sampleRate_, mastering = settings_.mastering()] {
        bool written = false;
        try {
            ChannelBuffer song;
            renderSongToFile(take, start, end, sampleRate, mastering, ExportFormat::wav, render, song);
            written = true;
        } catch (const std::exception&) {
            // What failed is removed already; the row goes back to its idle look and nothing plays.
        }
        // std::function needs a copyable callable and RenderedFile cannot be copied, hence the
        // shared pointer. If the result is destroyed without being run, the last pointer removes
        // the file.
        pool_.post([this, id, serial,
                    file = std::make_shared<RenderedFile>(written ? render : std::filesystem::path())] {
            previewRendered(id, serial, file->take());
        });
    });
}

void TakeReview::previewRendered(const QUuid& id, uint64_t render, const std::filesystem::path& file) {
    std::error_code ignored;
    // If song A starts render 1 and song B then starts render 2, render 1 arrives while
    // currentRender_ is 2 and its file is deleted.
    if (render != currentRender_ || preparingId_ != id) {
        if (!file.empty()) std::filesystem::remove(file, ignored);
        return;
    }
    currentRender_ = 0;
    // Done before the checks below, so the row stops showing as preparing even when the render
    // failed or nothing can play.
    setPreview(playingId_, {});
    if (file.empty()) return;
    const auto preview = SessionFolders::workDir() / WorkFolderFiles::previewName();
    std::filesystem::rename(file, preview, ignored);
    if (ignored) {
        std::filesystem::remove(file, ignored);
        return;
    }
    if (!player_) return;
    // The callback carries its own number, so a late report from playback 1 cannot end playback 2.
    const uint64_t playback = ++playbacks_;
    if (!player_->play(preview, [this, playback] { previewFinished(playback); })) return;
    playerActive_ = true;
    setPreview(id, preparingId_);
}

void TakeReview::previewFinished(uint64_t playback) {
    if (playback != playbacks_ || !playerActive_) return;
    playerActive_ = false;
    setPreview({}, preparingId_);
}

void TakeReview::setSongs(QList<Song> songs) {
    // An equal list ends here, without a model update or a signal.
    if (songs == songs_) return;
    songs_ = std::move(songs);
    model_.update(songs_, sampleRate_);
    updateFileNames();
    emit songsChanged();
}

// As the export will name the songs, into a folder of its own: the take's file says when it was recorded.
void TakeReview::updateFileNames() {
    const AudioIO::NameTemplate nameTemplate(settings_.fileNames().toStdString());
    QString problem;
    QStringList names;
    if (nameTemplate.problem()) {
        problem = QString::fromStdString(AudioIO::describe(*nameTemplate.problem()));
    } else if (take_) {
        const auto recorded = recordedAt(*take_, QDateTime::currentDateTime());
        for (const std::string& name : ExportNames::planned(songPaths(songs_, nameTemplate, recorded),
                                                            std::string(valueName(settings_.format()))))
            names.append(QString::fromStdString(name));
    }
    // Set in every case: with a template problem or no take the list is empty, which clears the
    // earlier names.
    model_.setFileNames(std::move(names));
    if (problem == namesProblem_) return;
    namesProblem_ = problem;
    emit namesProblemChanged();
}

// Updates the model but does not emit songsChanged; both callers call setSongs afterwards.
void TakeReview::setSampleRate(double sampleRate) {
    if (sampleRate == sampleRate_) return;
    sampleRate_ = sampleRate;
    model_.update(songs_, sampleRate_);
}

// Both ids change together under one signal, so listeners never see one updated without the other.
void TakeReview::setPreview(const QUuid& playing, const QUuid& preparing) {
    if (playing == playingId_ && preparing == preparingId_) return;
    playingId_ = playing;
    preparingId_ = preparing;
    emit previewChanged();
}

QString TakeReview::playingIdText() const {
    // A null id would otherwise print as a UUID made of zeros, not as an empty text.
    return playingId_.isNull() ? QString() : playingId_.toString(QUuid::WithoutBraces);
}

QString TakeReview::preparingIdText() const {
    return preparingId_.isNull() ? QString() : preparingId_.toString(QUuid::WithoutBraces);
}

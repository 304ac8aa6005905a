#include "audio/song_tags.h"

#include "audio/checked_file_stream.h"
#include "capture/capture_error.h"

#include <algorithm>
#include <attachedpictureframe.h>
#include <audioproperties.h>
#include <cerrno>
#include <cmath>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2framefactory.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <memory>
#include <mp4coverart.h>
#include <mp4file.h>
#include <mp4item.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <textidentificationframe.h>
#include <wavfile.h>
#include <xiphcomment.h>

namespace {

TagLib::String text(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8);
}

TagLib::ByteVector bytesOf(const CoverArt& cover) {
    return TagLib::ByteVector(cover.bytes.data(), static_cast<unsigned int>(cover.bytes.size()));
}

const char* mimeType(const CoverArt& cover) {
    return cover.type == CoverArt::Type::png ? "image/png" : "image/jpeg";
}

// "2/5": the form ID3v2's TRCK and RIFF INFO's IPRT give a position and its total.
std::string trackOfTotal(const SongTags& tags) {
    return std::to_string(tags.track) + "/" + std::to_string(tags.trackCount);
}

// TagLib takes some files that are not of its type for one without tags (a text file for a WAV); a file
// whose audio it finds is one.
bool holdsAudio(const TagLib::File& file) {
    return file.isValid() && file.audioProperties() && file.audioProperties()->channels() > 0;
}

void setFrame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
    tag.removeFrames(id);
    if (value.empty()) return;
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(id, TagLib::String::UTF8);
    frame->setText(text(value));
    tag.addFrame(frame.release());
}

void setField(TagLib::RIFF::Info::Tag& tag, const char* id, const std::string& value) {
    // An empty text removes the field.
    tag.setFieldText(id, text(value));
}

void setId3Frames(TagLib::ID3v2::Tag& id3, const SongTags& tags) {
    setFrame(id3, "TIT2", tags.title);
    setFrame(id3, "TPE1", tags.artist);
    setFrame(id3, "TALB", tags.album);
    setFrame(id3, "TRCK", trackOfTotal(tags));
    setFrame(id3, "TDRC", tags.date);
    setFrame(id3, "TSSE", softwareTag());
    id3.removeFrames("APIC");
    if (tags.cover) {
        auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        picture->setTextEncoding(TagLib::String::UTF8);
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setMimeType(mimeType(*tags.cover));
        picture->setPicture(bytesOf(*tags.cover));
        id3.addFrame(picture.release());
    }
}

} // namespace

bool tagWav(CheckedFileStream& file, const SongTags& tags) {
    TagLib::RIFF::WAV::File wav(&file);
    if (!holdsAudio(wav)) return false;
    setId3Frames(*wav.ID3v2Tag(), tags);

    TagLib::RIFF::Info::Tag& info = *wav.InfoTag();
    setField(info, "INAM", tags.title);
    setField(info, "IART", tags.artist);
    setField(info, "IPRD", tags.album);
    setField(info, "IPRT", trackOfTotal(tags));
    setField(info, "ICRD", tags.date);
    setField(info, "ISFT", softwareTag());

    // ID3v2.3: the version that players reading ID3 from a WAV at all understand.
    return wav.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

namespace {

void setItem(TagLib::MP4::Tag& tag, const char* atom, const std::string& value) {
    if (value.empty())
        tag.removeItem(atom);
    else
        tag.setItem(atom, TagLib::StringList(text(value)));
}

} // namespace

bool tagM4a(CheckedFileStream& file, const SongTags& tags) {
    TagLib::MP4::File m4a(&file);
    if (!holdsAudio(m4a)) return false;
    TagLib::MP4::Tag& tag = *m4a.tag();
    setItem(tag, "\251nam", tags.title);
    setItem(tag, "\251ART", tags.artist);
    setItem(tag, "\251alb", tags.album);
    tag.setItem("trkn", TagLib::MP4::Item(tags.track, tags.trackCount));
    setItem(tag, "\251day", tags.date);
    setItem(tag, "\251too", softwareTag());
    tag.removeItem("covr");
    if (tags.cover) {
        const auto format = tags.cover->type == CoverArt::Type::png ? TagLib::MP4::CoverArt::PNG
                                                                    : TagLib::MP4::CoverArt::JPEG;
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(format, bytesOf(*tags.cover)));
        tag.setItem("covr", covers);
    }
    return m4a.save();
}

namespace {

void setComment(TagLib::Ogg::XiphComment& comment, const char* name, const std::string& value) {
    comment.removeFields(name);
    if (!value.empty()) comment.addField(name, text(value));
}

// All the comments of a Vorbis comment block are the song's: also those that only held room for them, and
// those the encoder wrote.
void setComments(TagLib::Ogg::XiphComment& comment, const SongTags& tags) {
    comment.removeAllFields();
    setComment(comment, "TITLE", tags.title);
    setComment(comment, "ARTIST", tags.artist);
    setComment(comment, "ALBUM", tags.album);
    setComment(comment, "TRACKNUMBER", std::to_string(tags.track));
    setComment(comment, "TRACKTOTAL", std::to_string(tags.trackCount));
    setComment(comment, "DATE", tags.date);
    setComment(comment, "ENCODER", softwareTag());
}

std::unique_ptr<TagLib::FLAC::Picture> pictureOf(const CoverArt& cover) {
    auto picture = std::make_unique<TagLib::FLAC::Picture>();
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(mimeType(cover));
    picture->setData(bytesOf(cover));
    return picture;
}

// R128_TRACK_GAIN: the gain in 1/256 dB that brings the song to the EBU R 128 reference of -23 LUFS, as an
// Opus player applies it on top of the header's output gain (which stays 0).
std::string r128TrackGain(double loudness) {
    constexpr double reference = -23.0;
    const double steps = std::round((reference - loudness) * 256.0);
    return std::to_string(static_cast<int>(std::clamp(steps, -32768.0, 32767.0)));
}

} // namespace

bool tagFlac(CheckedFileStream& file, const SongTags& tags) {
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::FLAC::File flac(&file);
#else
    TagLib::FLAC::File flac(&file, TagLib::ID3v2::FrameFactory::instance());
#endif
    if (!holdsAudio(flac)) return false;
    setComments(*flac.xiphComment(true), tags);
    flac.removePictures();
    if (tags.cover) flac.addPicture(pictureOf(*tags.cover).release());
    return flac.save();
}

bool tagOpus(CheckedFileStream& file, const SongTags& tags) {
    TagLib::Ogg::Opus::File opus(&file);
    if (!holdsAudio(opus)) return false;
    TagLib::Ogg::XiphComment& comment = *opus.tag();
    setComments(comment, tags);
    if (tags.loudness && std::isfinite(*tags.loudness))
        setComment(comment, "R128_TRACK_GAIN", r128TrackGain(*tags.loudness));
    comment.removeAllPictures();
    if (tags.cover) comment.addPicture(pictureOf(*tags.cover).release());
    return opus.save();
}

bool tagMp3(CheckedFileStream& file, const SongTags& tags) {
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::MPEG::File mp3(&file);
#else
    TagLib::MPEG::File mp3(&file, TagLib::ID3v2::FrameFactory::instance());
#endif
    if (!holdsAudio(mp3)) return false;
    setId3Frames(*mp3.ID3v2Tag(true), tags);
    return mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
}

size_t flacTagRoom(const SongTags& tags) {
    // Each comment is a 4-byte length and "NAME=value"; 32 bytes cover every name written. A picture block
    // is 36 bytes, the type and the picture. The spare stays behind as padding, which TagLib keeps only
    // when it is small next to the file (at most 4 kB or 1 % of it), so that the audio need not move.
    constexpr size_t perComment = 4 + 32;
    constexpr size_t pictureBlock = 36 + 16;
    constexpr size_t spare = 1024;
    const std::string texts[] = {
        tags.title, tags.artist,  tags.album, std::to_string(tags.track), std::to_string(tags.trackCount),
        tags.date,  softwareTag()};
    size_t room = spare;
    for (const auto& text : texts) room += perComment + text.size();
    if (tags.cover) room += pictureBlock + tags.cover->bytes.size();
    return room;
}

std::string softwareTag() {
    return "Tidemark " TIDEMARK_VERSION;
}

void writeTags(const std::filesystem::path& file, ExportFormat format, const SongTags& tags) {
    CheckedFileStream stream(file);
    const bool saved = exportFormatRow(format).tag(stream, tags);
    // TagLib reports "saved" also when the disk took only a part of it.
    if (stream.error() != 0) throw CaptureError::file(-stream.error());
    if (!saved) throw CaptureError::file(-EIO);
}

#include "audio/song_tags.h"

#include "audio/checked_file_stream.h"
#include "capture/capture_error.h"

#include <attachedpictureframe.h>
#include <audioproperties.h>
#include <cerrno>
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

bool tagWav(CheckedFileStream& file, const SongTags& tags) {
    TagLib::RIFF::WAV::File wav(&file);
    if (!holdsAudio(wav)) return false;

    TagLib::ID3v2::Tag& id3 = *wav.ID3v2Tag();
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

void setItem(TagLib::MP4::Tag& tag, const char* atom, const std::string& value) {
    if (value.empty())
        tag.removeItem(atom);
    else
        tag.setItem(atom, TagLib::StringList(text(value)));
}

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

void setComment(TagLib::Ogg::XiphComment& comment, const char* name, const std::string& value) {
    comment.removeFields(name);
    if (!value.empty()) comment.addField(name, text(value));
}

bool tagFlac(CheckedFileStream& file, const SongTags& tags) {
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::FLAC::File flac(&file);
#else
    TagLib::FLAC::File flac(&file, TagLib::ID3v2::FrameFactory::instance());
#endif
    if (!holdsAudio(flac)) return false;
    TagLib::Ogg::XiphComment& comment = *flac.xiphComment(true);
    // Also the comment that only held the room for these.
    comment.removeAllFields();
    setComment(comment, "TITLE", tags.title);
    setComment(comment, "ARTIST", tags.artist);
    setComment(comment, "ALBUM", tags.album);
    setComment(comment, "TRACKNUMBER", std::to_string(tags.track));
    setComment(comment, "TRACKTOTAL", std::to_string(tags.trackCount));
    setComment(comment, "DATE", tags.date);
    setComment(comment, "ENCODER", softwareTag());
    flac.removePictures();
    if (tags.cover) {
        auto picture = std::make_unique<TagLib::FLAC::Picture>();
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType(mimeType(*tags.cover));
        picture->setData(bytesOf(*tags.cover));
        flac.addPicture(picture.release());
    }
    return flac.save();
}

} // namespace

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
    bool saved = false;
    switch (format) {
    case ExportFormat::wav:
        saved = tagWav(stream, tags);
        break;
    case ExportFormat::m4a:
        saved = tagM4a(stream, tags);
        break;
    case ExportFormat::flac:
        saved = tagFlac(stream, tags);
        break;
    }
    // TagLib reports "saved" also when the disk took only a part of it.
    if (stream.error() != 0) throw CaptureError::file(-stream.error());
    if (!saved) throw CaptureError::file(-EIO);
}

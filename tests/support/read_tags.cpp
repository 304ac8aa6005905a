/*
 * Reads a song's tags back with TagLib or ffprobe into one FileTags shape, so that different
 * formats and readers can be compared field by field. tagLibTags picks a reader by file extension;
 * WAV and MP3 share the ID3v2 helper, FLAC and Opus the Xiph comment one, and a file that is not
 * valid gives all-empty tags. ffprobeTags instead runs the program and parses its text output. The
 * positional initialisers must follow the field order of FileTags.
 */
#include "support/read_tags.h"

#include "support/run_program.h"

#include <algorithm>
#include <attachedpictureframe.h>
#include <flacfile.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <map>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <stdexcept>
#include <wavfile.h>
#include <xiphcomment.h>

namespace {

std::string utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

std::string bytesOf(const TagLib::ByteVector& data) {
    return std::string(data.data(), data.size());
}

std::string id3Text(const TagLib::ID3v2::Tag& tag, const char* id) {
    // An id the tag lacks gives an empty list and so an empty text; of several frames with one id,
    // the first counts.
    const auto& frames = tag.frameListMap()[id];
    return frames.isEmpty() ? std::string() : utf8(frames.front()->toString());
}

FileTags id3Tags(const TagLib::ID3v2::Tag& tag) {
    FileTags tags{id3Text(tag, "TIT2"), id3Text(tag, "TPE1"), id3Text(tag, "TALB"),
                  id3Text(tag, "TRCK"), id3Text(tag, "TDRC"), id3Text(tag, "TSSE")};
    const auto& pictures = tag.frameListMap()["APIC"];
    if (!pictures.isEmpty()) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
        tags.coverType = utf8(picture->mimeType());
        tags.coverBytes = bytesOf(picture->picture());
    }
    return tags;
}

FileTags wavTags(const std::filesystem::path& file) {
    TagLib::RIFF::WAV::File wav(file.c_str(), false);
    if (!wav.isValid() || !wav.hasID3v2Tag()) return {};
    return id3Tags(*wav.ID3v2Tag());
}

// Only an ID3v2.4 tag: the version whose UTF-8 texts every player reads, and no ID3v1 or APE beside it.
FileTags mp3Tags(const std::filesystem::path& file) {
    TagLib::MPEG::File mp3(file.c_str(), false);
    if (!mp3.isValid() || !mp3.hasID3v2Tag() || mp3.hasID3v1Tag() || mp3.hasAPETag()) return {};
    // TagLib turns older frames into their 2.4 equivalents while reading, so the version has to be
    // taken from the header.
    if (mp3.ID3v2Tag()->header()->majorVersion() != 4) return {};
    return id3Tags(*mp3.ID3v2Tag());
}

std::string mp4Text(const TagLib::MP4::Tag& tag, const char* atom) {
    // An absent atom comes back as an invalid item and gives an empty string; several values are
    // joined with a comma.
    const auto item = tag.item(atom);
    return item.isValid() ? utf8(item.toStringList().toString(", ")) : std::string();
}

FileTags m4aTags(const std::filesystem::path& file) {
    TagLib::MP4::File m4a(file.c_str(), false);
    if (!m4a.isValid()) return {};
    const TagLib::MP4::Tag& tag = *m4a.tag();
    // The octal escape stops after three digits, so the letters stay apart from it; in a
    // hexadecimal one the A of ART or the d and a of day would count as further digits. The track
    // stays empty here because its atom holds two numbers, not text.
    FileTags tags{mp4Text(tag, "\251nam"), mp4Text(tag, "\251ART"), mp4Text(tag, "\251alb"), {},
                  mp4Text(tag, "\251day"), mp4Text(tag, "\251too")};
    if (const auto track = tag.item("trkn"); track.isValid())
        tags.track = std::to_string(track.toIntPair().first) + "/" + std::to_string(track.toIntPair().second);
    // The atom may hold several pictures; the first is taken, and any format but PNG is given as
    // JPEG.
    if (const auto covers = tag.item("covr"); covers.isValid() && !covers.toCoverArtList().isEmpty()) {
        const auto cover = covers.toCoverArtList().front();
        tags.coverType = cover.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg";
        tags.coverBytes = bytesOf(cover.data());
    }
    return tags;
}

std::string xiphText(const TagLib::Ogg::XiphComment& comment, const char* name) {
    const auto& fields = comment.fieldListMap();
    // The lookup is exact and TagLib keeps field names in upper case, so the names passed in must
    // be upper case too.
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : utf8(found->second.toString(", "));
}

// Pictures come as a separate argument because a FLAC keeps them in blocks of the file, an Opus
// inside the comment. The slash is written whatever the fields hold: 2 and 5 give "2/5", a lone 2
// gives "2/".
FileTags xiphTags(const TagLib::Ogg::XiphComment& comment,
                  const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    FileTags tags{
        xiphText(comment, "TITLE"), xiphText(comment, "ARTIST"),
        xiphText(comment, "ALBUM"), xiphText(comment, "TRACKNUMBER") + "/" + xiphText(comment, "TRACKTOTAL"),
        xiphText(comment, "DATE"),  xiphText(comment, "ENCODER")};
    if (!pictures.isEmpty()) {
        tags.coverType = utf8(pictures.front()->mimeType());
        tags.coverBytes = bytesOf(pictures.front()->data());
    }
    return tags;
}

FileTags flacTags(const std::filesystem::path& file) {
    TagLib::FLAC::File flac(file.c_str(), false);
    if (!flac.isValid() || !flac.hasXiphComment()) return {};
    return xiphTags(*flac.xiphComment(), flac.pictureList());
}

FileTags opusTags(const std::filesystem::path& file) {
    TagLib::Ogg::Opus::File opus(file.c_str(), false);
    if (!opus.isValid()) return {};
    return xiphTags(*opus.tag(), opus.tag()->pictureList());
}

std::string lowerCase(std::string text) {
    // std::tolower is undefined for most negative values, so bytes above 127 must arrive as
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// The extension is compared exactly, so ".WAV" ends in the exception like an unknown type.
FileTags tagLibTags(const std::filesystem::path& file) {
    const auto extension = file.extension();
    if (extension == ".wav") return wavTags(file);
    if (extension == ".m4a") return m4aTags(file);
    if (extension == ".flac") return flacTags(file);
    if (extension == ".opus") return opusTags(file);
    if (extension == ".mp3") return mp3Tags(file);
    throw std::invalid_argument("no exported file type: " + file.string());
}

FileTags riffInfoTags(const std::filesystem::path& wav) {
    TagLib::RIFF::WAV::File file(wav.c_str(), false);
    if (!file.isValid() || !file.hasInfoTag()) return {};
    const TagLib::RIFF::Info::Tag& info = *file.InfoTag();
    return {utf8(info.fieldText("INAM")), utf8(info.fieldText("IART")), utf8(info.fieldText("IPRD")),
            utf8(info.fieldText("IPRT")), utf8(info.fieldText("ICRD")), utf8(info.fieldText("ISFT"))};
}

FileTags ffprobeTags(const std::filesystem::path& file) {
    const auto result =
        runProgram({"ffprobe", "-v", "error", "-show_entries",
                    "format_tags:stream=codec_name:stream_tags:stream_disposition=attached_pic", "-of",
                    "default=noprint_wrappers=1", file.string()});
    if (result.status != 0) throw std::runtime_error("ffprobe failed: " + result.err);
    std::map<std::string, std::string> tags;
    std::string codec;
    for (const auto& line : linesOf(result.out)) {
        // Splitting at the first equals sign keeps later ones in the value: TAG:title=a=b gives
        // the value a=b.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // Tag names differ in case between containers, so TAG:TITLE and TAG:title both land under
        // title; a later line replaces an earlier one.
        if (key.starts_with("TAG:")) tags[lowerCase(key.substr(4))] = value;
        if (key == "codec_name") codec = value;
        // The disposition follows its stream's codec name.
        if (key == "DISPOSITION:attached_pic" && value == "1")
            tags["cover"] = codec == "png" ? "image/png" : codec == "mjpeg" ? "image/jpeg" : codec;
    }
    // A FLAC gives the track and the total in two comments.
    std::string track = tags["track"];
    if (!tags["tracktotal"].empty()) track += "/" + tags["tracktotal"];
    return {tags["title"], tags["artist"],  tags["album"], track,
            tags["date"],  tags["encoder"], tags["cover"]};
}

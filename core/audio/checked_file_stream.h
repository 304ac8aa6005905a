#pragma once

#include <filesystem>
#include <taglib.h>
#include <tiostream.h>

// A file as TagLib reads and writes it, that remembers the first failure: TagLib's own file stream
// drops every write error, so a tag that a full disk cut short looks saved. Reads and writes go straight
// to the file (no buffer to flush later), so that every failure shows where it happens.
class CheckedFileStream : public TagLib::IOStream {
  public:
#if TAGLIB_MAJOR_VERSION >= 2
    using Offset = TagLib::offset_t;
    using Start = TagLib::offset_t;
    using Size = size_t;
#else
    using Offset = long;
    using Start = unsigned long;
    using Size = unsigned long;
#endif

    // Opened for reading and writing; a failure to open is error().
    explicit CheckedFileStream(const std::filesystem::path& file);
    ~CheckedFileStream() override;
    CheckedFileStream(const CheckedFileStream&) = delete;
    CheckedFileStream& operator=(const CheckedFileStream&) = delete;

    // The errno of the first failed call, 0 while none failed. Once one failed, nothing more is written.
    int error() const;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(Size length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, Start start, Size replace) override;
    void removeBlock(Start start, Size length) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(Offset offset, Position p) override;
    Offset tell() const override;
    Offset length() override;
    void truncate(Offset length) override;

  private:
    void fail();
    // `count` bytes from `from` to `to` (either way), a piece at a time in the order that never
    // overwrites a byte before it was copied.
    void move(int64_t from, int64_t to, int64_t count);
    size_t readAt(int64_t offset, char* into, size_t count);
    void writeAt(int64_t offset, const char* bytes, size_t count);

    std::filesystem::path file_;
    int fd_ = -1;
    int64_t position_ = 0;
    int error_ = 0;
};

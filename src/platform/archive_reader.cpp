/*
 * Pulls one file out of a zip, 7z, LHA or gzip/tar archive: the first entry ending in .txt, or a
 * picture asked for by bare name. The public readers wrap a path or a buffer as a TArchiveBytes
 * and pass it to ReadText or ReadPicture, which give FindAndRead a name test and limits.
 * FindAndRead walks the entries through libarchive, fed by TFeeder, while EntryName goes back to
 * the same TArchiveBytes for raw zip names. ReadAt takes an explicit offset, so neither of these
 * two readers disturbs the other's position. On failure the output is reset, and the reason is
 * stored if the caller passed a string.
 */
#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "platform/utf.h"

namespace {

// The archive's bytes, read at any offset: a buffer, or a file read with
// pread so the reader can look at a zip entry's own header too.
class TArchiveBytes {
public:
    virtual ~TArchiveBytes() = default;
    virtual std::int64_t Size() const = 0;
    // Up to n bytes at offset; fewer at the end; -1 on an I/O error.
    virtual std::int64_t ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t n) = 0;
};

// Borrows the caller's buffer without copying it, so the buffer must outlive this object.
class TMemoryBytes final : public TArchiveBytes {
public:
    TMemoryBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }
    std::int64_t ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t n) override
    {
        // The sign is tested before the cast, and an offset at or past the end yields 0 bytes, so
        // size_ - at below cannot wrap. With size 100, offset 90 and n 30, the read gives 10
        // bytes.
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_)
            return 0;
        const std::size_t at = static_cast<std::size_t>(offset);
        const std::size_t got = std::min(n, size_ - at);
        if (got > 0)
            std::memcpy(buf, data_ + at, got);
        return static_cast<std::int64_t>(got);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class TFileBytes final : public TArchiveBytes {
public:
    static std::unique_ptr<TFileBytes> Open(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        // A pipe or a device named like an archive would block or never end.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        // The constructor is private, which rules out make_unique; from here the object owns the
        // descriptor and closes it. The size is the one seen at opening and is not refreshed.
        return std::unique_ptr<TFileBytes>(new TFileBytes(fd, st.st_size));
    }
    ~TFileBytes() override { ::close(fd_); }
    // A copy would close the same descriptor twice.
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    std::int64_t Size() const override { return size_; }
    std::int64_t ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t n) override
    {
        // A read interrupted by a signal is simply tried again; other errors become -1. pread
        // leaves the descriptor's own offset alone.
        for (;;) {
            const ssize_t got = ::pread(fd_, buf, n, offset);
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return -1;
        }
    }

private:
    TFileBytes(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::int64_t size_;
};

// Feeds libarchive from the archive's bytes in blocks, seeking when a format
// needs it (7z keeps its index at the end).
class TFeeder {
public:
    static constexpr std::size_t kBlock = 16 * 1024;
    explicit TFeeder(TArchiveBytes& bytes) : bytes_(bytes), block_(kBlock) {}

    // Lends libarchive a pointer into block_, which the next Read overwrites. A result of 0 bytes
    // is how libarchive learns that the input has ended.
    static la_ssize_t Read(archive* a, void* self, const void** buffer)
    {
        auto& f = *static_cast<TFeeder*>(self);
        const std::int64_t got = f.bytes_.ReadAt(f.pos_, f.block_.data(), f.block_.size());
        if (got < 0) {
            archive_set_error(a, EIO, "read error");
            return -1;
        }
        f.pos_ += got;
        *buffer = f.block_.data();
        return static_cast<la_ssize_t>(got);
    }
    static la_int64_t Skip(archive*, void* self, la_int64_t request)
    {
        auto& f = *static_cast<TFeeder*>(self);
        // Skips no further than the end and never backwards: with 1000 bytes, position 900 and a
        // request of 500, it moves 100. After a seek past the end the difference is negative and
        // the result is 0.
        const std::int64_t skip =
            std::max<std::int64_t>(0, std::min<std::int64_t>(request, f.bytes_.Size() - f.pos_));
        f.pos_ += skip;
        return skip;
    }
    static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence)
    {
        auto& f = *static_cast<TFeeder*>(self);
        // SEEK_SET needs no branch because offset is already absolute. With SEEK_END, an offset of
        // -22 in 1000 bytes gives 978. A target past the end is accepted, and the next Read then
        // returns 0 bytes.
        std::int64_t to = offset;
        if (whence == SEEK_CUR)
            to += f.pos_;
        else if (whence == SEEK_END)
            to += f.bytes_.Size();
        if (to < 0)
            return ARCHIVE_FATAL;
        f.pos_ = to;
        return to;
    }

private:
    TArchiveBytes& bytes_;
    std::vector<std::uint8_t> block_;
    // Offset of the next block to read, shared by the three callbacks; after a Read it already
    // stands behind the block lent out.
    std::int64_t pos_ = 0;
};

// Lets a unique_ptr free the libarchive handle on each of FindAndRead's many early returns.
struct TArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Entry names may use either slash. They are tested after conversion to UTF-8, where a backslash
// byte cannot be the second half of a wider character, as it can in CP932.
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string_view BaseName(std::string_view name)
{
    // The reverse search stops at the last separator, and rend() - it counts the characters up to
    // and including it: for "a/b.txt" that is 2, leaving "b.txt". Without a separator the count is
    // 0 and the whole name stays; a name ending in one gives an empty result.
    const auto it = std::find_if(name.rbegin(), name.rend(), IsSeparator);
    return name.substr(static_cast<std::size_t>(name.rend() - it));
}

// Entries that Macintosh archivers add beside the real files.
bool IsMacintoshLeftover(std::string_view name)
{
    if (BaseName(name).substr(0, 2) == "._")
        return true;
    // Compares each path component whole, so "__MACOSX/x" matches but "my__MACOSX/x" does not.
    // from may equal the size, which substr accepts as an empty last component; the step to end +
    // 1 then ends the loop.
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t end = from;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.substr(from, end - from) == "__MACOSX")
            return true;
        from = end + 1;
    }
    return false;
}

// A zip entry's name as its local header stores it, and whether the header
// marks it as UTF-8 (general-purpose flag bit 11). libarchive turns names
// into the current locale's encoding, which loses them in the C locale, so
// the raw bytes are read here. The header starts at or shortly after where
// libarchive says the entry's header begins (a data descriptor may precede
// it).
bool RawZipName(TArchiveBytes& bytes, std::int64_t headerAt, std::string& name, bool& utf8)
{
    std::uint8_t window[512];
    const std::int64_t got = bytes.ReadAt(headerAt, window, sizeof window);
    // 30 bytes is the fixed part of a zip local header; the name follows it.
    if (got < 30)
        return false;
    // Tries each offset in the window that leaves room for a full fixed part, and takes the first
    // signature found.
    for (std::size_t at = 0; at + 30 <= static_cast<std::size_t>(got); ++at) {
        if (std::memcmp(window + at, "PK\x03\x04", 4) != 0)
            continue;
        // Zip fields are little-endian, so they are put together byte by byte: bytes 00 08 give
        // 0x0800, the bit tested below.
        const std::uint16_t flags =
            static_cast<std::uint16_t>(window[at + 6] | window[at + 7] << 8);
        const std::size_t length = window[at + 26] | window[at + 27] << 8;
        name.resize(length);
        // The name is read from the archive again because it may run beyond the window. With
        // headerAt 1000 and the signature 16 bytes in, it starts at 1046. A short read returns
        // false, and EntryName falls back to libarchive's name.
        const std::int64_t nameAt = headerAt + static_cast<std::int64_t>(at) + 30;
        if (length > 0 && bytes.ReadAt(nameAt, reinterpret_cast<std::uint8_t*>(name.data()),
                                       length) != static_cast<std::int64_t>(length))
            return false;
        utf8 = (flags & 0x0800) != 0;
        return true;
    }
    return false;
}

// The entry's name in UTF-8.
std::string EntryName(archive* a, archive_entry* entry, TArchiveBytes& bytes)
{
    std::string raw;
    bool utf8 = false;
    const bool zip = archive_format(a) == ARCHIVE_FORMAT_ZIP;
    if (!zip || !RawZipName(bytes, archive_read_header_position(a), raw, utf8)) {
        // Other formats: their own UTF-8 name when they have one, else the
        // stored bytes, read as UTF-8 when they are valid UTF-8.
        if (const char* u = archive_entry_pathname_utf8(entry))
            return u;
        const char* p = archive_entry_pathname(entry);
        raw = p ? p : "";
        utf8 = IsValidUtf8(raw);
    }
    // A zip name without the UTF-8 flag is decoded as CP932 even if its bytes would pass as UTF-8;
    // only names from the fallback above are judged by their validity.
    if (utf8)
        return Utf16ToUtf8(Utf8ToUtf16(raw));
    return Utf16ToUtf8(DecodeCp932(raw));
}

// Missing means the walk reached the end without a match, and FindAndRead then leaves error
// untouched, so the callers word it themselves. Failed comes with error filled in.
enum class TFound : std::uint8_t { Read, Missing, Failed };

// Walks the archive and reads the first entry accepted by wanted (given the
// entry's full UTF-8 name): at most maxBytes of it, or only headOnly bytes.
TFound FindAndRead(TArchiveBytes& bytes, const std::function<bool(std::string_view)>& wanted,
                   std::uint64_t maxBytes, std::size_t headOnly, const TArchiveLimits& limits,
                   const char* what, TArchiveFile& out, std::string& error)
{
    std::unique_ptr<archive, TArchiveDeleter> a(archive_read_new());
    if (!a) {
        error = "not enough memory to read the archive";
        return TFound::Failed;
    }
    // Only these formats are recognised, plain or under gzip, which is how .tar.gz and .tgz are
    // handled. Other input ends in one of the errors below.
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_lha(a.get());
    archive_read_support_format_tar(a.get());
    TFeeder feeder(bytes);
    archive_read_set_read_callback(a.get(), &TFeeder::Read);
    archive_read_set_skip_callback(a.get(), &TFeeder::Skip);
    archive_read_set_seek_callback(a.get(), &TFeeder::Seek);
    archive_read_set_callback_data(a.get(), &feeder);
    const std::string damaged = "the archive is damaged";
    if (archive_read_open1(a.get()) != ARCHIVE_OK) {
        error = damaged;
        return TFound::Failed;
    }
    archive_entry* entry = nullptr;
    // Counts every header, including directories and entries passed over by continue, so an
    // archive full of unwanted entries is bounded too.
    for (std::size_t walked = 0;; ++walked) {
        if (walked >= limits.maxEntries) {
            error = "the archive holds too many entries";
            return TFound::Failed;
        }
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return TFound::Missing;
        // A warning is a name that did not fit the locale; the raw name is
        // read by EntryName.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            // A 7z archive with its list of names encrypted cannot be walked:
            // it says so rather than looking damaged.
            error = archive_read_has_encrypted_entries(a.get()) == 1 ? "the archive is encrypted"
                                                                     : damaged;
            return TFound::Failed;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const std::string name = EntryName(a.get(), entry, bytes);
        if (IsMacintoshLeftover(name) || !wanted(name))
            continue;

        // Set before the entry is known to be readable; ReadText and ReadPicture clear it again on
        // failure.
        out.name = std::string(BaseName(name));
        // The first match decides: if it is encrypted the search fails, and later matches are not
        // tried.
        if (archive_entry_is_encrypted(entry)) {
            error = std::string("the archive's ") + what + " is encrypted";
            return TFound::Failed;
        }
        const std::string tooLarge = std::string("the archive's ") + what + " is too large";
        // Turns away an entry that declares too much before reading any of it. A head read skips
        // this test, since it takes only the first bytes of even a huge entry.
        if (!headOnly && archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > maxBytes) {
            error = tooLarge;
            return TFound::Failed;
        }
        // headOnly 0 means the whole entry. Otherwise the smaller bound wins: headOnly 4096 with
        // maxBytes 1000 reads at most 1000.
        const std::uint64_t want =
            headOnly ? std::min<std::uint64_t>(headOnly, maxBytes) : maxBytes;
        // Filter -1 is the one nearest the archive file, so for a .tar.gz this counts compressed
        // bytes. The value is the baseline for the ratio test below.
        const std::int64_t consumedFrom = archive_filter_bytes(a.get(), -1);
        std::vector<std::uint8_t>& data = out.bytes;
        data.clear();
        // Growing the vector can throw, and the catch turns that into an ordinary failure. The
        // reservation is the smallest of declared size, want and 16 MiB: an entry declaring 1 GiB
        // reserves no more than 16 MiB up front.
        try {
            // The declared size may lie; memory grows with what is read.
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
                data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                    {static_cast<std::uint64_t>(archive_entry_size(entry)), want, 16u << 20})));
            std::uint8_t block[64 * 1024];
            while (data.size() < want) {
                const la_ssize_t got = archive_read_data(a.get(), block, sizeof block);
                if (got == 0)
                    break;
                // Encryption is asked about again here, because it may become known only once the
                // data is being read.
                if (got < 0) {
                    error = archive_entry_is_encrypted(entry)
                                ? std::string("the archive's ") + what + " is encrypted"
                                : damaged;
                    return TFound::Failed;
                }
                const std::size_t room = static_cast<std::size_t>(want - data.size());
                const std::size_t n = static_cast<std::size_t>(got);
                // A whole read fails rather than return a cut file, while a head read keeps just
                // what fits. With want 100000 and full blocks, the first leaves room for 34464
                // bytes, so a second block of 65536 is too large.
                if (n > room && !headOnly) {
                    error = tooLarge;
                    return TFound::Failed;
                }
                data.insert(data.end(), block, block + std::min(n, room));
                // The packed bytes the format reader has consumed for this
                // entry (libarchive counts consumption, not read-ahead; the
                // inflater takes its input before it gives its output).
                const std::uint64_t consumed = static_cast<std::uint64_t>(
                    std::max<std::int64_t>(archive_filter_bytes(a.get(), -1) - consumedFrom, 1));
                // Checked after each block, so inflation stops early. With maxRatio 100 and 20000
                // bytes consumed, output may reach 2000000 bytes; output within ratioSlack passes
                // at any ratio.
                if (data.size() > limits.ratioSlack && data.size() > limits.maxRatio * consumed) {
                    error = std::string("the ") + what + " inflates more than " +
                            std::to_string(limits.maxRatio) + ":1";
                    return TFound::Failed;
                }
            }
            if (!headOnly && data.size() >= want) {
                // Exactly at the bound: one more byte means too large.
                std::uint8_t one;
                const la_ssize_t more = archive_read_data(a.get(), &one, 1);
                if (more > 0) {
                    error = tooLarge;
                    return TFound::Failed;
                }
                if (more < 0) {
                    error = damaged;
                    return TFound::Failed;
                }
            }
        } catch (const std::bad_alloc&) {
            error = "not enough memory to read the archive";
            return TFound::Failed;
        }
        return TFound::Read;
    }
}

// The name test sees the full path, so a text in any folder qualifies and the first in archive
// order wins.
bool ReadText(TArchiveBytes& bytes, TArchiveFile& text, std::string* error,
              const TArchiveLimits& limits)
{
    text = TArchiveFile{};
    std::string reason;
    const TFound found = FindAndRead(
        bytes, [](std::string_view name) { return EndsWithAsciiNoCase(name, ".txt"); },
        limits.maxTextBytes, 0, limits, "text", text, reason);
    if (found == TFound::Read)
        return true;
    if (found == TFound::Missing)
        reason = "the archive holds no text";
    if (error)
        *error = reason;
    // A failed read may have left a name and part of the data behind.
    text = TArchiveFile{};
    return false;
}

bool ReadPicture(TArchiveBytes& bytes, std::string_view wanted, TArchiveFile& file,
                 std::string* error, const TArchiveLimits& limits, std::size_t headOnly)
{
    file = TArchiveFile{};
    std::string reason = "the archive holds no such picture";
    TFound found = TFound::Missing;
    // A wanted name that is empty or contains a separator is answered as missing without walking
    // the archive.
    const bool bare = !wanted.empty() && std::none_of(wanted.begin(), wanted.end(), IsSeparator);
    if (bare) {
        found = FindAndRead(
            bytes,
            [wanted](std::string_view name) {
                // Equal length turns the suffix test into a comparison of the whole base name:
                // "big_img.png" ends in "img.png" but is longer, so it is refused. The folder of
                // the entry plays no part.
                const std::string_view base = BaseName(name);
                return base.size() == wanted.size() && EndsWithAsciiNoCase(base, wanted);
            },
            limits.maxPictureBytes, headOnly, limits, "picture", file, reason);
        if (found == TFound::Missing)
            reason = "the archive holds no such picture";
    }
    if (found == TFound::Read)
        return true;
    if (error)
        *error = reason;
    file = TArchiveFile{};
    return false;
}

} // namespace

bool IsArchivePath(std::string_view path)
{
    for (const std::string_view ext : {".zip", ".7z", ".lzh", ".tar.gz", ".tgz"}) {
        // Judges by the name alone, without opening the file. The strict comparison refuses a path
        // that is nothing but the extension, such as ".zip".
        if (path.size() > ext.size() && EndsWithAsciiNoCase(path, ext))
            return true;
    }
    return false;
}

bool ReadArchiveText(const std::string& archivePath, TArchiveFile& text, std::string* error,
                     const TArchiveLimits& limits)
{
    std::unique_ptr<TFileBytes> bytes = TFileBytes::Open(archivePath);
    if (!bytes) {
        // ReadText, which normally resets the output, is not reached on this path.
        text = TArchiveFile{};
        if (error)
            *error = "the archive cannot be opened";
        return false;
    }
    return ReadText(*bytes, text, error, limits);
}

bool ReadArchiveTextFromMemory(const std::uint8_t* data, std::size_t size, TArchiveFile& text,
                               std::string* error, const TArchiveLimits& limits)
{
    // The buffer is needed only during the call, since the text is copied into the result.
    TMemoryBytes bytes(data, size);
    return ReadText(bytes, text, error, limits);
}

// With a nonzero headOnly, success may mean only the first bytes of the picture are in file.
bool ReadArchivePicture(const std::string& archivePath, std::string_view name, TArchiveFile& file,
                        std::string* error, const TArchiveLimits& limits, std::size_t headOnly)
{
    std::unique_ptr<TFileBytes> bytes = TFileBytes::Open(archivePath);
    if (!bytes) {
        file = TArchiveFile{};
        if (error)
            *error = "the archive cannot be opened";
        return false;
    }
    return ReadPicture(*bytes, name, file, error, limits, headOnly);
}

bool ReadArchivePictureFromMemory(const std::uint8_t* data, std::size_t size, std::string_view name,
                                  TArchiveFile& file, std::string* error,
                                  const TArchiveLimits& limits, std::size_t headOnly)
{
    TMemoryBytes bytes(data, size);
    return ReadPicture(bytes, name, file, error, limits, headOnly);
}

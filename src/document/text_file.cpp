/*
 * Gives access to one document's bytes, whether it is a plain file or the text inside an archive.
 * Open must come first: it keeps the archive entry in memory or just the path, and readies one
 * stream that the first Stream call hands over.
 */
#include "document/text_file.h"

#include <vector>

bool TTextFile::Open(const std::string& path, std::string* error)
{
    path_ = path;
    archived_ = IsArchivePath(path);
    entry_ = TArchiveFile{};
    fresh_.reset();
    if (archived_ && !ReadArchiveText(path, entry_, error))
        return false;
    fresh_ = Stream(error);
    return fresh_ != nullptr;
}

TTextEncoding TTextFile::DecideEncoding(TTextEncoding choice)
{
    std::size_t want = 0;
    if (choice == TTextEncoding::Auto)
        want = kSniffBytes;
    else if (choice == TTextEncoding::Utf16LE || choice == TTextEncoding::Utf16BE)
        want = 2; // the byte-order mark
    if (want == 0)
        return choice;
    // This uses up the stream readied by Open, so the next Stream call makes a new one and the
    // sniffed bytes are not lost to the reader.
    std::unique_ptr<TByteStream> stream = Stream(nullptr);
    if (!stream)
        throw TReadError("the file cannot be read");
    const std::vector<std::uint8_t> head = ReadUpTo(*stream, want);
    return ResolveEncoding(choice, head, head.size() < want);
}

std::unique_ptr<TByteStream> TTextFile::Stream(std::string* error)
{
    if (fresh_)
        return std::move(fresh_);
    if (archived_)
        return std::make_unique<TMemoryStream>(entry_.bytes.data(), entry_.bytes.size());
    return TFileStream::Open(path_, error);
}

std::unique_ptr<TTextSource> TTextFile::Source() const
{
    if (archived_)
        return std::make_unique<TMemoryTextSource>(entry_.bytes);
    return std::make_unique<TFileTextSource>(path_);
}

// Where a document's text is read from: a plain file, or the text entry of an
// archive read whole into memory. Every loader opens its text here, so whether
// a path is an archive, and which encoding its text is read in, are decided in
// one place.
#pragma once

#include <memory>
#include <string>

#include "document/chunked_loading.h"
#include "platform/archive_reader.h"
#include "platform/byte_stream.h"
#include "platform/text_encoding.h"

class TTextFile {
public:
    // Opens the text of path: an archive's (IsArchivePath) is read whole into
    // memory (ReadArchiveText), a plain file is opened for reading. False with
    // a short reason in *error when it cannot be.
    bool Open(const std::string& path, std::string* error);

    // The encoding the text is read in, decided from choice and, for Auto or
    // a UTF-16 choice, the text's first bytes (ResolveEncoding). Throws
    // TReadError when they cannot be read.
    TTextEncoding DecideEncoding(TTextEncoding choice);

    bool Archived() const { return archived_; }
    // The name the document's checksum starts from: the entry's own name for
    // a text from an archive, else the path.
    const std::string& Name() const { return archived_ ? entry_.name : path_; }

    // A stream over the text from its first byte; null with *error when the
    // file cannot be opened again.
    std::unique_ptr<TByteStream> Stream(std::string* error);
    // The text for workers that each read a chunk of it. Throws TReadError
    // when the file cannot be opened.
    std::unique_ptr<TTextSource> Source() const;

private:
    std::string path_;
    bool archived_ = false;
    TArchiveFile entry_;
    std::unique_ptr<TByteStream> fresh_; // opened and not read from yet
};

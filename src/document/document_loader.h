// The loading loop: reads a document line by line and stores every line as a
// logical line with its character offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/char_classes.h"
#include "document/chunked_loading.h"
#include "document/document_model.h"
#include "document/line_reader.h"
#include "document/ruby.h"
#include "platform/byte_stream.h"
#include "platform/text_encoding.h"

// Reads F to its end through reader (InitReadStream already called) and appends
// the logical lines to OrvelList; crc must hold the FileNameCrc seed and ends
// as the document checksum. Returns FileAllChars. Throws TReadError, also
// for a stream longer than 32-bit offsets can count.
std::int32_t RunLoadingLoop(TLineReader& reader, TByteStream& F, std::uint32_t& crc,
                            const TCharClasses& classes, TDocumentLines& OrvelList);

// The unit table of a kinsoku table, shared by every loader that uses the
// same table.
std::shared_ptr<const TUnitClasses> SharedUnitClasses(const TCharClasses& classes);

// Throws TReadError when the stream is longer than 32-bit offsets can count.
void CheckLoadableSize(TByteStream& F);

// Passes lines through the annotation steps and appends them to a document.
class TLineLoader {
public:
    explicit TLineLoader(const TCharClasses& classes);
    // Appends the logical line of one line as read (empty text = empty line)
    // starting at character offset pos; returns its linesize.
    std::int32_t Append(const std::u16string& line, std::int32_t pos, TDocumentLines& list);

private:
    std::shared_ptr<const TUnitClasses> units_;
    std::u16string expanded_;
    std::u16string plain_;
    std::string ptstr_;
    TLineText cut_;
};

struct TLoadedDocument {
    TDocumentLines lines;
    std::int32_t FileAllChars = 0;
    std::uint32_t checksum = 0;
    TTextEncoding encoding = TTextEncoding::Cp932; // the one the text was read in
};

// Opens path and loads it whole: the checksum seeded with its file name, every
// line through the annotation steps. False (and *error) when the file cannot
// be opened or read, is too large to load, or memory runs out.
// The text is read in encoding; Auto guesses it from its first bytes
// (SniffEncoding). The checksum is over the file's bytes in every encoding.
// A text of at least parallel.threshold bytes is loaded in chunks on
// several threads (LoadChunksAsWritten), to the same result.
bool LoadDocumentFile(const std::string& path, const TCharClasses& classes, TLoadedDocument& doc,
                      std::string* error = nullptr, TTextEncoding encoding = TTextEncoding::Auto,
                      const TParallelLoad& parallel = {});

// Reads a whole stream into a document the way RunLoadingLoop does, with its
// own line handling; returns FileAllChars and throws as RunLoadingLoop does.
using TLoadingLoop = std::function<std::int32_t(TLineReader& reader, TByteStream& F,
                                                std::uint32_t& crc, TDocumentLines& lines)>;
// Reads a whole text from a source into a document as a TLoadingLoop reads
// a stream, to the same result: crc as the loop takes it, and utf8 for the
// lines' bytes as TLineReader::decodeUtf8.
struct TChunkedLoop {
    std::size_t threshold = 0; // texts of fewer bytes go to the loading loop
    std::function<std::int32_t(const TTextSource& text, bool utf8, std::uint32_t& crc,
                               TDocumentLines& lines)>
        run;
};
// LoadDocumentFile with another loading loop, and texts of at least
// chunked->threshold bytes (as read, or as UTF-8 once converted) loaded
// through chunked->run instead when it is given.
bool LoadDocumentFileWith(const std::string& path, const TLoadingLoop& loop, TLoadedDocument& doc,
                          std::string* error = nullptr,
                          TTextEncoding encoding = TTextEncoding::Auto,
                          const TChunkedLoop* chunked = nullptr);

// The loading loop: reads a document line by line and stores every line as a
// logical line with its character offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/char_classes.h"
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
                            const TCharClasses& classes, TOrvelList& OrvelList);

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
    std::int32_t Append(const std::u16string& line, std::int32_t pos, TOrvelList& list);

private:
    std::shared_ptr<const TUnitClasses> units_;
    std::u16string expanded_;
    std::u16string plain_;
    std::string ptstr_;
    TLineText cut_;
};

struct TLoadedDocument {
    TOrvelList lines;
    std::int32_t FileAllChars = 0;
    std::uint32_t checksum = 0;
    TTextEncoding encoding = TTextEncoding::Cp932; // the one the text was read in
};

// Opens path and loads it whole: the checksum seeded with its file name, every
// line through the annotation steps. False (and *error) when the file cannot
// be opened or read, is too large to load, or memory runs out.
// The text is read in encoding; Auto guesses it from its first bytes
// (SniffEncoding). The checksum is over the file's bytes in every encoding.
bool LoadDocumentFile(const std::string& path, const TCharClasses& classes, TLoadedDocument& doc,
                      std::string* error = nullptr, TTextEncoding encoding = TTextEncoding::Auto);

// Reads a whole stream into a document the way RunLoadingLoop does, with its
// own line handling; returns FileAllChars and throws as RunLoadingLoop does.
using TLoadingLoop = std::function<std::int32_t(TLineReader& reader, TByteStream& F,
                                                std::uint32_t& crc, TOrvelList& lines)>;
// LoadDocumentFile with another loading loop.
bool LoadDocumentFileWith(const std::string& path, const TLoadingLoop& loop, TLoadedDocument& doc,
                          std::string* error = nullptr,
                          TTextEncoding encoding = TTextEncoding::Auto);

// Loading in either notation mode: as written (the annotation steps of
// document/) or the full notation, where the symbol key and the footer are
// found first and every line is typeset by TNotationLineBuilder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/char_classes.h"
#include "document/document_loader.h"
#include "notation/picture_probe.h"

enum class TNotationMode : std::uint8_t {
    Full,      // the text typeset as the notation means it
    AsWritten, // ruby, emphasis dots and coded external characters only
};

// What each line of a document is: the lines between the dashed rules near
// the top are the symbol key; the footer runs from the last line starting
// 底本： after the key to the end.
std::vector<TLinePart> FindLineParts(const std::vector<std::u16string>& lines);

// Appends the lines, read whole, to a document in the full notation and
// returns their character count. Pictures the lines name are looked for
// with probe; without one, none is there.
// With stopAfter, lines are appended only until their characters reach it;
// *appended (when given) says how many were.
std::int32_t AppendNotatedLines(const std::vector<std::u16string>& lines,
                                const TCharClasses& classes, TDocumentLines& list,
                                const TPictureProbe& probe = {}, std::int64_t stopAfter = INT64_MAX,
                                std::size_t* appended = nullptr);

// AppendNotatedLines over a whole text read from a source in chunks on
// several threads, to the same document, checksum (crc as RunLoadingLoop
// takes it) and character count. Each chunk after the first is built from
// a fresh builder state at once; once the chunk before it is done, its
// lines are built again from the state that chunk really ends in, until
// the states meet.
std::int32_t LoadChunksNotated(const TTextSource& text, bool utf8, std::uint32_t& crc,
                               const TCharClasses& classes, TDocumentLines& list,
                               const TPictureProbe& probe, const TParallelLoad& options);

// The first part of a document, for showing its page before the rest is in:
// the whole file is read (for its checksum, the whole document's), then the
// lines are made, in the given mode, until their characters reach
// wanted(checksum) (the first line at least). *complete says whether that took every line; the
// lines made are those the whole document has (the footer is known from all the lines). False (and
// *error) as LoadDocumentInMode.
bool LoadDocumentFirstPart(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                           const std::function<std::int64_t(std::uint32_t checksum)>& wanted,
                           TLoadedDocument& doc, bool& complete, std::string* error = nullptr,
                           TTextEncoding encoding = TTextEncoding::Auto);

// LoadDocumentFile in the given mode. The checksum is the same in both. The
// full notation looks for pictures in the text's own folder, or in its
// archive when path is one (IsArchivePath). Texts of at least
// parallel.threshold bytes load in chunks on several threads.
bool LoadDocumentInMode(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                        TLoadedDocument& doc, std::string* error = nullptr,
                        TTextEncoding encoding = TTextEncoding::Auto,
                        const TParallelLoad& parallel = {});

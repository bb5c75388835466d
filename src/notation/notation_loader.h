// Loading in either notation mode: as written (the annotation steps of
// document/) or the full notation, where the symbol key and the footer are
// found first and every line is typeset by TNotationLineBuilder.
#pragma once

#include <cstdint>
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
std::int32_t AppendNotatedLines(const std::vector<std::u16string>& lines,
                                const TCharClasses& classes, TOrvelList& list,
                                const TPictureProbe& probe = {});

// LoadDocumentFile in the given mode. The checksum is the same in both. The
// full notation looks for pictures in the text's own folder, or in its
// archive when path is one (IsArchivePath).
bool LoadDocumentInMode(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                        TLoadedDocument& doc, std::string* error = nullptr,
                        TTextEncoding encoding = TTextEncoding::Auto);

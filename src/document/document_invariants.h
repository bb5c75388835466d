// Structural checks of a loaded document, shared by tests and the fuzzer.
#pragma once

#include <string>

#include "document/document_model.h"

// Empty when the document is consistent; otherwise what is wrong first:
// positions chain from 0, linesize is the atoms' and ruby strings' length (1
// for an empty line), entries lie inside their line's pool with one attribute
// byte per unit, and every ruby string's index names an existing atom that
// names it (or, for a second string on the other side, the string before it).
std::string CheckDocumentInvariants(const TDocumentLines& lines, std::int32_t FileAllChars);

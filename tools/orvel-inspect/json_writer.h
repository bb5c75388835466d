// Minimal JSON text helpers for orvel-inspect.
#pragma once

#include <string>
#include <string_view>

// Appends s as a JSON string literal: UTF-8, characters outside the BMP as
// themselves, unpaired surrogates and control characters as \u escapes.
void AppendJsonString(std::string& out, std::u16string_view s);

// Emphasis-dot annotations: ［＃「…」に傍点］ is removed from a line and the
// characters it quotes are flagged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Returns s without the recognised annotations; ptstr gets one '0'/'1' per
// unit of the input s ('1' = unit i of the output carries a dot).
std::u16string ExtractPointCode(std::u16string_view s, std::string& ptstr);

// 1-based start of the last occurrence of Sub in S found by chaining
// non-overlapping searches from From (1-based) whose end does not pass Limit;
// -1 when there is none (and for an empty Sub).
std::int32_t FindLastBefore(std::u16string_view S, std::u16string_view Sub, std::int32_t From,
                            std::int32_t Limit);

// The marks every reader of the annotated notation looks for: the brackets of
// an annotation ［＃…］, and the reference mark that makes one an external
// character ※［＃…］.
#pragma once

#include <string_view>

inline constexpr char16_t kOpenBracket = u'［';
inline constexpr char16_t kAnnotationSign = u'＃';
inline constexpr char16_t kCloseBracket = u'］';
inline constexpr char16_t kReferenceMark = u'※';

// What opens an annotation, and what opens an external character.
inline constexpr std::u16string_view kAnnotationOpener = u"［＃";
inline constexpr std::u16string_view kExternalCharOpener = u"※［＃";

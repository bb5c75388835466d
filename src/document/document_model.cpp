#include "document/document_model.h"

void TLineText::Append(TTextList& list, std::u16string_view s, const std::uint8_t* a,
                       TRubyInfo info)
{
    TTextEntry e;
    e.start = static_cast<std::uint32_t>(text.size());
    e.length = static_cast<std::uint32_t>(s.size());
    e.info = info;
    text.append(s);
    if (!s.empty())
        attr.insert(attr.end(), a, a + s.size());
    list.push_back(e);
}

std::int32_t TotalLength(const TTextList& list)
{
    std::int64_t n = 0;
    for (const TTextEntry& e : list)
        n += e.length;
    return static_cast<std::int32_t>(n);
}

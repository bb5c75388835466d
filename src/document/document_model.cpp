#include "document/document_model.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

void TLineText::Clear()
{
    text.clear();
    attr.clear();
    style.clear();
    Str.clear();
    Ruby.clear();
    pictures.clear();
}

std::int32_t TotalLength(std::span<const TTextEntry> list)
{
    std::int64_t n = 0;
    for (const TTextEntry& e : list)
        n += e.length;
    return static_cast<std::int32_t>(n);
}

namespace {

// Blocks grow from 64 KiB to 2 MiB, so a short document costs little and a
// long one lies in a few large blocks; those are aligned so the kernel can
// back them with huge pages and fault them in once per 2 MiB, not per 4 KiB.
constexpr std::size_t kHugePage = 2u << 20;

constexpr std::size_t AlignUp(std::size_t n, std::size_t a)
{
    return (n + a - 1) / a * a;
}

std::byte* AllocateBlock(std::size_t bytes)
{
    if (bytes >= kHugePage) {
        bytes = AlignUp(bytes, kHugePage);
        void* p = std::aligned_alloc(kHugePage, bytes);
        if (!p)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<std::byte*>(p);
    }
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return static_cast<std::byte*>(p);
}

} // namespace

void TDocumentLines::FreeBlock::operator()(std::byte* p) const
{
    std::free(p);
}

void* TDocumentLines::Allocate(std::size_t bytes)
{
    bytes = AlignUp(bytes, alignof(std::max_align_t));
    if (bytes > left_) {
        // A line bigger than the next block gets a block of its own; the
        // current block stays open for the lines after it.
        if (bytes > nextBlock_ / 4) {
            blocks_.emplace_back(AllocateBlock(bytes));
            return blocks_.back().get();
        }
        blocks_.emplace_back(AllocateBlock(nextBlock_));
        free_ = blocks_.back().get();
        left_ = nextBlock_;
        nextBlock_ = std::min(nextBlock_ * 2, kHugePage);
    }
    void* p = free_;
    free_ += bytes;
    left_ -= bytes;
    return p;
}

const TLineAtoms* TDocumentLines::Store(const TLineText& t)
{
    // Layout: header, atoms, ruby strings, styles, pictures, text, attribute bytes.
    const std::size_t nStr = t.Str.size();
    const std::size_t nRuby = t.Ruby.size();
    const std::size_t nStyle = t.style.size();
    const std::size_t entriesAt = AlignUp(sizeof(TLineAtoms), alignof(TTextEntry));
    const std::size_t styleAt =
        AlignUp(entriesAt + (nStr + nRuby) * sizeof(TTextEntry), alignof(TUnitStyle));
    const std::size_t nPicture = t.pictures.size();
    const std::size_t pictureAt =
        AlignUp(styleAt + nStyle * sizeof(TUnitStyle), alignof(TPictureCell));
    const std::size_t textAt = pictureAt + nPicture * sizeof(TPictureCell);
    const std::size_t attrAt = textAt + t.text.size() * sizeof(char16_t);
    auto* base = static_cast<std::byte*>(Allocate(attrAt + t.attr.size()));

    auto* entries = reinterpret_cast<TTextEntry*>(base + entriesAt);
    if (nStr)
        std::memcpy(entries, t.Str.data(), nStr * sizeof(TTextEntry));
    if (nRuby)
        std::memcpy(entries + nStr, t.Ruby.data(), nRuby * sizeof(TTextEntry));
    auto* style = reinterpret_cast<TUnitStyle*>(base + styleAt);
    if (nStyle)
        std::memcpy(style, t.style.data(), nStyle * sizeof(TUnitStyle));
    auto* pictures = reinterpret_cast<TPictureCell*>(base + pictureAt);
    if (nPicture)
        std::memcpy(pictures, t.pictures.data(), nPicture * sizeof(TPictureCell));
    auto* text = reinterpret_cast<char16_t*>(base + textAt);
    if (!t.text.empty())
        std::memcpy(text, t.text.data(), t.text.size() * sizeof(char16_t));
    auto* attr = reinterpret_cast<std::uint8_t*>(base + attrAt);
    if (!t.attr.empty())
        std::memcpy(attr, t.attr.data(), t.attr.size());

    auto* atoms = new (base) TLineAtoms;
    atoms->text = std::u16string_view(text, t.text.size());
    atoms->attr = std::span<const std::uint8_t>(attr, t.attr.size());
    atoms->style = std::span<const TUnitStyle>(style, nStyle);
    atoms->Str = std::span<const TTextEntry>(entries, nStr);
    atoms->Ruby = std::span<const TTextEntry>(entries + nStr, nRuby);
    atoms->pictures = std::span<const TPictureCell>(pictures, nPicture);
    return atoms;
}

void TDocumentLines::Adopt(TDocumentLines&& other)
{
    if (lines_.empty() && lines_.capacity() < other.lines_.size())
        lines_ = std::move(other.lines_);
    else
        lines_.insert(lines_.end(), std::make_move_iterator(other.lines_.begin()),
                      std::make_move_iterator(other.lines_.end()));
    std::vector<TLogicalLineInfo>().swap(other.lines_);
    blocks_.reserve(blocks_.size() + other.blocks_.size());
    for (auto& block : other.blocks_)
        blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.free_ = nullptr;
    other.left_ = 0;
}

void TDocumentLines::ReleaseSpareRoom()
{
    // Whole pages of the open block past its last line; a block backed by a
    // huge page would otherwise hold all of it.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = AlignUp(reinterpret_cast<std::uintptr_t>(free_), page);
    const auto to = (reinterpret_cast<std::uintptr_t>(free_) + left_) / page * page;
    if (free_ && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

/*
 * Moves pages between the board and a list of packed pages. Leaving a page stores it in slot
 * index_ before index_ changes, and ShowPage then unpacks the slot at the new index. shownFrom_
 * and shownKey_ tie the board's picture to the slot it came from: while both still match, storing
 * is skipped and the packed bytes stay as they were. keptPages makes the same choice without
 * touching the list, so its conditions must stay in step with StorePage.
 */
#include "board/Pages.h"

#include <algorithm>

namespace kivo {

void BoardPages::StorePage() {
    if (index_ >= int(pages_.size())) pages_.resize(size_t(index_) + 1);
    StoredPage& slot = pages_[size_t(index_)];
    const bool unchanged = shownFrom_ == index_ && board_.pageShown() && !board_.PageBitmap.isNull() &&
                           board_.PageBitmap.cacheKey() == shownKey_;
    if (board_.pageLayerEmpty()) {
        slot = StoredPage();
    } else if (unchanged) {
        return;  // the slot already holds what the board shows
    } else if (!board_.pageShown() || board_.PageBitmap.isNull()) {
        // The page layer's first picture: white, of the board's size.
        slot = StoredPage::fromImage(blankBitmap(board_.size()));
    } else {
        slot = StoredPage::fromImage(board_.PageBitmap);
    }
    // With no picture on the board, -1 matches no index, so the next store cannot take the page
    // for unchanged.
    shownFrom_ = board_.pageShown() && !board_.PageBitmap.isNull() ? index_ : -1;
    shownKey_ = board_.PageBitmap.cacheKey();
}

void BoardPages::ShowPage(int i) {
    const StoredPage& stored = pages_.at(size_t(i));
    shownFrom_ = -1;
    // Moving PageBitmap out lends its pixels to the unpacking but leaves the board without its
    // picture, so shownFrom_ is reset beforehand.
    QImage picture = stored.isEmpty() ? QImage() : stored.toImage(std::move(board_.PageBitmap));
    if (picture.isNull()) {
        board_.ClearPage();
        return;
    }
    board_.setPage(std::move(picture));
    // Even padded to the board, the page stands for its stored bytes until drawn on.
    shownFrom_ = i;
    // The key is read back from the board after setPage, since padding can give the picture other
    // pixels than those unpacked.
    shownKey_ = board_.PageBitmap.cacheKey();
}

bool BoardPages::PreviousPage() {
    if (index_ - 1 < 0) return false;
    StorePage();
    --index_;
    ShowPage(index_);
    return true;
}

bool BoardPages::NextPage() {
    if (int(pages_.size()) - 1 < index_ + 1) return false;
    StorePage();
    ++index_;
    ShowPage(index_);
    return true;
}

void BoardPages::NewPage() {
    StorePage();
    // StorePage has already given the old page its slot, so the length is the first free index.
    // The new page gets a slot only when it is stored.
    index_ = int(pages_.size());
    shownFrom_ = -1;
    board_.ClearPage();
}

void BoardPages::replaceAll(PageList pages, int shown) {
    pages_ = std::move(pages);
    shownFrom_ = -1;
    // With 3 pages, a `shown` of 7 becomes 2 and -1 becomes 0.
    index_ = pages_.empty() ? 0 : std::clamp(shown, 0, int(pages_.size()) - 1);
    board_.ClearPage();
    if (!pages_.empty()) ShowPage(index_);
}

KeptPages BoardPages::keptPages() const {
    // As StorePage would store it.
    KeptPages kept{pages_, index_, {}};
    if (index_ >= int(kept.pages.size())) kept.pages.resize(std::size_t(index_) + 1);
    const bool unchanged = shownFrom_ == index_ && board_.pageShown() && !board_.PageBitmap.isNull() &&
                           board_.PageBitmap.cacheKey() == shownKey_;
    if (board_.pageLayerEmpty())
        kept.pages[std::size_t(index_)] = StoredPage();
    else if (!unchanged)
        kept.shownPicture = !board_.pageShown() || board_.PageBitmap.isNull() ? blankBitmap(board_.size())
                                                                              : board_.PageBitmap;
    return kept;
}

bool BoardPages::holdsInk() const {
    if (!board_.pageInked().isEmpty()) return true;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (int(i) != index_ && !pages_[i].isEmpty()) return true;
    return false;  // the slot of the page shown is out of date: the board is what counts
}

QString BoardPages::label() const {
    // A new page not stored yet counts too: 3 stored pages and index_ 3 give "4/4".
    const int count = std::max(int(pages_.size()), index_ + 1);
    return QStringLiteral("%1/%2").arg(index_ + 1).arg(count);
}

}  // namespace kivo

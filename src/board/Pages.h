#pragma once
// The board's pages: PageList and PageIndex, and leafing through them. One page is on the
// board (the board's page layer and PageBitmap); the others wait in PageList, packed.
//
// Invariant: 0 <= PageIndex <= PageList's length. Below the length the board shows stored
// page PageIndex, perhaps changed since; at the length it shows a new page not stored yet.
//
// A page keeps its place in the list for good (pages are only added), so its number names
// its undo history.
#include <QString>
#include <cstdint>

#include "board/BoardModel.h"
#include "board/PageStore.h"
#include "board/Recovery.h"

namespace kivo {

class BoardPages {
public:
    explicit BoardPages(BoardModel& board) : board_(board) {}

    const PageList& pageList() const { return pages_; }
    int PageIndex() const { return index_; }

    // Copies the page on the board into slot PageIndex, whole even where it reaches beyond
    // the board, growing the list by one for a new page. A page cleared and not drawn on since
    // is stored empty (0 x 0). A page shown from the list and not changed since keeps its
    // stored bytes, its own size and format with them.
    void StorePage();
    // Puts stored page i on the board. A page stored empty gives a blank page as ClearPage
    // makes it. A page of another size shows at the top-left corner: a larger one keeps its
    // size, the board showing the part that fits; a smaller one is padded white (see-through)
    // to the board and is stored so once it is drawn on.
    void ShowPage(int i);
    // Each returns false when it did nothing.
    bool PreviousPage();
    bool NextPage();
    void NewPage();
    // Every page replaced by those read from a file; page `shown` (the first unless told) is
    // shown. With none, the board is blank on page 1 of 1, as at start.
    void replaceAll(PageList pages, int shown = 0);

    // What the board holds, for a copy kept elsewhere, without copying pixels: the stored
    // pages and, where the page shown differs from its slot, its picture.
    KeptPages keptPages() const;

    // Whether any page may hold ink: the board's page was drawn on (or shown from a file) since
    // it was last cleared, or another page is stored with a picture.
    bool holdsInk() const;

    // "page/pages" for Label_page.
    QString label() const;

private:
    BoardModel& board_;
    PageList pages_;
    int index_ = 0;
    // The stored page the board shows unchanged since it was shown or stored: which, and the
    // key of the page's pixels then (a QImage's key changes with every write to its pixels).
    int shownFrom_ = -1;
    std::int64_t shownKey_ = 0;
};

}  // namespace kivo

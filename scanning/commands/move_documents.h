#pragma once
// Moving a document up or down in the viewer's list (the list numbered 1..n in its order,
// then the document and its neighbour swapped), and going back to the remembered order.

#include <QList>
#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

struct DocumentOrderRow {
    int id_dok = 0;
    int zaporedna = 0;
    int razporejen = 0;
};

struct DocumentOrderChange {
    int id_dok = 0;
    int zaporedna = 0;
    bool mark_manual = false;  // RAZPOREJEN becomes 2
};

// The changes of a move of rows[moved] (rows in the list's order; descending: the list
// is shown backwards) one place up or down: every row numbered anew, then the document's
// number swapped with its neighbour's. Empty when there is no neighbour.
QList<DocumentOrderChange> document_move_changes(const QList<DocumentOrderRow>& rows, int moved, bool up,
                                                 bool descending);

// actDocMoveUp / actDocMoveDown. The new numbers are stored in one transaction; a failed
// statement leaves the store and the list as they were.
void actDocMoveUpDownExecute(TfrmSkenOgled2& frame, bool up);
// actBrisiUrejenost: the remembered order forgotten, every column unsorted.
void actBrisiUrejenostExecute(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning

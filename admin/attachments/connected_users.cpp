/*
 * Runs one of the two collectors, then either tells the user that nobody is connected or opens a
 * window with the gathered rows. Both commands follow the same path: make the list, fill it, stop
 * with 0 when it is empty, otherwise choose the columns and hand the list to the window. The
 * window takes ownership of the list, so the row count, the index and the column widths have to be
 * settled before open_window is called.
 */
#include "admin/attachments/connected_users.h"

#include "admin/attachments/attachment_list.h"
#include "admin/listing/list_window.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"

#include <algorithm>
#include <memory>

namespace zeter {

using memdata::MemDataset;

namespace {

// Gives an empty text when nothing failed, so the window's footer then stays blank. The same text
// is added to the message when no connection was found.
QString unchecked_text(const QStringList& unchecked) {
    if (unchecked.isEmpty()) return {};
    return QStringLiteral("Baze, ki jih ni bilo mogoče pregledati:\r\n") + unchecked.join(QStringLiteral("\r\n"));
}

// Widths are counted in characters, and an empty list gives at_least. The field must be one that
// create_attachment_list defines, because the column index is used as it comes.
int longest(const MemDataset& list, const QString& field, int at_least) {
    const int col = list.field_index(field);
    int width = at_least;
    for (const db::Row& row : list.rows())
        width = std::max(width, static_cast<int>(row[static_cast<std::size_t>(col)].toString().size()));
    return width;
}

// 15 characters is the longest plain IPv4 address. An IPv6 address, or one with a long enough port
// suffix, goes past that and makes the address column wider.
bool long_addresses(const MemDataset& list) { return longest(list, QStringLiteral("PostajaIp"), 0) > 15; }

// The window deletes itself when it is closed, so the returned pointer, and the one callers
// receive through shown, is valid only until then.
ListWindow* open_window(const QString& title, std::unique_ptr<MemDataset> list, const std::vector<ListColumn>& columns,
                        const QStringList& unchecked, QWidget* parent) {
    auto* window = new ListWindow(title, std::move(list), columns, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->set_footer(unchecked_text(unchecked));
    window->show();
    return window;
}

}  // namespace

int report_company_attachments(const db::Dataset& companies, QChar kind, bool show_messages, QWidget* parent,
                               ListWindow** shown) {
    // Cleared first, so that the caller finds null whenever no window is opened.
    if (shown) *shown = nullptr;
    const bool attachments = kind.toUpper() == u'P';
    auto list = std::make_unique<MemDataset>(QStringLiteral("AttachList"));
    // Both bounds are 0, so all companies are taken. The progress window appears even when
    // show_messages is false; that flag governs only the closing message.
    const AttachmentSummary summary = collect_company_attachments(companies, kind, *list, 0, 0, true);
    if (list->is_empty()) {
        if (show_messages) {
            QString text = attachments ? QStringLiteral("Ni aktivnih povezav na podatkovne baze PRILOGE.FDB")
                                       : QStringLiteral("Ni aktivnih povezav na podatkovne baze MERKO.FDB");
            // An empty list does not prove that nobody is connected, since databases may have
            // failed; the message therefore names them. Without messages the caller gets just the
            // 0.
            if (!summary.unchecked.isEmpty()) text += QStringLiteral("\r\n\r\n") + unchecked_text(summary.unchecked);
            show_info(text);
        }
        return 0;
    }
    // Counted while the list is still owned here; after the move below the pointer is empty.
    const int rows = list->record_count();
    list->set_active_index(QStringLiteral("IDX1"));
    const int ip_width = long_addresses(*list) ? 35 : 20;
    const std::vector<ListColumn> columns = {
        {QStringLiteral("ZapStev"), QStringLiteral("Podjetje"), 8},
        {QStringLiteral("Podjetje"), QStringLiteral("Naziv podjetja"), 40},
        {QStringLiteral("PostajaIme"), QStringLiteral("Postaja"), 16},
        {QStringLiteral("PostajaIp"), QStringLiteral("IP-Naslov"), ip_width},
        {QStringLiteral("Process"), QStringLiteral("Program (Process)"), 40},
        {QStringLiteral("TimeStamp"), QStringLiteral("TimeStamp"), 20},
        {QStringLiteral("FbUser"), QStringLiteral("Fb-User"), 10},
        {QStringLiteral("AttachId"), QStringLiteral("Attach-Id"), 9},
        {QStringLiteral("AttachName"), QStringLiteral("Attach-Name"), 40},
        {QStringLiteral("StatId"), QStringLiteral("Stat-Id"), 7},
        {QStringLiteral("State"), QStringLiteral("State"), 6},
    };
    const QString title = attachments ? QStringLiteral("Povezane postaje in programi na baze PRILOGE.FDB")
                                      : QStringLiteral("Povezane postaje in programi na baze MERKO.FDB");
    ListWindow* window = open_window(title, std::move(list), columns, summary.unchecked, parent);
    if (shown) *shown = window;
    return rows;
}

int report_register_attachments(QChar kind, bool show_messages, QWidget* parent, ListWindow** shown) {
    if (shown) *shown = nullptr;
    const QChar k = kind.toUpper();
    auto list = std::make_unique<MemDataset>(QStringLiteral("AttachList"));
    // The summary is not kept, because the collector has already warned about each database it
    // could not examine, whatever show_messages says. That is also why the window below gets no
    // footer text.
    collect_register_db_attachments(k, *list);
    if (list->is_empty()) {
        if (show_messages) {
            if (k == u'F')
                show_info(QStringLiteral("Ni aktivnih povezav na bazo ZAVIZ.FDB!"));
            else if (k == u'S')
                show_info(QStringLiteral("Ni aktivnih povezav na bazo SKUPNA.FDB!"));
            else
                show_info(QStringLiteral("Ni aktivnih povezav na baze ZAVIZ in SKUPNA!"));
        }
        return 0;
    }
    const int rows = list->record_count();
    const QString what = k == u'F'   ? QStringLiteral("ZAVIZ.FDB")
                         : k == u'S' ? QStringLiteral("SKUPNA.FDB")
                                     : QStringLiteral("ZAVIZ in SKUPNA");
    const int ip_width = long_addresses(*list) ? 32 : 16;
    // The last two columns grow with their longest value but are at least 20 wide: a longest
    // process path of 64 characters gives 64, one of 12 gives 20.
    const std::vector<ListColumn> columns = {
        {QStringLiteral("AttachId"), QStringLiteral("Attach-Id"), 9},
        {QStringLiteral("StatId"), QStringLiteral("Stat-Id"), 7},
        {QStringLiteral("State"), QStringLiteral("State"), 6},
        {QStringLiteral("FbUser"), QStringLiteral("Fb-User"), 10},
        {QStringLiteral("PostajaIp"), QStringLiteral("IP-Address"), ip_width},
        {QStringLiteral("PostajaIme"), QStringLiteral("Postaja"), 20},
        {QStringLiteral("TimeStamp"), QStringLiteral("TimeStamp"), 20},
        {QStringLiteral("Process"), QStringLiteral("Remote-Process"), longest(*list, QStringLiteral("Process"), 20)},
        {QStringLiteral("AttachName"), QStringLiteral("Attach-Name"), longest(*list, QStringLiteral("AttachName"), 20)},
    };
    ListWindow* window = open_window(QStringLiteral("Povezave na ") + what + QStringLiteral(" iz monitor tabele MON$ATTACHMENTS"),
                                     std::move(list), columns, {}, parent);
    if (shown) *shown = window;
    return rows;
}

}  // namespace zeter

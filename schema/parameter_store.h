#pragma once
// Program parameters: typed rows of PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) with a
// memo table of the same shape, cached per database by a store. In the administration
// program every read answers at once with an empty value and no store is opened; a
// caller that opens a store gets the full behaviour through these routines, and the
// store plugs into the core library's parameter interface.

#include "core/settings/program_parameters.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

struct trec_parameter {
    int id_param = -1;  // -1 while the parameter has no row
    QChar Tip;
    QVariant Vrednost;
    bool Skupni = false;
    bool zapis_v_logdat = false;
};

class TParameterStore : public ProgramParameterStore {
public:
    TParameterStore();
    ~TParameterStore() override;

    // Loads the rows of the program (empty = the program of the table definitions) and
    // of "SKUPNI" from the table on the connection. False when the table cannot be read.
    bool open(const QString& connection_name, const QString& table = QStringLiteral("PARAM"),
              const QString& memo_table = {}, const QString& program = {});

    bool is_open() const override { return open_; }
    std::optional<QVariant> value(const QString& name) const override;
    void set_value(const QString& name, const QVariant& value) override;

    QString connection_name;
    QString table = QStringLiteral("PARAM");
    QString memo_table;
    QString program;
    bool open_ = false;
    bool has_tip = true;
    bool has_memo_table = false;
    bool read_log_on = false;
    std::unique_ptr<memdata::MemDataset> read_log;
    QMap<QString, trec_parameter> parameters;  // by upper-case name
};

// An empty value of the type: false, 0, 0.0, the empty date, or an empty text.
QVariant empty_parameter_value(QChar type);

// program empty: the cached value; a program given: the row read directly. A memo (M)
// read as_stream gives the blob's bytes as a QByteArray (empty when there is no row).
QVariant get_program_parameter(TParameterStore* store, const QString& name, const QString& connection,
                               const QString& program, bool shared_hint, QChar type, bool as_stream = false);
bool get_program_parameter_bool(TParameterStore* store, const QString& name, const QString& connection,
                                const QString& program, bool shared_hint);
// A QByteArray written to a memo (M) parameter is a stream: its bytes become the blob
// as they are (a null QByteArray writes NULL).
void set_program_parameter(TParameterStore* store, const QString& name, const QVariant& value,
                           const QString& connection, bool report_errors, int lock_retries, const QString& program,
                           QChar type);
bool parameter_store_is_open(const TParameterStore* store);

void parameter_read_log_start(TParameterStore& store);
void parameter_read_log_stop(TParameterStore& store);
memdata::MemDataset* parameter_read_log_table(TParameterStore& store);

// The stored text of a value: "1"/"0", "DD.MM.YYYY", "DD.MM.YYYY HH:mm:ss", SQL number
// form for R in direct writes; texts cut to 150 characters.
QString parameter_stored_text(const QVariant& value, QChar type, bool direct_write);

}  // namespace zeter

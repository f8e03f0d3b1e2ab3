#pragma once
// The one exception of the database layer. Routines above it catch it and turn it into
// their results; its message is the server's text.

#include <QString>

#include <exception>
#include <string>

namespace zeter::db {

class DbException : public std::exception {
public:
    explicit DbException(QString message, long gds_code = 0, int sql_code = 0);

    const QString& message() const { return message_; }
    long gds_code() const { return gds_code_; }  // first Firebird error code, 0 when none
    int sql_code() const { return sql_code_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

    // The name written before the message in the error log.
    static QString class_name() { return QStringLiteral("EDatabaseError"); }

private:
    QString message_;
    long gds_code_;
    int sql_code_;
    std::string utf8_;
};

}  // namespace zeter::db

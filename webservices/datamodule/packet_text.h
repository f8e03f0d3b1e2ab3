#pragma once
// A packet value as JSON (data_packet.h says what each type becomes), and the same
// value written straight as the text the JSON library dumps for it, without building a
// JSON value a cell.
#include "core/db/dataset.h"

#include <QByteArray>
#include <QVariant>
#include <nlohmann/json.hpp>

#include <string_view>

namespace zeter::webservices {

// The value of a field of type t; NULL (an invalid or null variant) is null.
nlohmann::json packet_json_value(const QVariant& v, db::FieldType t);
// Appends packet_json_value(v, t).dump().
void append_packet_value(QByteArray& out, const QVariant& v, db::FieldType t);
// Appends text to a packet growing by reserve(), which reallocates in place of copying
// (an append that has to grow copies into a new block, holding the text twice).
void append_packet_text(QByteArray& out, std::string_view text);

}  // namespace zeter::webservices

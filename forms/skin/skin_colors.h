#pragma once
// Skin colours through palettes: after the user picks another skin, the controls of
// the new-generation forms that still carry the previous skin's colours (or the
// system's defaults) take the colours of the target painter, the native one.

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace zeter {

struct SkinColors {
    QColor content;       // panels, labels, check boxes ...
    QColor content_text;
    QColor header;        // grid titles (the fixed colour)
    QColor header_text;
    QColor grid_line;
};

// Skins register their colours by name (the skin chooser); none is known by default.
void register_skin_colors(const QString& name, const SkinColors& colors);
std::optional<SkinColors> registered_skin_colors(const QString& name);
// The native painter: the application's palette.
SkinColors native_skin_colors();

// A colour less $101010, no part below 0.
QColor darkened(const QColor& c);
// The new fixed (title) colour of a grid, none when it keeps its own.
std::optional<QColor> grid_header_color(const QColor& current, const SkinColors& previous, const SkinColors& target,
                                        const QColor& button_face);

// Recolours the controls of the form (or frame), or of every form when none is given.
// Nothing happens while no skin is in use (no skin name, kind "standard"); forms of the
// older generation only with UporabljajSkinPovsod.
void apply_skin_colors(QWidget* form_or_frame = nullptr);

}  // namespace zeter

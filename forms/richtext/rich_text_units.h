#pragma once
// Paragraph indents in their three units: RTF twips, document margins in pixels at
// 96 dpi (15 twips each) and the ruler's points (4/3 pixels each).

#include <QtGlobal>

namespace zeter {

inline qreal twips_to_margin(int twips) { return twips / 15.0; }
inline int margin_to_twips(qreal margin) { return qRound(margin * 15.0); }
inline qreal points_to_margin(int points) { return points * 4.0 / 3.0; }
inline int margin_to_points(qreal margin) { return qRound(margin * 3.0 / 4.0); }

}  // namespace zeter

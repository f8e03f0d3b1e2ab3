#pragma once
// Labels as help links: a label whose HelpContext is above 0 is blue and underlined,
// bold with the help cursor under the mouse; a click opens its help topic
// (form_hooks().show_help_topic). Each handler does nothing for a sender that is no label.

class QLabel;
class QObject;

namespace zeter {

void link_label_hover(QObject* sender);
void link_label_leave(QObject* sender);
void link_label_click(QObject* sender);

// Styles the label and routes its mouse events to the three handlers above (once).
void make_help_link(QLabel* label);

}  // namespace zeter

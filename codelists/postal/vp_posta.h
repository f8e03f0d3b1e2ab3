#pragma once
// The postal codes (MXS_POSTA): the browse form Tvf_posta with the download of the
// national post's list, its entry form, and the routines that turn what a user typed in a
// postal field into "code name" text.

#include "codelists/vp_n_sifrant.h"
#include "codelists/vp_n_sifrant_vnos.h"

class QPushButton;

namespace zeter {

class TVDBEdit;

class Tvf_posta : public Tvf_n_sifrant {
    Q_OBJECT
public:
    explicit Tvf_posta(QWidget* parent = nullptr);
    QPushButton* btnPrenos = nullptr;
    // Downloads the list and writes it into the table; false when nothing was written.
    bool btnPrenosClick();
};

class Tvf_posta_vnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT
public:
    explicit Tvf_posta_vnos(QWidget* parent = nullptr);
    TVDBEdit *db_sifra = nullptr, *db_naziv = nullptr, *db_veliki = nullptr;
};

// Registers MXS_POSTA with its forms.
void register_postal_codes();

// The "code name" text of the post office the text denotes (a code, or the beginning of a
// name in any case), cut to max_length; the text unchanged when none does.
QString lookup_postal_code(const QString& text, int max_length, bool unused = false);
// The browse form positioned after the text; the chosen post office as "code name" text
// (chosen true), else the text unchanged.
QString choose_postal_code_with_flag(const QString& text, bool& chosen, int max_length);
QString choose_postal_code(const QString& text, int max_length);

// The post's page of the postal-code list in the browser; without an access key in the
// settings its public page.
bool open_post_code_page();
// The page's address from the settings (the key is never logged).
QString post_code_page_url();
// Where the list is downloaded from: the server address of the settings and the file.
QString postal_list_url();

}  // namespace zeter

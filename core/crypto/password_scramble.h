#pragma once
// Passwords of the suite: the older reversible scrambling under a program's key number
// (user passwords of the older scheme, the SMTP password) and the one-way SHA-256 hash
// of UPORABNIK_PODATKI.

#include <QString>

namespace zeter {

// The key number of a program code (any case); codes outside the table get the default.
int program_number(const QString& program_code);
int default_program_number();

// Four letters "A".."k" per character of the password cut or padded with blanks to
// max(length, 20); random, so the same password scrambles differently each time.
QString scramble_with_program_key(const QString& password, int key_number, int length);
// The password back, without leading and trailing blanks.
QString unscramble_with_program_key(const QString& scrambled, int key_number, int length);

// SHA-256 of the upper-cased password's UTF-8 bytes, 64 lower-case hex digits.
QString password_hash(const QString& password);

}  // namespace zeter

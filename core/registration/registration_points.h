#pragma once
// Registration points: the hooks and factories through which a library built later
// serves a lower one. Every point enrols here with its name and a test of whether it is
// filled, so the program can list the points nothing filled, and a caller that finds its
// point empty answers "not available" instead of silently doing nothing.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

using PointFilledTest = bool (*)();

// Enrols a point; meant for a namespace-scope initialiser beside the point's storage.
// A name enrolled twice keeps its first test. Returns true.
bool enrol_registration_point(const char* name, PointFilledTest filled);

struct RegistrationPointState {
    QString name;
    bool filled = false;
};

// Every enrolled point, ordered by name.
std::vector<RegistrationPointState> registration_points();
// The names of the enrolled points nothing filled, ordered by name.
QStringList empty_registration_points();

// "Funkcija ni na voljo.": the user text of a function whose point nothing filled.
QString function_unavailable_text();
// Logs that the empty point was asked for, with its name, and returns the user text for
// the caller to show.
QString point_unavailable(const char* name);

}  // namespace zeter

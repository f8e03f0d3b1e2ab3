// Program entry of zeter.
#include <QApplication>

#include <cstdio>

// Prints one line and returns 0 without entering the event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::fputs("Zeter: jedro je zagnano; glavno okno še ni na voljo.\n", stdout);
    return 0;
}

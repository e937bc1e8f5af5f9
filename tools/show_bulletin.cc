// Shows a bulletin in a terminal as a caller would see it: the ANSI display
// is played in memory, then its rows are printed as UTF-8 text in colour.
//
//   show_bulletin [--plain] FILE.ANS
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/ansi_screen.h"

int main(int argc, char** argv) {
    bool coloured = true;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--plain") {
        coloured = false;
        first = 2;
    }
    if (argc != first + 1) {
        std::fprintf(stderr, "usage: show_bulletin [--plain] FILE\n");
        return 2;
    }
    std::ifstream in(argv[first], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "show_bulletin: cannot read %s\n", argv[first]);
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = preview::screenAsTerminalText(preview::renderAnsi(bytes.str()), coloured);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

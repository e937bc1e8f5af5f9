/*
 * Builds each result as a new string, leaving the viewed text untouched; joining and fitting both
 * cut through cutToCapacity.
 */
#include "bbsdata/text.h"

namespace bbsdata {

std::string cutToCapacity(std::string_view text, std::size_t capacity) {
    return std::string(text.substr(0, capacity));
}

std::string joinTexts(std::string_view first, std::string_view second) {
    std::string joined(first);
    joined.append(second);
    // The cut comes after the join, so a long first text can leave nothing of the second.
    return cutToCapacity(joined, TextCapacity);
}

std::string fitText(std::string_view text, std::size_t n) {
    std::string fitted = cutToCapacity(text, n);
    fitted.resize(n, ' ');
    return fitted;
}

std::string withControlBytesBlanked(std::string_view text) {
    std::string blanked(text);
    for (char& c : blanked)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return blanked;
}

}  // namespace bbsdata

#include "platform/dos/names.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace tb::dos::detail {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters of a DOS file name besides letters and digits. Bytes above 127 would be code
// page 437 letters to DOS, but on the host they are not the same text, so they are left out.
bool isNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    return punctuation.find(c) != std::string_view::npos;
}

bool isWildcard(char c) {
    return c == '*' || c == '?';
}

// The 11 places of a name or pattern: 8 of the name, 3 of the extension, blank-padded.
std::array<char, 11> places(std::string_view name) {
    std::array<char, 11> out;
    out.fill(' ');
    const size_t dot = name.find('.');
    const std::string_view halves[2] = {name.substr(0, dot), dot == std::string_view::npos
                                                                 ? std::string_view{}
                                                                 : name.substr(dot + 1)};
    const size_t start[2] = {0, 8}, width[2] = {8, 3};
    for (int h = 0; h < 2; ++h) {
        for (size_t i = 0; i < halves[h].size() && i < width[h]; ++i) {
            if (halves[h][i] == '*') {
                for (size_t j = i; j < width[h]; ++j) out[start[h] + j] = '?';
                break;
            }
            out[start[h] + i] = halves[h][i];
        }
    }
    return out;
}

// Upper-cased and stripped to DOS name characters, for building an alias.
std::string aliasPart(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '.') continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xC0) continue;  // continuation of a UTF-8 character
        out += isNameChar(c) ? upper(c) : '_';
    }
    return out;
}

// nextNumber keeps, per alias stem and extension, the lowest number that may still be free.
std::string makeAlias(const std::string& host, const std::unordered_set<std::string>& taken,
                      std::unordered_map<std::string, unsigned>& nextNumber) {
    std::string_view rest = host;
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    const size_t dot = rest.rfind('.');
    std::string base = aliasPart(rest.substr(0, dot));
    std::string extension = dot == std::string_view::npos ? "" : aliasPart(rest.substr(dot + 1));
    if (base.empty()) base = "_";
    if (extension.size() > 3) extension.resize(3);
    // Numbers below the counter are taken (taken only grows), so this still gives the lowest
    // free number, without walking past every alias of a crowded stem each time.
    unsigned& next = nextNumber.try_emplace(base.substr(0, 6) + "." + extension, 1).first->second;
    for (;; ++next) {
        const std::string tail = "~" + std::to_string(next);
        std::string alias = base.substr(0, 8 - tail.size()) + tail;
        if (!extension.empty()) alias += "." + extension;
        if (!taken.contains(alias)) {
            ++next;
            return alias;
        }
    }
}

}  // namespace

bool isDeviceName(std::string_view upperName) {
    const std::string_view stem = upperName.substr(0, upperName.find('.'));
    for (std::string_view device : {"CON", "NUL", "PRN", "AUX", "CLOCK$"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool canonicalName(std::string_view name, bool allowWildcards, std::string& canonical) {
    if (!name.empty() && name.back() == '.' && name.find('.') == name.size() - 1)
        name.remove_suffix(1);
    const size_t dot = name.find('.');
    const size_t stemLength = dot == std::string_view::npos ? name.size() : dot;
    const size_t extensionLength = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
    if (stemLength == 0 || stemLength > 8 || extensionLength > 3) return false;
    if (dot != std::string_view::npos && extensionLength == 0) return false;
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == dot) {
            out += '.';
        } else if (isNameChar(c) || (allowWildcards && isWildcard(c))) {
            out += upper(c);
        } else {
            return false;
        }
    }
    if (!allowWildcards && isDeviceName(out)) return false;
    canonical = std::move(out);
    return true;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
    const auto want = places(pattern);
    // DOS keeps "." and ".." as names of dots with a blank extension.
    std::array<char, 11> have;
    if (name == "." || name == "..") {
        have.fill(' ');
        std::copy(name.begin(), name.end(), have.begin());
    } else {
        have = places(name);
    }
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != '?' && want[i] != have[i]) return false;
    return true;
}

std::vector<NamePair> assignDosNames(std::vector<std::string> hostNames,
                                     const AliasMemory& remembered) {
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<NamePair> pairs(hostNames.size());
    std::vector<std::string> candidate(hostNames.size());
    std::unordered_map<std::string, int> sameUpper;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        pairs[i].host = hostNames[i];
        if (canonicalName(hostNames[i], false, candidate[i]) &&
            hostNames[i].back() != '.')  // "name." is a different host file from "name"
            ++sameUpper[candidate[i]];
        else
            candidate[i].clear();
    }
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (candidate[i].empty()) continue;
        if (sameUpper[candidate[i]] == 1 || candidate[i] == hostNames[i]) {
            pairs[i].dos = candidate[i];
            taken.insert(candidate[i]);
        }
    }
    for (auto& pair : pairs) {
        if (!pair.dos.empty()) continue;
        const auto known = remembered.find(pair.host);
        if (known != remembered.end() && !taken.contains(known->second)) {
            pair.dos = known->second;
            taken.insert(pair.dos);
        }
    }
    // The alias of a file that went away is not handed to another one.
    for (const auto& [host, alias] : remembered) taken.insert(alias);
    std::unordered_map<std::string, unsigned> nextNumber;
    for (auto& pair : pairs) {
        if (!pair.dos.empty()) continue;
        pair.dos = makeAlias(pair.host, taken, nextNumber);
        taken.insert(pair.dos);
    }
    return pairs;
}

}  // namespace tb::dos::detail

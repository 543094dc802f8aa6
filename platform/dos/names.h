// 8.3 names: what DOS accepts, how patterns match, and which DOS name each host name of a
// directory appears under.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tb::dos::detail {

// A DOS name component in its canonical form: upper case, "NAME." read as "NAME". False when
// DOS would refuse it: empty, more than 8.3, a character DOS does not allow, or (without
// wildcards) a device name. Wildcards '*' and '?' only when allowWildcards.
bool canonicalName(std::string_view name, bool allowWildcards, std::string& canonical);

// CON, NUL, PRN, AUX, COM1-COM9, LPT1-LPT9, CLOCK$, with or without an extension.
bool isDeviceName(std::string_view upperName);

// DOS matching of a canonical pattern against a canonical name: each half of the pattern is
// padded to 8 and 3 places, '*' fills the rest of its half with '?', and '?' matches any
// place. "." and ".." are dots with a blank extension: "*.*" and "*" find them, "*.TNB" not.
bool matchesPattern(std::string_view pattern, std::string_view name);

struct NamePair {
    std::string host;
    std::string dos;
};

// The DOS names of a directory's host names ("." and ".." excluded), in host name order. A
// name that is a valid 8.3 name once upper-cased keeps it, unless another host name
// upper-cases the same and is not already upper case; every other name gets a unique alias
// NAME~N.EXT, numbered in host name order. An alias found in remembered (host name -> alias,
// from an earlier listing of the same directory) is kept while it does not clash, so that
// files coming and going beside it never move a remembered path to another file; the alias
// of a file that went away is not given to another.
using AliasMemory = std::unordered_map<std::string, std::string>;
std::vector<NamePair> assignDosNames(std::vector<std::string> hostNames,
                                     const AliasMemory& remembered = {});

}  // namespace tb::dos::detail

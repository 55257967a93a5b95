// What the product rooms' sources ask of the built libraries, read from the sources themselves:
// the cross-checks find new uses without a list to keep. Only literal uses are found (a number,
// or a name that one of the sources defines as a number); computed ids are the tests' own lists.
#pragma once

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace source_scan {

struct SourceFile {
    std::string strPath; // relative to the source tree
    std::string strText;
};

// Every .cpp and .h of the product rooms, comments removed (a commented-out use is no use).
inline const std::vector<SourceFile>& Sources()
{
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> v;
        for (const char* room : { "platform", "skin", "odctrl", "table", "windows" }) {
            const std::string dir = std::string(TAVK_SOURCE_DIR) + "/" + room;
            DIR* d = opendir(dir.c_str());
            if (!d)
                continue;
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n.size() > 4 && (n.ends_with(".cpp") || n.ends_with(".h")))
                    names.push_back(n);
            }
            closedir(d);
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                std::ifstream in(dir + "/" + n, std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                std::string text = s.str();
                // Line and block comments out, string literals kept.
                std::string out;
                out.reserve(text.size());
                for (size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '"' || text[i] == '\'') {
                        const char q = text[i];
                        out += text[i++];
                        while (i < text.size() && text[i] != q && text[i] != '\n') {
                            if (text[i] == '\\' && i + 1 < text.size())
                                out += text[i++];
                            out += text[i++];
                        }
                        if (i < text.size())
                            out += text[i];
                    } else if (text.compare(i, 2, "//") == 0) {
                        while (i < text.size() && text[i] != '\n')
                            ++i;
                        out += '\n';
                    } else if (text.compare(i, 2, "/*") == 0) {
                        const size_t end = text.find("*/", i + 2);
                        i = end == std::string::npos ? text.size() : end + 1;
                    } else {
                        out += text[i];
                    }
                }
                v.push_back({ std::string(room) + "/" + n, out });
            }
        }
        return v;
    }();
    return files;
}

// Names the sources define as whole numbers: "#define NAME 123", "NAME = 123" (enumerators and
// constants, named in upper case or with a k). A name defined twice with different numbers is
// left out.
inline const std::map<std::string, long>& NamedNumbers()
{
    static const std::map<std::string, long> names = [] {
        std::map<std::string, long> m;
        std::set<std::string> clashes;
        const std::regex def(R"((?:#define\s+([A-Za-z_]\w*)\s+(\d+)\b)|(?:\b([A-Za-z_]\w*)\s*=\s*(\d+)\s*[,;}]))");
        for (const SourceFile& f : Sources())
            for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), def), end; it != end; ++it) {
                const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[3].str();
                const long value = std::stol((*it)[1].matched ? (*it)[2].str() : (*it)[4].str());
                auto [at, fresh] = m.emplace(name, value);
                if (!fresh && at->second != value)
                    clashes.insert(name);
            }
        for (const std::string& c : clashes)
            m.erase(c);
        // Constants only: upper-case names and k-prefixed ones, not a variable's first value.
        const std::regex constant(R"(^(?:[A-Z][A-Z0-9_]+|k[A-Z]\w*)$)");
        std::erase_if(m, [&](const auto& e) { return !std::regex_match(e.first, constant); });
        return m;
    }();
    return names;
}

// A use of an id at a call: where, the id, and the rest of the call's first line.
struct Use {
    std::string strWhere;
    long nId;
    std::string strRest;
};

// Every call matched by the pattern whose first group is a number or a named number.
inline std::vector<Use> Uses(const std::string& pattern)
{
    std::vector<Use> v;
    const std::regex re(pattern);
    for (const SourceFile& f : Sources()) {
        for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), re), end; it != end; ++it) {
            const std::string arg = (*it)[1].str();
            long id;
            if (std::isdigit(static_cast<unsigned char>(arg[0]))) {
                id = std::stol(arg);
            } else {
                auto at = NamedNumbers().find(arg);
                if (at == NamedNumbers().end())
                    continue; // a variable or an expression: the caller's own test covers it
                id = at->second;
            }
            const size_t line = 1 + std::count(f.strText.begin(), f.strText.begin() + it->position(), '\n');
            const size_t after = it->position() + it->length();
            v.push_back({ f.strPath + ":" + std::to_string(line) + " (" + arg + ")", id,
                f.strText.substr(after, f.strText.find('\n', after) - after) });
        }
    }
    return v;
}

// The string literals the sources pass to a call: "GetBitmap(\"x.bmp\")" gives x.bmp.
inline std::set<std::string> Literals(const std::string& pattern)
{
    std::set<std::string> v;
    const std::regex re(pattern);
    for (const SourceFile& f : Sources())
        for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), re), end; it != end; ++it) {
            std::string s = (*it)[1].str();
            // The sources' own escapes: a doubled backslash is one.
            for (size_t at = s.find("\\\\"); at != std::string::npos; at = s.find("\\\\", at + 1))
                s.erase(at, 1);
            v.insert(s);
        }
    return v;
}

} // namespace source_scan

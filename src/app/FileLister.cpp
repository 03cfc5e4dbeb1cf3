/*
 * Turns a folder and a wildcard pattern into a sorted list of names. List moves any folder part of
 * the pattern onto the folder, reads the directory, keeps the entries Matches accepts, sorts them
 * and only then cuts extensions. The object holds settings but no results, so each call reads the
 * directory again.
 */
#include "app/FileLister.h"

#include <algorithm>

#include "app/Log.h"
#include "app/TextHelpers.h"
#include "platform/Files.h"

namespace {

char FoldCase(char c)
{
    // Folds ASCII letters only; other bytes must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = FoldCase(a[i]);
        const char y = FoldCase(b[i]);
        // Unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ only in case keep a fixed order
}

}  // namespace

FileLister::FileLister(std::string folder, std::string pattern, bool stripExtension)
    : m_pattern(std::move(pattern)), m_stripExtension(stripExtension)
{
    SetFolder(std::move(folder));
}

void FileLister::SetFolder(std::string folder)
{
    m_folder = platform::NormalizeSlashes(folder);
    // An empty folder stays empty: a lone '/' would mean the root, whereas List reads "." for it.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
}

bool FileLister::Matches(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") return true;
    // Greedy matching with one backtrack point: the last '*' seen.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Let the last '*' take one more character and retry from there: "*ab" on "aab" fails
            // at the second 'a', then the star takes the first 'a' and "ab" fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool FileLister::List(std::vector<std::string>& out) const
{
    // A pattern may carry folders of its own ("sub/*.lvl"): they belong to the folder.
    std::string folder = m_folder;
    std::string pattern = platform::NormalizeSlashes(m_pattern);
    const size_t slash = pattern.rfind('/');
    if (slash != std::string::npos) {
        // Plain appending works because m_folder is empty or ends in '/'.
        folder += pattern.substr(0, slash + 1);
        pattern.erase(0, slash + 1);
    }

    std::vector<std::string> entries;
    if (!platform::ListDirectory(folder.empty() ? "." : folder, entries)) {
        qlog::Printf("FileLister: cannot list folder \"%s\"\n", folder.c_str());
        return false;
    }
    std::vector<std::string> found;
    for (std::string& entry : entries) {
        if (Matches(pattern, entry)) found.push_back(std::move(entry));
    }
    if (found.empty()) return false;
    std::sort(found.begin(), found.end(), LessIgnoringCase);
    for (std::string& name : found) {
        // Cut after sorting, so full names decide the order; "a.x" and "a.y" give "a" twice.
        if (m_stripExtension) CutAtDot(name);
        out.push_back(std::move(name));
    }
    return true;
}

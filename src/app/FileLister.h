#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lists the entries of a folder whose names match a wildcard pattern ("*.mdl": '*' any run of
// characters, '?' any one character), as the menus do for levels, car models and careers. Names
// match without regard to case and come out sorted (by name without regard to case), so the
// menus show the same order on every machine.
class FileLister {
public:
    FileLister() = default;
    FileLister(std::string folder, std::string pattern, bool stripExtension);

    void SetFolder(std::string folder);
    void SetPattern(std::string pattern) { m_pattern = std::move(pattern); }
    void SetStripExtension(bool strip) { m_stripExtension = strip; }

    const std::string& Folder() const { return m_folder; }
    const std::string& Pattern() const { return m_pattern; }
    bool StripExtension() const { return m_stripExtension; }

    // Appends the matching names (folders that match included; with the strip-extension flag cut
    // at their first '.'). False, adding nothing, when the folder is missing or nothing matches.
    bool List(std::vector<std::string>& out) const;

    // The wildcard match used by List; "*.*" matches every name, with or without a '.'.
    static bool Matches(std::string_view pattern, std::string_view name);

private:
    std::string m_folder;  // ends with a path separator
    std::string m_pattern;
    bool m_stripExtension = false;
};

/*
 * Makes writes fail part way by lowering the soft file size limit of the process, and reads back
 * what a save left on disk. The object restores the limit and the signal handler when it goes.
 */
#include "support/FileSizeLimit.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

FileSizeLimit::FileSizeLimit(std::size_t bytes)
{
    // Without this the first write past the limit would end the test program.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The handler is already replaced, so the destructor restores it even when m_ok stays false.
    if (getrlimit(RLIMIT_FSIZE, &m_old) != 0) return;
    rlimit limit = m_old;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // A soft limit above the hard one would be refused.
    if (m_old.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_old.rlim_max) limit.rlim_cur = m_old.rlim_max;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back first, while the signal is still ignored.
    if (m_ok) setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler == SIG_ERR ? SIG_DFL : m_oldHandler);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> OtherEntries(const std::string& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> others;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    return others;
}

}  // namespace testsupport
